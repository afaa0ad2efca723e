// Picture decoding through libpng (simplified read), libjpeg-turbo (BGRA
// output), giflib (frames composed onto a canvas as a viewer shows them)
// and libtiff (RGBA pages). The format is known by its signature, not by the
// name. Each decoder writes the rows bottom-up straight into the block it
// hands on; a frame's size is checked before its block is allocated.
#include "picture_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "framework/raw_format.h"
#include "imaging/alpha_plane.h"
#include "picture_input.h"
#include "pix/pix_alpha.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/sync.h"

namespace {

struct TaskBlock {
    BYTE* p = nullptr;
    ~TaskBlock() { CoTaskMemFree(p); }
    BYTE* release()
    {
        BYTE* q = p;
        p = nullptr;
        return q;
    }
};

// No picture of these formats holds more than this many pixels per byte of
// its file (the densest codings, deflate of 1-bit rows and LZW, stay below a
// quarter of it), so a size beyond it is a lie that must not be allocated.
constexpr uint64_t kPixelsPerFileByte = 65536;

// A frame of this size can be carried as one 32-bit image, and a file of
// fileBytes can describe it.
bool FrameFits(uint64_t width, uint64_t height, size_t fileBytes)
{
    return width && height && width <= 0x7FFFFFFF && width * height * 4 <= kMaxRawImageBytes &&
           width * height <= static_cast<uint64_t>(fileBytes) * kPixelsPerFileByte;
}

BYTE* AllocFrame(uint32_t width, uint32_t height)
{
    return static_cast<BYTE*>(CoTaskMemAlloc(static_cast<size_t>(width) * height * 4));
}

void Premultiply(BYTE* pixels, uint32_t width, uint32_t height)
{
    PixAlphaPremul8uC4(pixels, static_cast<int>(width * 4), PixSize{static_cast<int>(width), static_cast<int>(height)});
}

// ---- PNG

HRESULT DecodePng(const BYTE* data, size_t size, bool premultiplied, const DecodedFrameSink& sink)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return E_FAIL;
    if (!FrameFits(image.width, image.height, size)) {
        png_image_free(&image);
        return E_FAIL;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    TaskBlock block;
    block.p = AllocFrame(image.width, image.height);
    if (!block.p) {
        png_image_free(&image);
        return E_OUTOFMEMORY;
    }
    // A negative stride stores the first picture row last: bottom-up rows.
    const png_int_32 stride = -static_cast<png_int_32>(image.width * 4);
    if (!png_image_finish_read(&image, nullptr, block.p, stride, nullptr)) {
        png_image_free(&image);
        return E_FAIL;
    }
    if (alpha && premultiplied)
        Premultiply(block.p, image.width, image.height);
    const uint32_t w = image.width, h = image.height;
    return sink(block.release(), w, h, 0);
}

// ---- JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int)
{
}

// No object with a destructor lives between the setjmp and a longjmp.
HRESULT DecodeJpegRows(const BYTE* data, size_t size, BYTE** out, uint32_t* width, uint32_t* height)
{
    jpeg_decompress_struct info;
    JpegError err;
    BYTE* volatile block = nullptr;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        CoTaskMemFree(block);
        return E_FAIL;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (!FrameFits(info.output_width, info.output_height, size) || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return E_FAIL;
    }
    block = AllocFrame(info.output_width, info.output_height);
    if (!block) {
        jpeg_destroy_decompress(&info);
        return E_OUTOFMEMORY;
    }
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[4];
        const JDIMENSION first = info.output_scanline;
        int n = 0;
        for (; n < 4 && first + n < info.output_height; ++n)
            rows[n] = block + (info.output_height - 1 - (first + n)) * stride;
        jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    jpeg_destroy_decompress(&info);
    *out = block;
    return S_OK;
}

HRESULT DecodeJpeg(const BYTE* data, size_t size, const DecodedFrameSink& sink)
{
    BYTE* block = nullptr;
    uint32_t w = 0, h = 0;
    HRESULT hr = DecodeJpegRows(data, size, &block, &w, &h);
    return FAILED(hr) ? hr : sink(block, w, h, 0);
}

// ---- GIF

struct GifReader {
    const BYTE* data;
    size_t size;
    size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n)
{
    auto* r = static_cast<GifReader*>(gif->UserData);
    const size_t left = r->size - r->pos;
    const size_t k = n < 0 ? 0 : static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(out, r->data + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}

struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int e = 0;
        DGifCloseFile(g, &e);
    }
};

// Frames are drawn onto a canvas of the screen size (transparent at the
// start), with their transparent index and disposal honoured; each drawn
// canvas is one frame.
HRESULT DecodeGif(const BYTE* data, size_t size, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink)
{
    GifReader reader{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, GifRead, &error));
    if (!gif)
        return E_FAIL;
    const uint32_t cw = static_cast<uint32_t>(gif->SWidth), ch = static_cast<uint32_t>(gif->SHeight);
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || !FrameFits(cw, ch, size))
        return E_FAIL;
    const size_t canvasBytes = static_cast<size_t>(cw) * ch * 4;
    std::vector<BYTE> canvas, previous, line;
    try {
        canvas.assign(canvasBytes, 0);
        line.resize(cw);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int frames = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            break;
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                break;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return frames ? S_OK : E_FAIL;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            break;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (d.Width <= 0 || d.Height <= 0 || static_cast<uint32_t>(d.Width) > 65535 ||
            static_cast<uint32_t>(d.Height) > 65535)
            break;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            previous = canvas;
        std::vector<BYTE> frameLine(static_cast<size_t>(d.Width));
        // Interlaced images come in four passes of rows.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        bool ok = true;
        for (int pass = 0; pass < passes && ok; ++pass) {
            for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
                if (DGifGetLine(gif.get(), frameLine.data(), d.Width) == GIF_ERROR) {
                    ok = false;
                    break;
                }
                const int64_t cy = static_cast<int64_t>(d.Top) + y;
                if (!map || cy < 0 || cy >= gif->SHeight)
                    continue;
                BYTE* row = canvas.data() + static_cast<size_t>(ch - 1 - cy) * cw * 4;
                for (int x = 0; x < d.Width; ++x) {
                    const int64_t cx = static_cast<int64_t>(d.Left) + x;
                    const int index = frameLine[static_cast<size_t>(x)];
                    if (cx < 0 || cx >= gif->SWidth || index == gcb.TransparentColor || index >= map->ColorCount)
                        continue;
                    const GifColorType& c = map->Colors[index];
                    BYTE* px = row + cx * 4;
                    px[0] = c.Blue, px[1] = c.Green, px[2] = c.Red, px[3] = 255;
                }
            }
        }
        if (!ok)
            break;  // a frame cut short ends the picture
        TaskBlock block;
        block.p = AllocFrame(cw, ch);
        if (!block.p)
            return E_OUTOFMEMORY;
        std::memcpy(block.p, canvas.data(), canvasBytes);
        if (premultiplied)
            Premultiply(block.p, cw, ch);
        HRESULT hr = sink(block.release(), cw, ch, static_cast<uint32_t>(gcb.DelayTime < 0 ? 0 : gcb.DelayTime));
        if (FAILED(hr))
            return hr;
        ++frames;
        if (firstOnly)
            return S_OK;
        // Disposal before the next frame.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < d.Height; ++y) {
                const int64_t cy = static_cast<int64_t>(d.Top) + y;
                if (cy < 0 || cy >= gif->SHeight)
                    continue;
                for (int x = 0; x < d.Width; ++x) {
                    const int64_t cx = static_cast<int64_t>(d.Left) + x;
                    if (cx >= 0 && cx < gif->SWidth)
                        std::memset(canvas.data() + static_cast<size_t>(ch - 1 - cy) * cw * 4 + cx * 4, 0, 4);
                }
            }
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && previous.size() == canvasBytes) {
            canvas.swap(previous);
        }
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    return frames ? S_OK : E_FAIL;
}

// ---- TIFF

struct TiffMemory {
    const BYTE* data;
    toff_t size;
    toff_t pos;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (n <= 0 || m->pos >= m->size)
        return 0;
    const toff_t k = static_cast<toff_t>(n) < m->size - m->pos ? static_cast<toff_t>(n) : m->size - m->pos;
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
    // Offsets are unsigned: a move back wraps, and must not pass the start.
    const toff_t to = base + off;
    if (whence != SEEK_SET && static_cast<int64_t>(off) < 0 && static_cast<toff_t>(-static_cast<int64_t>(off)) > base)
        return static_cast<toff_t>(-1);
    m->pos = to;
    return m->pos;
}
int TiffClose(thandle_t)
{
    return 0;
}
toff_t TiffSize(thandle_t h)
{
    return static_cast<TiffMemory*>(h)->size;
}
int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void TiffUnmap(thandle_t, void*, toff_t)
{
}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

HRESULT DecodeTiff(const BYTE* data, size_t size, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink)
{
    TiffMemory mem{data, size, 0};
    std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return E_OUTOFMEMORY;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxRawImageBytes));
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "rm", &mem, TiffRead, TiffWrite, TiffSeek,
                                                            TiffClose, TiffSize, TiffMap, TiffUnmap, options.get()));
    if (!tif)
        return E_FAIL;
    int frames = 0;
    do {
        uint32_t w = 0, h = 0;
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) ||
            !FrameFits(w, h, size))
            continue;
        TaskBlock block;
        block.p = AllocFrame(w, h);
        if (!block.p)
            return E_OUTOFMEMORY;
        // Bottom-left orientation gives bottom-up rows of R, G, B, A bytes
        // with the colours multiplied by alpha.
        if (!TIFFReadRGBAImageOriented(tif.get(), w, h, reinterpret_cast<uint32_t*>(block.p), ORIENTATION_BOTLEFT, 0))
            continue;
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < n; ++i)
            std::swap(block.p[i * 4], block.p[i * 4 + 2]);
        if (!premultiplied)
            UnpremultiplyAlpha(block.p, block.p, static_cast<uint32_t>(n));
        HRESULT hr = sink(block.release(), w, h, 0);
        if (FAILED(hr))
            return hr;
        ++frames;
        if (firstOnly)
            break;
    } while (TIFFReadDirectory(tif.get()));
    return frames ? S_OK : E_FAIL;
}

bool Starts(const BYTE* data, size_t size, const char* magic, size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

HRESULT DecodePictureBytes(const BYTE* data, size_t size, bool premultiplied, bool firstOnly,
                           const DecodedFrameSink& sink)
{
    if (!data || !size)
        return E_FAIL;
    if (Starts(data, size, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng(data, size, premultiplied, sink);
    if (Starts(data, size, "\xFF\xD8\xFF", 3))
        return DecodeJpeg(data, size, sink);
    if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6))
        return DecodeGif(data, size, premultiplied, firstOnly, sink);
    if (Starts(data, size, "II*\0", 4) || Starts(data, size, "MM\0*", 4))
        return DecodeTiff(data, size, premultiplied, firstOnly, sink);
    return E_FAIL;
}

HRESULT DecodePictureFile(LPCWSTR path, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink)
{
    if (!path)
        return E_FAIL;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_FAIL;
    CFileInput in(file);
    std::unique_ptr<BYTE[]> bytes;
    uint32_t got = 0;
    HRESULT hr = in.Open();
    if (SUCCEEDED(hr) && (in.Size() == 0 || in.Size() > 0xFFFFFFFFu))
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        bytes.reset(new (std::nothrow) BYTE[in.Size()]);
        hr = bytes ? in.Read(bytes.get(), static_cast<uint32_t>(in.Size()), &got) : E_OUTOFMEMORY;
    }
    CloseHandle(file);
    if (hr == E_OUTOFMEMORY)
        return hr;
    if (FAILED(hr))
        return E_FAIL;
    return DecodePictureBytes(bytes.get(), got, premultiplied, firstOnly, sink);
}
