/*
 * Saves a GDI bitmap as an uncompressed 24-bit BMP file and reads such files back into top-down
 * pixel rows. SaveBitmapFile builds the whole file in one buffer sized by BitmapFileSize: GDI
 * fills the pixel area, then both headers are written little-endian in front of it. ReadBitmapFile
 * loads the file, checks its headers against its length, and copies each padded row out, flipping
 * bottom-up files. RowBytes gives the 4-byte row padding that both directions share.
 */
#include "bitmap_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Stores the low `bytes` bytes of v least significant first, the byte order of every BMP header
// field: v=54 with bytes=4 gives 36 00 00 00.
void PutLe(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and rounds to 16, while width
// 320 needs exactly 960.
size_t RowBytes(int width)
{
    return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Multiplied in 64 bits; for 320x240 this is 54 + 960*240 = 230454 bytes.
uint64_t BitmapFileSize(int width, int height)
{
    return kFileHeaderSize + kInfoHeaderSize + RowBytes(width) * static_cast<uint64_t>(height);
}

bool SaveBitmapFile(HBITMAP bitmap, const std::string& path, std::string* error)
{
    BITMAP info;
    if (GetObjectW(bitmap, sizeof(info), &info) != sizeof(info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
        *error = "the grabber gave no bitmap";
        return false;
    }
    // Positive biHeight asks GetDIBits for bottom-up rows in 24-bit BGR, the same layout the
    // headers below declare; zeroing leaves the remaining fields at 0.
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof(bmi));
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = info.bmWidth;
    bmi.bmiHeader.biHeight = info.bmHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    // GetDIBits writes straight into the pixel area after the headers, and its rows are padded
    // like RowBytes, so no copy is needed.
    std::vector<uint8_t> file(BitmapFileSize(info.bmWidth, info.bmHeight));
    uint8_t* bits = file.data() + kFileHeaderSize + kInfoHeaderSize;
    // GetDIBits returns the number of scan lines copied, and anything short of the full height
    // counts as a failure.
    if (GetDIBits(GetDC(nullptr), bitmap, 0, static_cast<UINT>(info.bmHeight), bits, &bmi, DIB_RGB_COLORS) !=
        info.bmHeight) {
        *error = "the bitmap's pixels cannot be read";
        return false;
    }
    // Bytes 6 to 9 and the compression field at offset 16 stay zero from the vector's
    // initialisation.
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLe(h + 2, static_cast<uint32_t>(file.size()), 4);
    PutLe(h + 10, kFileHeaderSize + kInfoHeaderSize, 4);
    uint8_t* ih = h + kFileHeaderSize;
    PutLe(ih, kInfoHeaderSize, 4);
    PutLe(ih + 4, static_cast<uint32_t>(info.bmWidth), 4);
    PutLe(ih + 8, static_cast<uint32_t>(info.bmHeight), 4);
    PutLe(ih + 12, 1, 2);
    PutLe(ih + 14, 24, 2);
    PutLe(ih + 20, static_cast<uint32_t>(file.size() - kFileHeaderSize - kInfoHeaderSize), 4);
    PutLe(ih + 24, 2835, 4);  // 72 dots per inch
    PutLe(ih + 28, 2835, 4);
    File f(std::fopen(path.c_str(), "wb"));
    if (!f || std::fwrite(file.data(), 1, file.size(), f.get()) != file.size() || std::fflush(f.get()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadBitmapFile(const std::string& path, BitmapPicture* out, std::string* error)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f.get())) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    if (data.size() < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
        *error = path + " is not a bitmap file";
        return false;
    }
    const uint8_t* ih = data.data() + kFileHeaderSize;
    const uint32_t offset = GetLe(data.data() + 10, 4);
    const int width = static_cast<int32_t>(GetLe(ih + 4, 4));
    const int height = static_cast<int32_t>(GetLe(ih + 8, 4));
    out->bitCount = static_cast<int>(GetLe(ih + 14, 2));
    const uint32_t compression = GetLe(ih + 16, 4);
    if (GetLe(ih, 4) < kInfoHeaderSize || out->bitCount != 24 || compression != BI_RGB || width <= 0 || height == 0 ||
        width > 32767 || height > 32767 || height < -32767) {
        *error = path + " is not a 24-bit uncompressed bitmap";
        return false;
    }
    const int rows = height < 0 ? -height : height;
    const size_t stride = RowBytes(width);
    // The offset is checked first so that the subtraction cannot wrap; every padded row, including
    // the last one's padding, must then fit.
    if (offset > data.size() || data.size() - offset < stride * rows) {
        *error = path + " is shorter than its picture";
        return false;
    }
    out->width = width;
    out->height = rows;
    out->pixels.resize(static_cast<size_t>(width) * rows * 3);
    for (int y = 0; y < rows; ++y) {
        // Bottom-up files (positive height) store the top row last: with 240 rows, output row 0
        // comes from file row 239.
        const int fileRow = height > 0 ? rows - 1 - y : y;
        std::memcpy(out->pixels.data() + static_cast<size_t>(y) * width * 3, data.data() + offset + fileRow * stride,
                    static_cast<size_t>(width) * 3);
    }
    return true;
}
