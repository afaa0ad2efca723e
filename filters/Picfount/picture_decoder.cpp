// Picture decoding through libpng (simplified read), libjpeg-turbo (BGRA
// output; CMYK and YCCK converted here), giflib (frames composed onto a
// canvas as a viewer shows them), libtiff (RGBA pages, strips or tiles) and
// the BMP reader beside this file. The format is known by its signature, not
// by the name. Each decoder writes the rows bottom-up straight into the block
// it hands on; a frame's size is checked before its block is allocated. A
// picture that is not read is described in a PictureFault.
#include "picture_decoder.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "bmp_decode.h"
#include "decoder_support.h"
#include "framework/raw_format.h"
#include "imaging/alpha_plane.h"
#include "picture_input.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/sync.h"

namespace picfount {

namespace {

// ---- PNG

HRESULT DecodePng(const BYTE* data, size_t size, bool premultiplied, const DecodedFrameSink& sink, PictureFault* fault)
{
    // The simplified read works in two steps: begin reads the header and fills width, height and
    // format, and finish decodes into the caller's buffer in whatever format was set between the
    // two calls.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads image.message before png_image_free, so the library's own text reaches the fault. It
    // serves both a failed header and a failed pixel read.
    auto damaged = [&] {
        ReportPictureFault(fault, PictureFault::kDamaged, "PNG", image.message);
        png_image_free(&image);
        return E_FAIL;
    };
    if (!png_image_begin_read_from_memory(&image, data, size))
        return damaged();
    // The size is checked before any pixel memory is allocated, and the header's state is freed on
    // refusal.
    if (!FrameFits(image.width, image.height, size, "PNG", fault)) {
        png_image_free(&image);
        return E_FAIL;
    }
    // The source format is read before it is overwritten with the output format, because only
    // pictures that carried alpha need premultiplying.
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
    // Null background and colormap arguments ask the library to compose nothing, so alpha is kept.
    if (!png_image_finish_read(&image, nullptr, block.p, stride, nullptr))
        return damaged();
    if (alpha && premultiplied)
        Premultiply(block.p, image.width, image.height);
    const uint32_t w = image.width, h = image.height;
    return sink(block.release(), w, h, 0);
}

// ---- JPEG

struct JpegError {
    // mgr must be the first member: the library holds a pointer to it as info->err, and JpegFail
    // casts that pointer back to the whole JpegError to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Takes the library's place on a fatal error. Control returns to the setjmp in DecodeJpegRows with
// the value 1, so the library never carries on after an error.
void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped.
void JpegQuiet(j_common_ptr, int)
{
}

// The library's refusals of valid pictures it does not read; every other
// failure is damage.
bool JpegUnsupported(int code)
{
    // The codes listed here make the fault kUnsupported; any other code is reported as kDamaged.
    switch (code) {
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_EMPTY_IMAGE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_WIDTH_OVERFLOW: return true;
    default: return false;
    }
}

// Ink values to BGRA in place. Adobe's writers store CMYK inverted (0 is
// full ink); with their marker the values are taken as stored, without it
// they are inverted first. Each colour is the product of its channel and K,
// divided by 255 and rounded to the nearest.
void CmykToBgra(BYTE* row, uint32_t width, bool adobe)
{
    // XOR with 255 equals 255 minus the byte. Without the Adobe marker a stored 55 becomes 200;
    // with the marker the values are used as stored.
    const unsigned flip = adobe ? 0 : 255;
    for (uint32_t x = 0; x < width; ++x, row += 4) {
        const unsigned c = row[0] ^ flip, m = row[1] ^ flip, y = row[2] ^ flip, k = row[3] ^ flip;
        // Example: y 200 and k 128 give (25600 + 127) / 255 = 100, written as blue. Red takes c
        // and is written last, into the byte that held C.
        row[0] = static_cast<BYTE>((y * k + 127) / 255);
        row[1] = static_cast<BYTE>((m * k + 127) / 255);
        row[2] = static_cast<BYTE>((c * k + 127) / 255);
        // The K byte becomes an opaque alpha.
        row[3] = 255;
    }
}

// No object with a destructor lives between the setjmp and a longjmp.
HRESULT DecodeJpegRows(const BYTE* data, size_t size, BYTE** out, uint32_t* width, uint32_t* height,
                       PictureFault* fault)
{
    // info, err and block are plain data, because longjmp skips destructors.
    jpeg_decompress_struct info;
    JpegError err;
    // Declared volatile so that after the longjmp the handler reads the block allocated later in
    // this call, not a stale copy, and can free it.
    BYTE* volatile block = nullptr;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    // setjmp returns zero on the first pass. JpegFail returns here with 1, after which msg_code
    // holds the failing error and format_message turns it into text.
    if (setjmp(err.jump)) {
        char text[JMSG_LENGTH_MAX] = {};
        err.mgr.format_message(reinterpret_cast<j_common_ptr>(&info), text);
        ReportPictureFault(fault,
                           JpegUnsupported(err.mgr.msg_code) ? PictureFault::kUnsupported : PictureFault::kDamaged,
                           "JPEG", text);
        jpeg_destroy_decompress(&info);
        // block is null until AllocFrame succeeds; CoTaskMemFree accepts null.
        CoTaskMemFree(block);
        return E_FAIL;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The library converts YCCK to CMYK, so both ink spaces end up in CmykToBgra. Every other
    // space is requested as BGRA, with the library filling alpha with 255.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    // There is no conversion here for any output other than 4 components. The fault is reported
    // before the size check, and either condition ends with E_FAIL at the next step.
    if (info.output_components != 4)
        ReportPictureFault(fault, PictureFault::kUnsupported, "JPEG",
                           std::to_string(info.output_components) + " colour components");
    if (!FrameFits(info.output_width, info.output_height, size, "JPEG", fault) || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return E_FAIL;
    }
    // Allocated only after the size has passed FrameFits. From here on, a longjmp frees it through
    // the volatile pointer.
    block = AllocFrame(info.output_width, info.output_height);
    if (!block) {
        jpeg_destroy_decompress(&info);
        return E_OUTOFMEMORY;
    }
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    // Each call asks for up to four rows. The library may return fewer, and the loop resumes from
    // output_scanline, so no row is skipped.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[4];
        const JDIMENSION first = info.output_scanline;
        int n = 0;
        for (; n < 4 && first + n < info.output_height; ++n)
            rows[n] = block + (info.output_height - 1 - (first + n)) * stride;
        const JDIMENSION got = jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(n));
        // Only the rows the library actually filled are converted, and only for ink pictures.
        for (JDIMENSION i = 0; cmyk && i < got; ++i)
            CmykToBgra(rows[i], info.output_width, info.saw_Adobe_marker);
    }
    // Width and height are copied out before jpeg_destroy_decompress releases the library's state.
    jpeg_finish_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    jpeg_destroy_decompress(&info);
    *out = block;
    // From here the caller owns block.
    return S_OK;
}

// There is no premultiplied flag because every pixel comes out with alpha 255, where straight and
// premultiplied are the same.
HRESULT DecodeJpeg(const BYTE* data, size_t size, const DecodedFrameSink& sink, PictureFault* fault)
{
    BYTE* block = nullptr;
    uint32_t w = 0, h = 0;
    HRESULT hr = DecodeJpegRows(data, size, &block, &w, &h, fault);
    // The sink's result, success or failure, is returned as is.
    return FAILED(hr) ? hr : sink(block, w, h, 0);
}

// ---- GIF

struct GifReader {
    // data and size cover the whole picture; pos is the next byte to hand to the library.
    const BYTE* data;
    size_t size;
    size_t pos;
};

// Read callback for DGifOpen. It copies at most the bytes left and returns how many it copied, or
// 0 for a negative request; with 30 bytes left, a request for 100 copies 30.
int GifRead(GifFileType* gif, GifByteType* out, int n)
{
    auto* r = static_cast<GifReader*>(gif->UserData);
    const size_t left = r->size - r->pos;
    const size_t k = n < 0 ? 0 : static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(out, r->data + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}

// Lets unique_ptr close the file; the error code from DGifCloseFile is ignored.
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
HRESULT DecodeGif(const BYTE* data, size_t size, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink,
                  PictureFault* fault)
{
    GifReader reader{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, GifRead, &error));
    // When GifErrorString has no text for the code, "no image" is reported instead.
    auto damaged = [&](int code) {
        const char* text = GifErrorString(code);
        ReportPictureFault(fault, PictureFault::kDamaged, "GIF", text ? text : "no image");
        return E_FAIL;
    };
    if (!gif)
        return damaged(error);
    const uint32_t cw = static_cast<uint32_t>(gif->SWidth), ch = static_cast<uint32_t>(gif->SHeight);
    // Negative screen sizes are passed to FrameFits as 0, so the unsigned casts never reach it as
    // huge values.
    if (!FrameFits(gif->SWidth <= 0 ? 0 : cw, gif->SHeight <= 0 ? 0 : ch, size, "GIF", fault))
        return E_FAIL;
    // Once FrameFits has accepted cw and ch, this product is the canvas size used by every copy
    // below.
    const size_t canvasBytes = static_cast<size_t>(cw) * ch * 4;
    std::vector<BYTE> canvas, previous, line;
    try {
        // Zero bytes are transparent black, the canvas the first frame is drawn onto.
        canvas.assign(canvasBytes, 0);
        line.resize(cw);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Reset after each frame, because a graphics control block applies only to the next image.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int frames = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            // The damage is recorded, but frames already sent stand. The final return gives S_OK
            // when at least one went out.
            damaged(gif->Error);
            break;
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
                damaged(gif->Error);
                break;
            }
            // ext[0] is the block's length. A block shorter than four bytes leaves gcb unchanged.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // Every sub-block is read until ext is null, which keeps the stream in step for the
            // next record.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return frames ? S_OK : damaged(gif->Error);
            }
            continue;
        }
        // Any other record type is passed over.
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            damaged(gif->Error);
            break;
        }
        const GifImageDesc& d = gif->Image;
        // The frame's own colour table wins over the screen's. With neither, lines are still read
        // but nothing is drawn.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // A frame that is empty or wider or taller than 65535 pixels ends the picture as damage.
        if (d.Width <= 0 || d.Height <= 0 || static_cast<uint32_t>(d.Width) > 65535 ||
            static_cast<uint32_t>(d.Height) > 65535) {
            ReportPictureFault(fault, PictureFault::kDamaged, "GIF",
                               "a frame of " + std::to_string(d.Width) + " x " + std::to_string(d.Height) + " pixels");
            break;
        }
        // The canvas is saved before drawing so it can be restored after this frame has been
        // delivered.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            previous = canvas;
        std::vector<BYTE> frameLine(static_cast<size_t>(d.Width));
        // Interlaced images come in four passes of rows.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        // With a height of 10 the passes visit rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
        // and 9, so each row is visited once.
        const int passes = d.Interlace ? 4 : 1;
        bool ok = true;
        for (int pass = 0; pass < passes && ok; ++pass) {
            for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
                // Every line is read, even one that falls off the canvas, so the stream moves past
                // it.
                if (DGifGetLine(gif.get(), frameLine.data(), d.Width) == GIF_ERROR) {
                    damaged(gif->Error);
                    ok = false;
                    break;
                }
                const int64_t cy = static_cast<int64_t>(d.Top) + y;
                if (!map || cy < 0 || cy >= gif->SHeight)
                    continue;
                // The frame's row cy is stored at canvas row ch - 1 - cy. On a 10-row screen, row
                // 0 is stored last.
                BYTE* row = canvas.data() + static_cast<size_t>(ch - 1 - cy) * cw * 4;
                for (int x = 0; x < d.Width; ++x) {
                    const int64_t cx = static_cast<int64_t>(d.Left) + x;
                    const int index = frameLine[static_cast<size_t>(x)];
                    // A transparent or out-of-table index leaves the pixel below as it was, so
                    // earlier frames show through.
                    if (cx < 0 || cx >= gif->SWidth || index == gcb.TransparentColor || index >= map->ColorCount)
                        continue;
                    const GifColorType& c = map->Colors[index];
                    BYTE* px = row + cx * 4;
                    px[0] = c.Blue, px[1] = c.Green, px[2] = c.Red, px[3] = 255;
                }
            }
        }
        // The cut frame is not delivered; the earlier frames decide the result at the end.
        if (!ok)
            break;  // a frame cut short ends the picture
        TaskBlock block;
        block.p = AllocFrame(cw, ch);
        if (!block.p)
            return E_OUTOFMEMORY;
        // The canvas is copied rather than handed on, because the next frame is drawn on top of
        // it. Premultiplying touches only the copy.
        std::memcpy(block.p, canvas.data(), canvasBytes);
        if (premultiplied)
            Premultiply(block.p, cw, ch);
        // A negative delay is sent as 0.
        HRESULT hr = sink(block.release(), cw, ch, static_cast<uint32_t>(gcb.DelayTime < 0 ? 0 : gcb.DelayTime));
        if (FAILED(hr))
            return hr;
        ++frames;
        // With firstOnly, the rest of the stream is never read.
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
    // When the stream ends with no frame drawn, the library's text for the missing image
    // descriptor is reported, unless an earlier fault was already kept.
    return frames ? S_OK : damaged(D_GIF_ERR_NO_IMAG_DSCR);
}

// ---- TIFF

struct TiffMemory {
    const BYTE* data;
    toff_t size;
    toff_t pos;
};

// Copies the smaller of n and the bytes left, then advances. A request at or past the end reads
// nothing.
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
    // The picture is opened read-only, so any write is refused with -1.
    return -1;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    // The base of the move is the start, the current position or the end, chosen by whence.
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
    // Offsets are unsigned: a move back wraps, and must not pass the start.
    const toff_t to = base + off;
    // Example: with pos 10, SEEK_CUR and an offset of -4, to wraps round to 6. An offset of -20
    // would pass the start, so -1 is returned without moving.
    if (whence != SEEK_SET && static_cast<int64_t>(off) < 0 && static_cast<toff_t>(-static_cast<int64_t>(off)) > base)
        return static_cast<toff_t>(-1);
    m->pos = to;
    return m->pos;
}
int TiffClose(thandle_t)
{
    // The bytes belong to the caller, so closing frees nothing.
    return 0;
}
toff_t TiffSize(thandle_t h)
{
    return static_cast<TiffMemory*>(h)->size;
}
// The bytes are in memory already: the library reads them in place, as it
// reads a mapped file (never writing to them). Its reading without a map
// refuses uncompressed tiles smaller than its first read.
int TiffMap(thandle_t h, void** base, toff_t* size)
{
    auto* m = static_cast<TiffMemory*>(h);
    *base = const_cast<BYTE*>(m->data);
    *size = m->size;
    return 1;
}
void TiffUnmap(thandle_t, void*, toff_t)
{
}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    // Warnings are dropped.
    return 1;
}

// Keeps the first error the library reports, for a message.
struct TiffErrorText {
    char text[256] = {};
};
// Installed as the error handler through TIFFOpenOptions. A message is written only while text is
// empty, and vsnprintf cuts it to 255 characters.
int TiffKeepError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* kept = static_cast<TiffErrorText*>(user);
    if (!kept->text[0])
        std::vsnprintf(kept->text, sizeof kept->text, format, args);
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The library's RGBA reading multiplies unassociated (straight) alpha into
// the colours, and passes associated alpha through as stored. Labelling a
// straight alpha sample associated makes it pass the stored samples through
// unchanged: true when the page's alpha is straight and was relabelled.
bool KeepStraightAlpha(TIFF* tif)
{
    // Only the first extra sample is examined.
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds ||
        kinds[0] != EXTRASAMPLE_UNASSALPHA)
        return false;
    // A copy of the array is changed and written back; the array the library returned is left
    // untouched.
    std::vector<uint16_t> relabelled(kinds, kinds + count);
    relabelled[0] = EXTRASAMPLE_ASSOCALPHA;
    return TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, relabelled.data()) != 0;
}

// The reason the library gives for a page it does not read, without its
// apology.
std::string TiffRefusal(const char* text)
{
    static const char kSorry[] = "Sorry, ";
    // sizeof kSorry counts the terminating NUL, so sizeof - 1 is the seven characters compared and
    // skipped.
    return std::strncmp(text, kSorry, sizeof kSorry - 1) == 0 ? text + sizeof kSorry - 1 : text;
}

// Every page (strips or tiles) through the RGBA reading; a page with
// straight alpha keeps it straight, one with associated alpha is divided
// back for a straight output.
HRESULT DecodeTiff(const BYTE* data, size_t size, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink,
                   PictureFault* fault)
{
    TiffMemory mem{data, size, 0};
    TiffErrorText error;
    // The options carry the handlers and an allocation limit into TIFFClientOpenExt. Declared
    // before tif, they are destroyed after it.
    std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return E_OUTOFMEMORY;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffKeepError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffQuiet, nullptr);
    // Caps any single allocation the library makes at kMaxRawImageBytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxRawImageBytes));
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "r", &mem, TiffRead, TiffWrite, TiffSeek,
                                                            TiffClose, TiffSize, TiffMap, TiffUnmap, options.get()));
    // error.text may be empty, which gives just "damaged TIFF picture".
    if (!tif) {
        ReportPictureFault(fault, PictureFault::kDamaged, "TIFF", error.text);
        return E_FAIL;
    }
    int frames = 0;
    do {
        uint32_t w = 0, h = 0;
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h)) {
            ReportPictureFault(fault, PictureFault::kDamaged, "TIFF", "a page without its size");
            // continue in a do-while jumps to the condition, so a refused page moves on to the
            // next directory instead of ending the loop.
            continue;
        }
        if (!FrameFits(w, h, size, "TIFF", fault))
            continue;
        char refusal[1024] = {};
        // refusal receives the library's reason when the page cannot be read as RGBA.
        if (!TIFFRGBAImageOK(tif.get(), refusal)) {
            ReportPictureFault(fault, PictureFault::kUnsupported, "TIFF", TiffRefusal(refusal));
            continue;
        }
        // Must run before the RGBA read, which uses the relabelled tag.
        const bool straight = KeepStraightAlpha(tif.get());
        TaskBlock block;
        block.p = AllocFrame(w, h);
        if (!block.p)
            return E_OUTOFMEMORY;
        // Bottom-left orientation gives bottom-up rows of R, G, B, A bytes.
        error.text[0] = 0;
        // Each pixel is a uint32 with R in its low byte, so on a little-endian machine its bytes
        // are R, G, B, A.
        if (!TIFFReadRGBAImageOriented(tif.get(), w, h, reinterpret_cast<uint32_t*>(block.p), ORIENTATION_BOTLEFT, 0)) {
            ReportPictureFault(fault, PictureFault::kDamaged, "TIFF", error.text);
            continue;
        }
        const size_t n = static_cast<size_t>(w) * h;
        // Swapping bytes 0 and 2 of each pixel turns R, G, B, A into B, G, R, A.
        for (size_t i = 0; i < n; ++i)
            std::swap(block.p[i * 4], block.p[i * 4 + 2]);
        // Straight alpha is multiplied only when premultiplied output is asked for. Associated
        // alpha, passed through as stored, is divided back only when straight output is asked for.
        // In the two other cases the samples stay as read.
        if (straight && premultiplied)
            Premultiply(block.p, w, h);
        else if (!straight && !premultiplied)
            UnpremultiplyAlphaFull(block.p, block.p, static_cast<uint32_t>(n));
        HRESULT hr = sink(block.release(), w, h, 0);
        if (FAILED(hr))
            return hr;
        ++frames;
        if (firstOnly)
            break;
    } while (TIFFReadDirectory(tif.get()));
    // Pages skipped for a fault do not count, so E_FAIL means no page reached the sink.
    return frames ? S_OK : E_FAIL;
}

bool Starts(const BYTE* data, size_t size, const char* magic, size_t n)
{
    // The length check comes first, so memcmp never reads past size.
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// Picture formats no decoder here reads, by their signatures, so that a
// refusal can name what was found.
const char* OtherPictureFormat(const BYTE* data, size_t size)
{
    // Starts has checked the first 4 bytes; size >= 12 is checked before the second tag is read.
    if (Starts(data, size, "RIFF", 4) && size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return "WebP";
    // The four bytes at offset 4 name a box type and the next four its brand. AVIF brands are
    // tried before the HEIF list.
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0) {
        static const char* const kHeif[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
        if (std::memcmp(data + 8, "avif", 4) == 0 || std::memcmp(data + 8, "avis", 4) == 0)
            return "AVIF";
        for (const char* brand : kHeif)
            if (std::memcmp(data + 8, brand, 4) == 0)
                return "HEIF";
    }
    static const struct {
        const char* magic;
        size_t length;
        const char* name;
    } kSignatures[] = {
        {"\xFF\x0A", 2, "JPEG XL"},
        {"\0\0\0\x0CJXL \r\n\x87\n", 12, "JPEG XL"},
        {"\0\0\0\x0CjP  \r\n\x87\n", 12, "JPEG 2000"},
        {"\xFF\x4F\xFF\x51", 4, "JPEG 2000"},
        {"8BPS", 4, "Photoshop (PSD)"},
        {"qoif", 4, "QOI"},
        {"v/1\x01", 4, "OpenEXR"},
        {"\0\0\1\0", 4, "Windows icon (ICO)"},
    };
    // The table is searched in order, and the first match names the format.
    for (const auto& s : kSignatures)
        if (Starts(data, size, s.magic, s.length))
            return s.name;
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' && std::strchr(" \t\r\n", data[2]))
        return "Netpbm";
    return nullptr;
}

// The first bytes of an unknown file, in hexadecimal.
std::string FirstBytes(const BYTE* data, size_t size)
{
    std::string text = "it starts with";
    // At most four bytes are shown; a two-byte file gives "it starts with" followed by two hex
    // pairs.
    for (size_t i = 0; i < size && i < 4; ++i) {
        char hex[4];
        // hex holds a space, two digits and the terminator.
        std::snprintf(hex, sizeof hex, " %02X", data[i]);
        text += hex;
    }
    return text;
}

}  // namespace

// Signatures are tried in a fixed order, PNG, JPEG, GIF, TIFF and then BMP, and the first match
// picks the decoder. Each decoder's result is returned unchanged.
HRESULT DecodePictureBytes(const BYTE* data, size_t size, bool premultiplied, bool firstOnly,
                           const DecodedFrameSink& sink, PictureFault* fault)
{
    // A null pointer or zero size stops here, so no decoder ever sees an empty buffer. An empty
    // file read from disk arrives this way.
    if (!data || !size) {
        ReportPictureFault(fault, PictureFault::kUnknown, nullptr, "the file is empty");
        return E_FAIL;
    }
    if (Starts(data, size, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng(data, size, premultiplied, sink, fault);
    if (Starts(data, size, "\xFF\xD8\xFF", 3))
        return DecodeJpeg(data, size, sink, fault);
    if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6))
        return DecodeGif(data, size, premultiplied, firstOnly, sink, fault);
    if (Starts(data, size, "II*\0", 4) || Starts(data, size, "MM\0*", 4) || Starts(data, size, "II+\0", 4) ||
        Starts(data, size, "MM\0+", 4))
        return DecodeTiff(data, size, premultiplied, firstOnly, sink, fault);
    if (Starts(data, size, "BM", 2))
        return DecodeBmp(data, size, premultiplied, sink, fault);
    // A known signature without a reader gives kUnsupported with no detail, so Text reads
    // "unsupported picture format: WebP". Anything else gives kUnknown together with its first
    // bytes.
    if (const char* other = OtherPictureFormat(data, size))
        ReportPictureFault(fault, PictureFault::kUnsupported, other);
    else
        ReportPictureFault(fault, PictureFault::kUnknown, nullptr, FirstBytes(data, size));
    return E_FAIL;
}

HRESULT DecodePictureFile(LPCWSTR path, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink,
                          PictureFault* fault)
{
    // A null path returns E_FAIL without recording a fault.
    if (!path)
        return E_FAIL;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ReportPictureFault(fault, PictureFault::kUnreadable, nullptr, "it cannot be opened");
        return E_FAIL;
    }
    CFileInput in(file);
    std::unique_ptr<BYTE[]> bytes;
    uint32_t got = 0;
    HRESULT hr = in.Open();
    // Read takes a 32-bit count, so a larger file is refused before any allocation.
    if (SUCCEEDED(hr) && in.Size() > 0xFFFFFFFFu) {
        ReportPictureFault(fault, PictureFault::kUnsupported, "picture", "a file larger than 4 GiB");
        hr = E_FAIL;
    }
    // An empty file allocates nothing: bytes stays null and got stays 0, and DecodePictureBytes
    // then reports the empty file.
    if (SUCCEEDED(hr) && in.Size()) {
        bytes.reset(new (std::nothrow) BYTE[in.Size()]);
        hr = bytes ? in.Read(bytes.get(), static_cast<uint32_t>(in.Size()), &got) : E_OUTOFMEMORY;
    }
    // The handle is closed before decoding; from here only the copy in bytes is used.
    CloseHandle(file);
    // Out of memory is returned without recording a fault.
    if (hr == E_OUTOFMEMORY)
        return hr;
    if (FAILED(hr)) {
        ReportPictureFault(fault, PictureFault::kUnreadable, nullptr, "it cannot be read");
        return E_FAIL;
    }
    // got, not the file's size, bounds the data handed on.
    return DecodePictureBytes(bytes.get(), got, premultiplied, firstOnly, sink, fault);
}

}  // namespace picfount
