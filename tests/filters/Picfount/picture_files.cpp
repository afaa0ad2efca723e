/*
 * Builds picture files for the tests. BMP bytes are assembled field by field in little-endian
 * order through Put16 and Put32. PNG, JPEG, GIF and TIFF files are written through libpng,
 * libjpeg, giflib and libtiff. Pattern gives seeded pseudo-random pixels, so a test can rebuild
 * the expected picture from the same seed. TempDir makes a fresh folder under /tmp, Write and Wide
 * name files inside it, and the destructor removes the folder with everything written there. Both
 * JPEG writers go through one compression routine and differ only in colour space and the settings
 * applied before compression starts.
 */
#include "picture_files.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/strings.h"

namespace pictest {

Image Pattern(int w, int h, bool alpha, uint32_t seed)
{
    // std::mt19937 is fully specified, so a seed gives the same pixels on every platform. The
    // braced initialiser draws B, G, R and then A in order, and draws no A when alpha is false, so
    // pictures with and without alpha differ from the second pixel on.
    std::mt19937 rng(seed);
    Image im{w, h, std::vector<Bgra>(static_cast<size_t>(w) * h)};
    for (auto& p : im.px)
        p = Bgra{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                 alpha ? static_cast<uint8_t>(rng()) : uint8_t{255}};
    return im;
}

// Low byte first; for example, 0x4D42 is appended as 0x42 then 0x4D.
void Put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, each half low byte first, giving four little-endian bytes.
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Writes a 14-byte file header and the first 40 bytes of an info header from the spec, pads up to
// the pixel offset, then writes the rows. Fields can be set wrong on purpose through the spec, so
// these bytes need not describe a readable file.
Bytes MakeBmp(const BmpSpec& s, const Image& im)
{
    const int bytes = s.bits / 8;
    // A negative height marks top-down rows; rows counts them either way.
    const int rows = s.height < 0 ? -s.height : s.height;
    // Rows are padded to a multiple of 4 bytes: width 6 at 24 bits is 18 bytes, and (18 + 3) & ~3
    // gives 20. A negative width counts as zero.
    const uint32_t stride = (static_cast<uint32_t>(s.width < 0 ? 0 : s.width) * bytes + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(rows);
    // Pixel data starts after the file header, the info header and the gap: with the defaults, 14
    // + 40 + 0 = 54.
    const uint32_t off = 14 + s.infoSize + s.gap;
    Bytes b;
    // The BMP signature, stored as the bytes 'B' then 'M'.
    Put16(b, 0x4D42);
    // bfSize is the true size plus fileSizeDelta.
    Put32(b, static_cast<uint32_t>(off + image + s.fileSizeDelta));
    Put32(b, 0);
    Put32(b, off);
    Put32(b, s.infoSize);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, s.planes);
    Put16(b, static_cast<unsigned>(s.bits));
    Put32(b, s.compression);
    Put32(b, s.sizeImage == ~0u ? image : s.sizeImage);
    // The horizontal and vertical resolution fields.
    Put32(b, 2834);
    Put32(b, 2834);
    Put32(b, s.clrUsed);
    Put32(b, 0);
    // When infoSize + gap is below 40, off is under the 54 bytes already written, and this resize
    // cuts the header short instead.
    b.resize(off, 0x5A);  // the rest of a larger header, masks or a gap
    for (int r = 0; r < rows; ++r) {
        // With a positive height the first stored row is the picture's last one, giving bottom-up
        // order.
        const int y = s.height > 0 ? rows - 1 - r : r;
        const size_t start = b.size();
        // Stops at the spec's width or the image's size, whichever ends first. Anything left in
        // the row is zero padding from the resize below.
        for (int x = 0; x < s.width && y < im.h && x < im.w; ++x) {
            const Bgra p = im.at(x, y);
            if (bytes == 2) {
                // Packed 5-6-5 from the top bits of red, green and blue. For example, r = 255, g =
                // 128, b = 0 gives 31 << 11 | 32 << 5 = 0xFC00.
                Put16(b, static_cast<unsigned>((p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3)));
            } else {
                b.push_back(p.b);
                b.push_back(p.g);
                b.push_back(p.r);
                if (bytes == 4)
                    b.push_back(p.a);
            }
        }
        // Every row ends up exactly stride bytes long, whatever was written into it.
        b.resize(start + stride, 0);
    }
    return b;
}

Bytes MakeBmpFile(const BmpFile& f)
{
    const uint32_t rows = static_cast<uint32_t>(f.height < 0 ? -f.height : f.height);
    // Rounds each row up to whole 32-bit words: width 3 at 4 bits is 12 bits, and (12 + 31) / 32 *
    // 4 = 4 bytes.
    const uint32_t stride = (static_cast<uint32_t>(f.width) * f.bits + 31) / 32 * 4;
    // Only a 40-byte header has its masks stored after it: 12 bytes for compression 3, 16 for
    // compression 6. Larger headers hold the masks inside themselves.
    const uint32_t maskBytes = f.infoSize == 40 ? (f.compression == 3 ? 12 : f.compression == 6 ? 16 : 0) : 0;
    // For example, a 40-byte header with a two-colour table gives 14 + 40 + 0 + 4 x 2 = 62.
    const uint32_t off = 14 + f.infoSize + maskBytes + 4 * static_cast<uint32_t>(f.table.size());
    Bytes b;
    Put16(b, 0x4D42);
    Put32(b, off + stride * rows);
    Put32(b, 0);
    Put32(b, off);
    Bytes info;
    Put32(info, f.infoSize);
    Put32(info, static_cast<uint32_t>(f.width));
    Put32(info, static_cast<uint32_t>(f.height));
    Put16(info, 1);
    Put16(info, static_cast<unsigned>(f.bits));
    Put32(info, f.compression);
    Put32(info, stride * rows);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, f.colorsUsed);
    Put32(info, 0);
    // The info header is first built with the 124-byte layout: masks at byte 40, the colour-space
    // type at 56, the profile offset and size at 112 and 116. The cut to infoSize below decides
    // which of these survive. A 52-byte header keeps the R, G and B masks, and a 40-byte one keeps
    // none of them.
    for (uint32_t m : f.masks)
        Put32(info, m);
    Put32(info, 0x73524742);  // 'sRGB'
    info.resize(112, 0);
    Put32(info, f.profileOffset);
    Put32(info, f.profileSize);
    // Together with the next resize this leaves exactly infoSize bytes, padded with zeros when
    // infoSize is beyond 124.
    info.resize(f.infoSize < 40 ? 40 : f.infoSize, 0);
    info.resize(f.infoSize);
    b.insert(b.end(), info.begin(), info.end());
    // For a 40-byte header the first three or four masks follow it as separate words.
    for (uint32_t i = 0; i < maskBytes / 4; ++i)
        Put32(b, f.masks[i]);
    for (const Bgra& c : f.table)
        b.insert(b.end(), {c.b, c.g, c.r, 0});
    for (uint32_t r = 0; r < rows; ++r) {
        // Positive heights store the bottom row first; negative ones store the top row first.
        const uint32_t y = f.height > 0 ? rows - 1 - r : r;
        Bytes row(stride, 0);
        for (int32_t x = 0; x < f.width; ++x) {
            // pixels must hold width x |height| values, top row first.
            const uint32_t v = f.pixels[static_cast<size_t>(y) * f.width + x];
            const size_t bit = static_cast<size_t>(x) * f.bits;
            // Below 8 bits, pixels fill each byte from its high bits. At 4 bits, x = 1 starts at
            // bit 4 and is shifted by 8 - 4 - 4 = 0 into the low nibble; at 1 bit, x = 0 is
            // shifted by 7.
            if (f.bits < 8)
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - f.bits - bit % 8));
            else
                for (int k = 0; k < f.bits / 8; ++k)
                    row[bit / 8 + k] = k < 4 ? static_cast<uint8_t>(v >> (8 * k)) : 0;
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// Fills the fields a masked layout needs and keeps the struct's defaults for the rest. At most
// four masks are copied, and missing ones stay 0.
BmpFile MaskedBmp(uint32_t infoSize, int bits, uint32_t compression, std::vector<uint32_t> masks, int32_t width,
                  int32_t height, std::vector<uint32_t> pixels)
{
    BmpFile f;
    f.infoSize = infoSize;
    f.bits = bits;
    f.compression = compression;
    for (size_t i = 0; i < masks.size() && i < 4; ++i)
        f.masks[i] = masks[i];
    f.width = width;
    f.height = height;
    f.pixels = std::move(pixels);
    return f;
}

// Built as a masked BMP with compression 0 and no masks, then given the colour table.
BmpFile IndexedBmp(uint32_t infoSize, int bits, int32_t width, int32_t height, std::vector<Bgra> table,
                   std::vector<uint32_t> pixels)
{
    BmpFile f = MaskedBmp(infoSize, bits, 0, {}, width, height, std::move(pixels));
    f.table = std::move(table);
    return f;
}

// mkdtemp replaces the Xs in place and creates the folder. On failure m_path stays empty, and the
// destructor checks for that.
TempDir::TempDir()
{
    char tmpl[] = "/tmp/vgpicXXXXXX";
    if (mkdtemp(tmpl))
        m_path = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload of remove_all reports failure through e instead of throwing, so the
    // destructor does not throw.
    std::error_code e;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, e);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const
{
    // The temporary ofstream truncates any existing file and closes at the end of the statement,
    // so the file is complete when the path is returned.
    const std::string p = m_path + "/" + name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::u16string TempDir::Wide(const std::string& name) const
{
    // Only builds the UTF-16 path; the file is neither created nor checked.
    return VgUtf8ToWide(m_path + "/" + name);
}

bool WritePng(const std::string& path, const Image& im, bool alpha)
{
    // libpng's simplified API needs a zeroed png_image with its version set before the size and
    // format are filled in.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(im.w);
    image.height = static_cast<png_uint_32>(im.h);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<uint8_t> rows;
    // Pixels are packed without padding in B, G, R (and A) order to match the chosen format. A row
    // stride of 0 below lets libpng take rows as contiguous.
    for (const Bgra& p : im.px) {
        rows.insert(rows.end(), {p.b, p.g, p.r});
        if (alpha)
            rows.push_back(p.a);
    }
    // png_image_write_to_file returns non-zero on success.
    return png_image_write_to_file(&image, path.c_str(), 0, rows.data(), 0, nullptr) != 0;
}

namespace {

// Compresses rows of four bytes per pixel in the colour space `space`;
// adjust sets what differs from the library's defaults.
template <class Adjust>
bool WriteJpegRows(const std::string& path, int width, int height, J_COLOR_SPACE space, const uint8_t* pixels,
                   Adjust adjust)
{
    // The file is opened before any libjpeg state exists, so an open failure needs no clean-up.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // With the standard error manager, a libjpeg error ends the process through its default
    // error_exit instead of returning here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    // Four input bytes per pixel: BGRA for WriteJpeg, C, M, Y, K for WriteJpegCmyk.
    c.input_components = 4;
    c.in_color_space = space;
    // jpeg_set_defaults chooses the stored colour space from in_color_space, so it must come after
    // that field is set. adjust runs afterwards so that its changes are not overwritten.
    jpeg_set_defaults(&c);
    adjust(c);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) {
        // libjpeg takes non-const row pointers but only reads input rows during compression.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(y) * width * 4);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Success depends on fclose, since buffered output can still fail when it is flushed.
    return std::fclose(f) == 0;
}

}  // namespace

bool WriteJpeg(const std::string& path, const Image& im, int quality)
{
    // JCS_EXT_BGRA lets libjpeg read the Bgra layout directly and ignore its fourth byte. TRUE
    // keeps the quantisation values within baseline limits.
    return WriteJpegRows(path, im.w, im.h, JCS_EXT_BGRA, reinterpret_cast<const uint8_t*>(im.px.data()),
                         [&](jpeg_compress_struct& c) { jpeg_set_quality(&c, quality, TRUE); });
}

// Expects at least one frame, a delay for each frame, and frames no larger than the first one,
// whose size becomes the screen size.
bool WriteGif(const std::string& path, const std::vector<Image>& frames, const std::vector<int>& delays)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    std::map<uint32_t, int> palette;
    std::vector<GifColorType> colours;
    // The key is 0xRRGGBB, so pixels that differ only in alpha share an index.
    auto key = [](const Bgra& p) { return static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b; };
    // Indices follow the order in which colours are first met across all frames. After 256
    // colours, further new ones get no entry.
    for (const Image& im : frames)
        for (const Bgra& p : im.px)
            if (palette.size() < 256 && !palette.count(key(p))) {
                palette[key(p)] = static_cast<int>(colours.size());
                colours.push_back(GifColorType{p.r, p.g, p.b});
            }
    // Padded with black to a full 256 entries, matching the 8 bits of colour resolution declared
    // below.
    while (colours.size() < 256)
        colours.push_back(GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, frames[0].w, frames[0].h, 8, 0, map) != GIF_ERROR;
    for (size_t i = 0; ok && i < frames.size(); ++i) {
        // Each frame gets a control extension with its delay in hundredths of a second, no
        // transparent index and unspecified disposal.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, delays[i], NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_ERROR;
        ok = ok && EGifPutImageDesc(gif, 0, 0, frames[i].w, frames[i].h, false, nullptr) != GIF_ERROR;
        std::vector<GifPixelType> line(static_cast<size_t>(frames[i].w));
        for (int y = 0; ok && y < frames[i].h; ++y) {
            for (int x = 0; x < frames[i].w; ++x) {
                auto it = palette.find(key(frames[i].at(x, y)));
                // Colours without a palette entry, only possible after 256 distinct ones, are
                // written as index 0.
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(it == palette.end() ? 0 : it->second);
            }
            ok = EGifPutLine(gif, line.data(), frames[i].w) != GIF_ERROR;
        }
    }
    GifFreeMapObject(map);
    // The file is closed even after a failed write. The result needs both the close and every
    // write to succeed.
    return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

bool WriteTiff(const std::string& path, const Image& im, bool alpha)
{
    // Straight alpha or none, as RGB in interleaved strips.
    TiffLayout layout;
    layout.alpha = alpha ? TiffLayout::kStraight : TiffLayout::kNoAlpha;
    return WriteTiffWith(path, im, layout);
}

bool WriteTiffWith(const std::string& path, const Image& im, const TiffLayout& layout)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    // One or three colour samples plus one for alpha; grey with alpha gives spp = 2.
    const uint16_t colours = layout.grey ? 1 : 3;
    const uint16_t spp = colours + (layout.alpha != TiffLayout::kNoAlpha ? 1 : 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(im.w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(im.h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The extra sample is only declared as associated or unassociated alpha. The values are
    // written as given, so an associated file expects colours already multiplied.
    if (layout.alpha != TiffLayout::kNoAlpha) {
        uint16_t extra = layout.alpha == TiffLayout::kStraight ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Sample index s equals colours for alpha, which is 1 for grey and 3 for RGB. Otherwise 0, 1,
    // 2 are R, G, B, and grey takes green.
    auto sample = [&](int x, int y, int s) -> uint8_t {
        const Bgra p = im.at(x, y);
        if (s == colours)
            return p.a;
        return layout.grey ? p.g : s == 0 ? p.r : s == 1 ? p.g : p.b;
    };
    // One plane holds one sample of every pixel; interleaved samples form one plane.
    const int planes = layout.planes ? spp : 1;
    // plane + s below picks the sample: with planes, perPixel is 1 and the index is the plane;
    // interleaved, plane is 0 and the index is s.
    const int perPixel = layout.planes ? 1 : spp;
    bool ok = true;
    if (layout.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tile);
        std::vector<uint8_t> tile(static_cast<size_t>(layout.tile) * layout.tile * perPixel);
        for (int plane = 0; ok && plane < planes; ++plane)
            for (uint32_t ty = 0; ok && ty < static_cast<uint32_t>(im.h); ty += layout.tile)
                for (uint32_t tx = 0; ok && tx < static_cast<uint32_t>(im.w); tx += layout.tile) {
                    // Zeroing first leaves the parts of edge tiles outside the picture at 0. A
                    // 20-pixel-wide picture with 16-pixel tiles has a second tile column with 4
                    // real and 12 zero columns.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < layout.tile && ty + y < static_cast<uint32_t>(im.h); ++y)
                        for (uint32_t x = 0; x < layout.tile && tx + x < static_cast<uint32_t>(im.w); ++x)
                            for (int s = 0; s < perPixel; ++s)
                                tile[(y * layout.tile + x) * perPixel + s] =
                                    sample(static_cast<int>(tx + x), static_cast<int>(ty + y), plane + s);
                    // tx and ty are the tile's top-left pixel; TIFFWriteTile returns -1 on
                    // failure.
                    ok = TIFFWriteTile(t, tile.data(), tx, ty, 0, static_cast<uint16_t>(plane)) >= 0;
                }
    } else {
        std::vector<uint8_t> row(static_cast<size_t>(im.w) * perPixel);
        for (int plane = 0; ok && plane < planes; ++plane)
            for (int y = 0; ok && y < im.h; ++y) {
                for (int x = 0; x < im.w; ++x)
                    for (int s = 0; s < perPixel; ++s)
                        row[static_cast<size_t>(x) * perPixel + s] = sample(x, y, plane + s);
                // All rows of one plane are written in order before the next plane begins.
                ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(plane)) >= 0;
            }
    }
    // Closed after a successful open whether or not the writes succeeded.
    TIFFClose(t);
    return ok;
}

bool WriteJpegCmyk(const std::string& path, int width, int height, const Bytes& cmyk, bool ycck, bool adobe)
{
    // cmyk holds width x height x 4 bytes. jpeg_set_colorspace picks CMYK or YCCK for storage,
    // write_Adobe_marker decides whether the Adobe segment is written, and quality 100 keeps the
    // stored values near the input.
    return WriteJpegRows(path, width, height, JCS_CMYK, cmyk.data(), [&](jpeg_compress_struct& c) {
        jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
        c.write_Adobe_marker = adobe ? TRUE : FALSE;
        jpeg_set_quality(&c, 100, TRUE);
    });
}

}  // namespace pictest
