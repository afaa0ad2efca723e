// Build-time generator of the four built-in test pictures: writes
// bars107.bmp .. bars110.bmp (uncompressed BMP, rows bottom-up) into the
// folder given as its argument.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

// One picture's settings and pixels. id names the output file; bits is 24 or 32 in the uses below;
// pelsPerMeter goes into both resolution fields.
struct Picture {
    int id, width, height, bits, pelsPerMeter;
    bool zeroSizeImage;       // biSizeImage 0 in the file, which is 2 bytes longer
    std::vector<Rgb> pixels;  // top row first
    // Row-major: pixel (x, y) sits at y x width + x, with y = 0 the top row.
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    void fill(int x0, int x1, int y0, int y1, Rgb c)  // ends included
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                at(x, y) = c;
    }
};

Rgb Grey(int v)
{
    return {v, v, v};
}

// The seven bars at a level: grey, yellow, cyan, green, magenta, red, blue.
Rgb Bar(int i, int l)
{
    // Unit colours are scaled by the level: Bar(1, 192) gives {192, 192, 0}.
    static const Rgb kUnit[] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    return {kUnit[i].r * l, kUnit[i].g * l, kUnit[i].b * l};
}

// 720 x 576, 24-bit. Rows 0..383 hold the seven bars at level 192 between column edges 0, 102, ...
// 720. Rows 384..431 repeat bars 6, 4, 2 and 0 with grey 19 between them, and blocks fill the
// bottom from row 432.
Picture BarsSD()
{
    Picture p{107, 720, 576, 24, 0, false, std::vector<Rgb>(720 * 576)};
    const int edges[] = {0, 102, 206, 310, 412, 514, 616, 720};
    const Rgb reverse[] = {Bar(6, 192), Grey(19), Bar(4, 192), Grey(19), Bar(2, 192), Grey(19), Bar(0, 192)};
    for (int i = 0; i < 7; ++i) {
        p.fill(edges[i], edges[i + 1] - 1, 0, 383, Bar(i, 192));
        p.fill(edges[i], edges[i + 1] - 1, 384, 431, reverse[i]);
    }
    p.fill(0, 127, 432, 575, {0, 33, 76});
    p.fill(128, 256, 432, 575, Grey(255));
    p.fill(257, 385, 432, 575, {50, 0, 106});
    p.fill(386, 513, 432, 575, Grey(19));
    p.fill(514, 547, 432, 575, Grey(9));
    p.fill(548, 581, 432, 575, Grey(19));
    p.fill(582, 615, 432, 575, Grey(29));
    p.fill(616, 719, 432, 575, Grey(19));
    return p;
}

Picture BarsHD()
{
    Picture p{108, 800, 450, 24, 3780, false, std::vector<Rgb>(800 * 450)};
    int edges[8];
    // edges[i] = 100 + (600i + 3) / 7 spreads the seven bars over columns 100..699: i = 1 gives
    // 100 + 603 / 7 = 186, and i = 7 gives 100 + 4203 / 7 = 700.
    for (int i = 0; i <= 7; ++i)
        edges[i] = 100 + (i * 600 + 3) / 7;  // 100, 186, 271, ... 700
    p.fill(0, 99, 0, 262, Grey(105));
    p.fill(700, 799, 0, 262, Grey(105));
    for (int i = 0; i < 7; ++i)
        p.fill(edges[i], edges[i + 1] - 1, 0, 262, Bar(i, 193));
    p.fill(0, 99, 263, 299, {0, 255, 255});
    p.fill(100, edges[1] - 1, 263, 299, {5, 37, 80});
    p.fill(edges[1], 699, 263, 299, Grey(193));
    p.fill(700, 799, 263, 299, {0, 0, 255});
    p.fill(0, 99, 300, 337, {255, 255, 0});
    p.fill(100, edges[1] - 1, 300, 337, {54, 5, 109});
    for (int x = edges[1]; x <= 699; ++x)  // about two columns per level, 5 to 254
        p.fill(x, x, 300, 337, Grey(5 + (x - edges[1]) * 249 / (699 - edges[1])));
    p.fill(700, 799, 300, 337, {255, 0, 0});
    p.fill(0, 99, 338, 449, Grey(43));
    p.fill(700, 799, 338, 449, Grey(43));
    p.fill(100, 699, 338, 449, Grey(5));
    // These blocks paint over the grey 5 laid across columns 100..699 just before, so they must
    // come after it.
    p.fill(230, 399, 338, 449, Grey(255));
    p.fill(481, 507, 338, 449, Grey(0));
    p.fill(508, 532, 338, 449, Grey(5));
    p.fill(534, 561, 338, 449, Grey(10));
    p.fill(562, 587, 338, 449, Grey(5));
    p.fill(588, 615, 338, 449, Grey(13));
    return p;
}

// 720 x 576, 32-bit, in 90-column bars: white, then bars 1 to 6 at the given level, then black in
// columns 630..719. Written with biSizeImage 0 and two extra trailing bytes.
Picture Bars32(int id, int level)
{
    Picture p{id, 720, 576, 32, 2834, true, std::vector<Rgb>(720 * 576)};
    for (int i = 0; i < 7; ++i)
        p.fill(i * 90, i * 90 + 89, 0, 575, i == 0 ? Grey(255) : Bar(i, level));
    p.fill(630, 719, 0, 575, Grey(0));
    return p;
}

void Put16(std::vector<uint8_t>& o, unsigned v)
{
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

bool Write(const Picture& p, const std::string& folder)
{
    const int bytes = p.bits / 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and round to (15
    // + 3) & ~3 = 16, while 720 x 3 = 2160 needs no padding.
    const uint32_t stride = (static_cast<uint32_t>(p.width) * bytes + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(p.height);
    std::vector<uint8_t> o;
    Put16(o, 0x4D42);
    // bfSize counts both headers (54 bytes), the image and, for zeroSizeImage pictures, the 2
    // trailing bytes.
    Put32(o, 54 + image + (p.zeroSizeImage ? 2 : 0));
    Put32(o, 0);
    Put32(o, 54);
    Put32(o, 40);
    Put32(o, static_cast<uint32_t>(p.width));
    Put32(o, static_cast<uint32_t>(p.height));
    Put16(o, 1);
    Put16(o, static_cast<unsigned>(p.bits));
    Put32(o, 0);  // BI_RGB
    Put32(o, p.zeroSizeImage ? 0 : image);
    Put32(o, static_cast<uint32_t>(p.pelsPerMeter));
    Put32(o, static_cast<uint32_t>(p.pelsPerMeter));
    Put32(o, 0);
    Put32(o, 0);
    // Rows go out bottom row first, as a positive biHeight requires. Each pixel is written as
    // blue, green, red, plus a zero byte for 32 bits.
    for (int row = p.height - 1; row >= 0; --row) {
        const size_t start = o.size();
        for (int x = 0; x < p.width; ++x) {
            const Rgb c = p.pixels[static_cast<size_t>(row) * p.width + x];
            o.push_back(static_cast<uint8_t>(c.b));
            o.push_back(static_cast<uint8_t>(c.g));
            o.push_back(static_cast<uint8_t>(c.r));
            if (bytes == 4)
                o.push_back(0);
        }
        // Pads the row with zero bytes up to the stride.
        o.resize(start + stride, 0);
    }
    if (p.zeroSizeImage)
        o.resize(o.size() + 2, 0);
    const std::string path = folder + "/bars" + std::to_string(p.id) + ".bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
    // The file is closed even when the write fell short; both the write and the close must
    // succeed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exits with 2 on wrong usage and with 1 at the first picture that cannot be written; pictures
// written before that one stay in place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const Picture& p : {BarsSD(), BarsHD(), Bars32(109, 255), Bars32(110, 191)})
        if (!Write(p, folder)) {
            std::fprintf(stderr, "cannot write picture %d into %s\n", p.id, folder.c_str());
            return 1;
        }
    return 0;
}
