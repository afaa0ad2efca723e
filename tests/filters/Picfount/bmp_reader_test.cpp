// The BMP reader: accepted layouts from files, resources and memory, every
// refusal, and no allocation beyond what the input holds.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_reader.h"
#include "guarded.h"
#include "picture_files.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "platform/sync.h"

using namespace picfount;

namespace {

using namespace pictest;

Bytes PixelsOf(const Bytes& file, uint32_t off)
{
    return Bytes(file.begin() + off, file.end());
}

struct Read {
    HRESULT hr;
    BITMAPINFOHEADER header;
    Bytes pixels;
};

Read FromMemory(const Bytes& file)
{
    vgtest::GuardedBuffer data(file.size() ? file.size() : 1);
    if (!file.empty())
        std::memcpy(data.data(), file.data(), file.size());
    CMemoryInput in(data.data(), file.size());
    Read r{};
    BYTE* px = nullptr;
    r.hr = ReadBmpImage(in, &r.header, &px);
    if (px)
        r.pixels.assign(px, px + r.header.biSizeImage);
    CoTaskMemFree(px);
    return r;
}

Read FromFile(const TempDir& dir, const std::string& name, const Bytes& file)
{
    dir.Write(name, file);
    Read r{};
    BYTE* px = nullptr;
    r.hr = LoadBmpFile(dir.Wide(name).c_str(), &r.header, &px);
    if (px)
        r.pixels.assign(px, px + r.header.biSizeImage);
    CoTaskMemFree(px);
    return r;
}

struct Accepted {
    BmpSpec spec;
    uint32_t expectSize;
};

class BmpAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(BmpAccepted, ReadsTheRowsAsStored)
{
    const Accepted c = GetParam();
    const Image im = Pattern(c.spec.width, c.spec.height < 0 ? -c.spec.height : c.spec.height, true, 2);
    const Bytes file = MakeBmp(c.spec, im);
    TempDir dir;
    for (const Read& r : {FromMemory(file), FromFile(dir, "a.bmp", file)}) {
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.header.biSizeImage, c.expectSize);
        EXPECT_EQ(r.header.biWidth, c.spec.width);
        EXPECT_EQ(r.header.biHeight, c.spec.height);
        EXPECT_EQ(r.pixels, PixelsOf(file, 14 + c.spec.infoSize + c.spec.gap));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpAccepted,
                         ::testing::Values(Accepted{{24, 5, 3}, 48}, Accepted{{32, 5, 3}, 60}, Accepted{{16, 6, 2}, 24},
                                           Accepted{{16, 5, 3}, 36}, Accepted{{24, 5, -3}, 48},
                                           Accepted{{32, 4, 2, 3 /* BI_BITFIELDS */, ~0u, 40, 1, 0, 12}, 32},
                                           Accepted{{24, 7, 2, 0, 0 /* biSizeImage 0 */}, 48},
                                           Accepted{{32, 3, 3, 0, 5 /* too small */}, 36},
                                           Accepted{{24, 2, 2, 0, ~0u, 40, 1, 0, 0, 2 /* longer bfSize */}, 16}));

TEST(BmpReader, Refusals)
{
    const Image im = Pattern(8, 4, true, 3);
    struct Refusal {
        const char* what;
        Bytes file;
    } cases[] = {
        {"header 108", MakeBmp({24, 4, 4, 0, ~0u, 108}, im)},
        {"header 124", MakeBmp({24, 4, 4, 0, ~0u, 124}, im)},
        {"palette", MakeBmp({24, 4, 4, 0, ~0u, 40, 1, 16}, im)},
        {"two planes", MakeBmp({24, 4, 4, 0, ~0u, 40, 2}, im)},
        {"width 0", MakeBmp({24, 0, 4}, im)},
        {"height 0", MakeBmp({24, 4, 0}, im)},
        {"negative width", MakeBmp({24, -4, 4}, im)},
        {"8 bits", MakeBmp({8, 4, 4}, im)},
        {"RLE8", MakeBmp({24, 4, 4, 1}, im)},
        {"unknown FourCC", MakeBmp({24, 4, 4, 0x31313131}, im)},
        {"bfSize short of the pixels", MakeBmp({24, 4, 4, 0, ~0u, 40, 1, 0, 0, -1}, im)},
        {"file short of bfSize",
         [&] {
             Bytes b = MakeBmp({32, 8, 4}, im);
             b.resize(b.size() - 4);
             return b;
         }()},
        {"bfSize lies: 1 GiB claimed",
         [&] {
             // 16384 x 16384 x 4 bytes claimed by every size field; the file
             // holds the headers and one row of 8 pixels.
             Bytes b = MakeBmp({32, 8, 1}, im);
             auto put = [&](size_t at, uint32_t v) {
                 for (int k = 0; k < 4; ++k)
                     b[at + k] = static_cast<uint8_t>(v >> (8 * k));
             };
             put(2, 54 + (1u << 30));
             put(18, 16384);
             put(22, 16384);
             put(34, 1u << 30);
             return b;
         }()},
        {"not BM",
         [&] {
             Bytes b = MakeBmp({24, 4, 4}, im);
             b[0] = 'X';
             return b;
         }()},
        {"bfOffBits 53",
         [&] {
             Bytes b = MakeBmp({24, 4, 4}, im);
             b[10] = 53;
             return b;
         }()},
        {"headers cut", Bytes(30, 0)},
        {"empty", Bytes{}},
    };
    TempDir dir;
    for (const Refusal& r : cases) {
        Read m = FromMemory(r.file);
        EXPECT_EQ(m.hr, E_FAIL) << r.what;
        EXPECT_TRUE(m.pixels.empty()) << r.what;
        EXPECT_EQ(FromFile(dir, "r.bmp", r.file).hr, E_FAIL) << r.what;
    }
    BITMAPINFOHEADER h;
    BYTE* px;
    EXPECT_EQ(LoadBmpFile(nullptr, &h, &px), E_INVALIDARG);
    EXPECT_EQ(LoadBmpFile(u"x.bmp", nullptr, &px), E_INVALIDARG);
    EXPECT_EQ(LoadBmpFile(u"x.bmp", &h, nullptr), E_POINTER);
    EXPECT_EQ(LoadBmpFile(dir.Wide("missing.bmp").c_str(), &h, &px), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(BmpReader, AFileHeldOpenCannotBeRead)
{
    TempDir dir;
    dir.Write("held.bmp", MakeBmp({24, 4, 4}, Pattern(4, 4, false, 1)));
    const std::u16string path = dir.Wide("held.bmp");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    BITMAPINFOHEADER h;
    BYTE* px = nullptr;
    EXPECT_EQ(LoadBmpFile(path.c_str(), &h, &px), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    ASSERT_EQ(LoadBmpFile(path.c_str(), &h, &px), S_OK);
    CoTaskMemFree(px);
}

TEST(BmpReader, IsValidBitmapInfoRewritesTheImageSize)
{
    BITMAPINFOHEADER h{40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(IsValidBitmapInfo(&h));
    EXPECT_EQ(h.biSizeImage, 24u);
    h.biCompression = 0x32595559;  // YUY2: a FourCC of the format table
    h.biBitCount = 16;
    h.biWidth = 4;
    EXPECT_TRUE(IsValidBitmapInfo(&h));
    EXPECT_EQ(h.biSizeImage, 16u);
    h.biWidth = 3;  // YUY2 widths are even
    EXPECT_FALSE(IsValidBitmapInfo(&h));
    EXPECT_FALSE(IsValidBitmapInfo(nullptr));
}

TEST(BmpReader, FromAResource)
{
    const Image im = Pattern(6, 3, true, 8);
    static Bytes file;
    file = MakeBmp({32, 6, 3}, im);
    static Bytes tooShort(40, 0);
    static const VgResourceEntry table[] = {
        {u"CUSTOM", MAKEINTRESOURCEW(7), nullptr, 0},
        {u"CUSTOM", MAKEINTRESOURCEW(8), nullptr, 0},
    };
    VgResourceEntry entries[2] = {table[0], table[1]};
    entries[0].data = file.data();
    entries[0].size = static_cast<DWORD>(file.size());
    entries[1].data = tooShort.data();
    entries[1].size = 40;
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_TRUE(VgRegisterModuleResources(self, entries, 2));
    BITMAPINFOHEADER h;
    BYTE* px = nullptr;
    ASSERT_EQ(LoadBitmapResource(nullptr, 7, u"CUSTOM", &h, &px), S_OK);
    EXPECT_EQ(Bytes(px, px + h.biSizeImage), PixelsOf(file, 54));
    CoTaskMemFree(px);
    EXPECT_EQ(LoadBitmapResource(nullptr, 8, u"CUSTOM", &h, &px), E_FAIL);
    EXPECT_EQ(LoadBitmapResource(nullptr, 9, u"CUSTOM", &h, &px), HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(LoadBitmapResource(nullptr, 7, u"CUSTOM", nullptr, &px), E_INVALIDARG);
    EXPECT_EQ(LoadBitmapResource(nullptr, 7, u"CUSTOM", &h, nullptr), E_POINTER);
    VgUnregisterModuleResources(self, entries);
}

}  // namespace
