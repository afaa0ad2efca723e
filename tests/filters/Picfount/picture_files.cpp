#include "picture_files.h"

#include <stdlib.h>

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
    std::mt19937 rng(seed);
    Image im{w, h, std::vector<Bgra>(static_cast<size_t>(w) * h)};
    for (auto& p : im.px)
        p = Bgra{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                 alpha ? static_cast<uint8_t>(rng()) : uint8_t{255}};
    return im;
}

void Put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

Bytes MakeBmp(const BmpSpec& s, const Image& im)
{
    const int bytes = s.bits / 8;
    const int rows = s.height < 0 ? -s.height : s.height;
    const uint32_t stride = (static_cast<uint32_t>(s.width < 0 ? 0 : s.width) * bytes + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(rows);
    const uint32_t off = 14 + s.infoSize + s.gap;
    Bytes b;
    Put16(b, 0x4D42);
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
    Put32(b, 2834);
    Put32(b, 2834);
    Put32(b, s.clrUsed);
    Put32(b, 0);
    b.resize(off, 0x5A);  // the rest of a larger header, masks or a gap
    for (int r = 0; r < rows; ++r) {
        const int y = s.height > 0 ? rows - 1 - r : r;
        const size_t start = b.size();
        for (int x = 0; x < s.width && y < im.h && x < im.w; ++x) {
            const Bgra p = im.at(x, y);
            if (bytes == 2) {
                Put16(b, static_cast<unsigned>((p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3)));
            } else {
                b.push_back(p.b);
                b.push_back(p.g);
                b.push_back(p.r);
                if (bytes == 4)
                    b.push_back(p.a);
            }
        }
        b.resize(start + stride, 0);
    }
    return b;
}

TempDir::TempDir()
{
    char tmpl[] = "/tmp/vgpicXXXXXX";
    if (mkdtemp(tmpl))
        m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code e;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, e);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const
{
    const std::string p = m_path + "/" + name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::u16string TempDir::Wide(const std::string& name) const
{
    return VgUtf8ToWide(m_path + "/" + name);
}

bool WritePng(const std::string& path, const Image& im, bool alpha)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(im.w);
    image.height = static_cast<png_uint_32>(im.h);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<uint8_t> rows;
    for (const Bgra& p : im.px) {
        rows.insert(rows.end(), {p.b, p.g, p.r});
        if (alpha)
            rows.push_back(p.a);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, rows.data(), 0, nullptr) != 0;
}

bool WriteJpeg(const std::string& path, const Image& im, int quality)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(im.w);
    c.image_height = static_cast<JDIMENSION>(im.h);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < im.h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(&im.px[static_cast<size_t>(y) * im.w]));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool WriteGif(const std::string& path, const std::vector<Image>& frames, const std::vector<int>& delays)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    std::map<uint32_t, int> palette;
    std::vector<GifColorType> colours;
    auto key = [](const Bgra& p) { return static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b; };
    for (const Image& im : frames)
        for (const Bgra& p : im.px)
            if (palette.size() < 256 && !palette.count(key(p))) {
                palette[key(p)] = static_cast<int>(colours.size());
                colours.push_back(GifColorType{p.r, p.g, p.b});
            }
    while (colours.size() < 256)
        colours.push_back(GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, frames[0].w, frames[0].h, 8, 0, map) != GIF_ERROR;
    for (size_t i = 0; ok && i < frames.size(); ++i) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, delays[i], NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_ERROR;
        ok = ok && EGifPutImageDesc(gif, 0, 0, frames[i].w, frames[i].h, false, nullptr) != GIF_ERROR;
        std::vector<GifPixelType> line(static_cast<size_t>(frames[i].w));
        for (int y = 0; ok && y < frames[i].h; ++y) {
            for (int x = 0; x < frames[i].w; ++x) {
                auto it = palette.find(key(frames[i].at(x, y)));
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(it == palette.end() ? 0 : it->second);
            }
            ok = EGifPutLine(gif, line.data(), frames[i].w) != GIF_ERROR;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

bool WriteTiff(const std::string& path, const Image& im, bool alpha)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    const uint16_t spp = alpha ? 4 : 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(im.w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(im.h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (alpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(static_cast<size_t>(im.w) * spp);
    bool ok = true;
    for (int y = 0; ok && y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x) {
            const Bgra p = im.at(x, y);
            uint8_t* o = &row[static_cast<size_t>(x) * spp];
            o[0] = p.r, o[1] = p.g, o[2] = p.b;
            if (alpha)
                o[3] = p.a;
        }
        ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

}  // namespace pictest
