// Picture files for the picture tests: TGA and BMP bytes built field by
// field, PNG, JPEG, GIF and TIFF files written with the libraries, and a
// temporary folder that removes itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace pictest {

using Bytes = std::vector<uint8_t>;

struct Bgra {
    uint8_t b, g, r, a;
};

// A picture of w x h pixels, top row first.
struct Image {
    int w = 0, h = 0;
    std::vector<Bgra> px;
    Bgra& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Bgra& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};
Image Pattern(int w, int h, bool alpha, uint32_t seed);

void Put16(Bytes& b, unsigned v);
void Put32(Bytes& b, uint32_t v);

// A BMP of 16, 24 or 32 bits (rows bottom-up); gap bytes between the header
// and the pixels move bfOffBits (12 colour-mask bytes make it 66).
struct BmpSpec {
    int bits = 24;
    int32_t width = 4, height = 3;
    uint32_t compression = 0;
    uint32_t sizeImage = ~0u;  // ~0u: the real size
    uint32_t infoSize = 40;
    uint16_t planes = 1;
    uint32_t clrUsed = 0;
    uint32_t gap = 0;
    int64_t fileSizeDelta = 0;  // added to bfSize
};
Bytes MakeBmp(const BmpSpec& spec, const Image& image);

// A BMP of any header the platform decoder reads (40, 52, 56, 108 or 124
// bytes, or another size for a refusal): colour masks in a header of 52
// bytes or more, or after a 40-byte one (12 bytes, 16 for compression 6), a
// colour table after the headers, and pixel values (top row first) packed
// at the bit count: indices for 1, 4 and 8 bits, 16- and 32-bit values,
// 0xRRGGBB for 24 bits. A negative height stores the rows top-down.
struct BmpFile {
    int bits = 32;
    int32_t width = 1, height = 1;
    uint32_t infoSize = 124;
    uint32_t compression = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A
    std::vector<Bgra> table;
    uint32_t colorsUsed = 0;
    uint32_t profileOffset = 0, profileSize = 0;  // the 124-byte header's profile fields
    std::vector<uint32_t> pixels;
};
Bytes MakeBmpFile(const BmpFile& file);
// The layouts the tests use most: pixels through colour masks (R, G, B, A;
// compression 0 takes the depth's own), or through a colour table.
BmpFile MaskedBmp(uint32_t infoSize, int bits, uint32_t compression, std::vector<uint32_t> masks, int32_t width,
                  int32_t height, std::vector<uint32_t> pixels);
BmpFile IndexedBmp(uint32_t infoSize, int bits, int32_t width, int32_t height, std::vector<Bgra> table,
                   std::vector<uint32_t> pixels);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string Write(const std::string& name, const Bytes& bytes) const;
    std::u16string Wide(const std::string& name) const;

private:
    std::string m_path;
};

// Files written with the libraries; false when the library refused.
bool WritePng(const std::string& path, const Image& image, bool alpha);
bool WriteJpeg(const std::string& path, const Image& image, int quality);
// Frames of one size with their delays (hundredths of a second); colours
// through a palette of the first 256 colours met.
bool WriteGif(const std::string& path, const std::vector<Image>& frames, const std::vector<int>& delays);
bool WriteTiff(const std::string& path, const Image& image, bool alpha);
// The same with the layout chosen: grey (from the green channel) or RGB,
// the alpha sample straight (unassociated), associated or none, in strips or
// tiles of tile x tile pixels, samples interleaved or in planes.
struct TiffLayout {
    enum Alpha { kNoAlpha, kStraight, kAssociated } alpha = kNoAlpha;
    bool grey = false;
    uint32_t tile = 0;  // 0: strips
    bool planes = false;
};
bool WriteTiffWith(const std::string& path, const Image& image, const TiffLayout& layout);
// A CMYK JPEG (or YCCK, converted by the library from the same values) of
// pixels given as C, M, Y, K bytes, top row first; adobe: with the Adobe
// marker (which YCCK needs).
bool WriteJpegCmyk(const std::string& path, int width, int height, const Bytes& cmyk, bool ycck, bool adobe);

}  // namespace pictest
