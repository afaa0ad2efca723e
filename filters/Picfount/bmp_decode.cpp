// The platform decoder's BMP reader. Every offset and size read from the
// file is checked against the bytes there before it is used: the headers,
// the colour masks, the colour table (only the entries the file holds are
// read) and every row of pixels.
#include "bmp_decode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "decoder_support.h"
#include "picture_input.h"
#include "platform/dshow_types.h"

namespace picfount {

namespace {

// Names the format in every fault this reader reports.
constexpr char kFormat[] = "BMP";
// The 14-byte file header is followed directly by the info header, whose first four bytes give its
// own size.
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// One colour channel of a bit-field pixel: its mask and the position and
// largest value of its bits.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;

    // The channel scaled to 0..255, rounded to the nearest.
    uint8_t Of(uint32_t pixel) const
    {
        const uint32_t v = (pixel & mask) >> shift;
        if (max == 255)
            return static_cast<uint8_t>(v);
        // Rounds to the nearest 0..255 value, e.g. a 5-bit channel (max 31) with v 16 gives (4080
        // + 15) / 31 = 132. An empty mask (max 0) gives 0.
        return max ? static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max) : 0;
    }
};

// False for a mask whose bits have gaps.
bool MakeChannel(uint32_t mask, Channel* c)
{
    c->mask = mask;
    c->shift = 0;
    c->max = 0;
    if (!mask)
        return true;
    // Ends because the mask is non-zero, so shift stays below 32.
    while (!(mask >> c->shift & 1))
        ++c->shift;
    c->max = mask >> c->shift;
    // Contiguous bits shift down to 2^n - 1, whose AND with 2^n is 0. Example: 0x03E0 gives shift
    // 5, max 31, 31 & 32 = 0, accepted. 0x0500 gives shift 8, max 5, 5 & 6 = 4, refused.
    return (c->max & (static_cast<uint64_t>(c->max) + 1)) == 0;
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// What a compression value names, for a message.
std::string CompressionName(uint32_t compression)
{
    switch (compression) {
    case BI_RLE8: return "RLE8 compression";
    case BI_RLE4: return "RLE4 compression";
    case kBiJpeg: return "embedded JPEG data";
    case kBiPng: return "embedded PNG data";
    case 11: return "CMYK pixels";
    case 12: return "CMYK pixels with RLE8 compression";
    case 13: return "CMYK pixels with RLE4 compression";
    default: break;
    }
    // Any other value is shown as four characters, lowest byte first, when all four are printable,
    // and otherwise as its number.
    char fourcc[5] = {};
    for (int i = 0; i < 4; ++i) {
        const char ch = static_cast<char>(compression >> (8 * i));
        if (ch < 0x20 || ch > 0x7E)
            return "compression " + std::to_string(compression);
        fourcc[i] = ch;
    }
    return std::string("compression '") + fourcc + "'";
}

// What the headers say, checked against the file.
struct BmpLayout {
    uint32_t pixelsAt = 0;
    uint32_t width = 0, rows = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint64_t stride = 0;
    Channel red, green, blue, alpha;
    const BYTE* table = nullptr;  // the colour table's entries (B, G, R, unused)
    uint32_t tableEntries = 0;
};

HRESULT Fault(PictureFault* fault, PictureFault::Kind kind, std::string detail)
{
    ReportPictureFault(fault, kind, kFormat, std::move(detail));
    return E_FAIL;
}

HRESULT ReadLayout(const BYTE* data, size_t size, BmpLayout* l, PictureFault* fault)
{
    // The file header plus the info header's size field must be present before that size is read.
    if (size < kFileHeaderBytes + 4)
        return Fault(fault, PictureFault::kDamaged, "the headers are cut short");
    const uint32_t infoSize = Le32(data + kFileHeaderBytes);
    // Only these five sizes are decoded. Other sizes under 40 bytes count as damage, larger
    // unknown ones as unsupported.
    switch (infoSize) {
    case 40:
    case 52:
    case 56:
    case 108:
    case 124: break;
    case 12: return Fault(fault, PictureFault::kUnsupported, "OS/2 1.x header of 12 bytes");
    case 16:
    case 64:
        return Fault(fault, PictureFault::kUnsupported, "OS/2 2.x header of " + std::to_string(infoSize) + " bytes");
    default:
        return Fault(fault, infoSize < kInfoHeaderBytes ? PictureFault::kDamaged : PictureFault::kUnsupported,
                     "a header of " + std::to_string(infoSize) + " bytes");
    }
    // Every field read from info below this point lies inside these bytes.
    const uint64_t headersEnd = uint64_t{kFileHeaderBytes} + infoSize;
    if (headersEnd > size)
        return Fault(fault, PictureFault::kDamaged, "the headers are cut short");
    const BYTE* info = data + kFileHeaderBytes;
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t height = static_cast<int32_t>(Le32(info + 8));
    const uint16_t planes = Le16(info + 12);
    const uint16_t bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    const uint32_t colorsUsed = Le32(info + 32);

    const bool masked = compression == BI_BITFIELDS || compression == kBiAlphaBitfields;
    if (compression != BI_RGB && !masked)
        return Fault(fault, PictureFault::kUnsupported, CompressionName(compression));
    const bool bitsKnown = masked ? bits == 16 || bits == 32
                                  : bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!bitsKnown)
        return Fault(fault, PictureFault::kUnsupported,
                     std::to_string(bits) + " bits per pixel" + (masked ? " with colour masks" : ""));
    // A negative height marks top-down rows; a width of 0 or less, or a height of 0, is damage.
    if (width <= 0 || height == 0)
        return Fault(fault, PictureFault::kDamaged,
                     "a size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (planes != 1)
        return Fault(fault, PictureFault::kDamaged, std::to_string(planes) + " colour planes");
    l->width = static_cast<uint32_t>(width);
    l->topDown = height < 0;
    // Negated in 64 bits so that INT32_MIN does not overflow.
    l->rows = height < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(height)) : static_cast<uint32_t>(height);
    l->bits = bits;
    if (!FrameFits(l->width, l->rows, size, kFormat, fault))
        return E_FAIL;

    // Colour masks: in a header of 52 bytes or more (the alpha mask from 56
    // on), else right after the 40-byte header.
    uint64_t masksEnd = headersEnd;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (masked) {
        const BYTE* at = info + kInfoHeaderBytes;
        // The alpha mask is read for BI_ALPHABITFIELDS or a header of 56 bytes or more; otherwise
        // three masks.
        const int count = compression == kBiAlphaBitfields || infoSize >= 56 ? 4 : 3;
        // A 40-byte header has the masks after it, so they must fit in the file and push masksEnd
        // on; longer headers hold them from byte 40.
        if (infoSize == kInfoHeaderBytes) {
            masksEnd += 4u * count;
            if (masksEnd > size)
                return Fault(fault, PictureFault::kDamaged, "the colour masks are cut short");
        }
        for (int i = 0; i < count; ++i)
            masks[i] = Le32(at + 4 * i);
    } else if (bits == 16) {
        // BI_RGB 16-bit pixels: 5 bits each for red, green and blue, no alpha.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        // BI_RGB 32-bit pixels: a byte each, with alpha in the top byte.
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
    }
    Channel* channels[4] = {&l->red, &l->green, &l->blue, &l->alpha};
    // Unused masks are 0, which MakeChannel accepts as an empty channel.
    for (int i = 0; i < 4; ++i)
        if (!MakeChannel(masks[i], channels[i]))
            return Fault(fault, PictureFault::kUnsupported, "a colour mask with gaps (" + Hex(masks[i]) + ")");

    l->pixelsAt = Le32(data + 10);
    // This also keeps pixelsAt - headersEnd from going negative when the colour table is sized
    // below.
    if (l->pixelsAt < masksEnd)
        return Fault(fault, PictureFault::kDamaged,
                     "the pixel data starts inside the headers (at " + std::to_string(l->pixelsAt) + ")");
    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, 9 of
    // pixels and 3 of padding.
    l->stride = (static_cast<uint64_t>(l->width) * bits + 31) / 32 * 4;
    // Computed in 64 bits, so every row read in DecodeBmp is known to lie inside the file.
    const uint64_t need = l->stride * l->rows;
    const uint64_t held = size > l->pixelsAt ? size - l->pixelsAt : 0;
    if (need > held)
        return Fault(fault, PictureFault::kDamaged,
                     "the pixel data ends early (" + std::to_string(held) + " of " + std::to_string(need) + " bytes)");

    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        // A count of 0, or one above 2^bits, asks for the full table.
        const uint32_t wanted = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
        // Entries are 4 bytes between the headers and the pixels. With 8 bits, colorsUsed 0 and a
        // gap of 400 bytes, only 100 of the 256 wanted entries are read.
        const uint64_t room = (l->pixelsAt - headersEnd) / 4;
        l->tableEntries = static_cast<uint32_t>(room < wanted ? room : wanted);
        l->table = data + headersEnd;
        if (l->tableEntries == 0)
            return Fault(fault, PictureFault::kDamaged,
                         std::to_string(bits) + " bits per pixel without a colour table");
    }
    return S_OK;
}

void DecodeIndexedRow(const BmpLayout& l, const BYTE (*colours)[4], const BYTE* src, BYTE* dst)
{
    // Pixels are packed from the most significant bit. At 4 bits, x 3 is bit 12: byte 1, shift 8 -
    // 4 - 4 = 0, so the low nibble.
    const uint32_t mask = (1u << l.bits) - 1;
    for (uint32_t x = 0; x < l.width; ++x, dst += 4) {
        const uint64_t bit = static_cast<uint64_t>(x) * l.bits;
        const uint32_t index = src[bit / 8] >> (8 - l.bits - bit % 8) & mask;
        // The index is below 2^bits and at most 255, so it always falls within the 256-entry
        // colours array.
        std::memcpy(dst, colours[index], 4);
    }
}

void DecodeMaskedRow(const BmpLayout& l, const BYTE* src, BYTE* dst)
{
    // 16 or 32 bits, so 2 or 4 bytes per pixel.
    const uint32_t bytes = l.bits / 8;
    for (uint32_t x = 0; x < l.width; ++x, src += bytes, dst += 4) {
        const uint32_t v = bytes == 2 ? Le16(src) : Le32(src);
        dst[0] = l.blue.Of(v);
        dst[1] = l.green.Of(v);
        dst[2] = l.red.Of(v);
        // Without an alpha mask the pixel is opaque.
        dst[3] = l.alpha.mask ? l.alpha.Of(v) : 255;
    }
}

void DecodeRgbRow(const BmpLayout& l, const BYTE* src, BYTE* dst)
{
    // Stored as blue, green, red, the same order as the output.
    for (uint32_t x = 0; x < l.width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

}  // namespace

HRESULT DecodeBmp(const BYTE* data, size_t size, bool premultiplied, const DecodedFrameSink& sink, PictureFault* fault)
{
    BmpLayout l;
    HRESULT hr = ReadLayout(data, size, &l, fault);
    if (FAILED(hr))
        return hr;
    // Indices beyond the table the file holds give opaque black.
    BYTE colours[256][4];
    // Every entry starts as opaque black, so indices past the file's table have a value.
    for (uint32_t i = 0; i < 256; ++i) {
        colours[i][0] = colours[i][1] = colours[i][2] = 0;
        colours[i][3] = 255;
    }
    for (uint32_t i = 0; i < l.tableEntries; ++i)
        std::memcpy(colours[i], l.table + 4 * i, 3);
    TaskBlock block;
    block.p = AllocFrame(l.width, l.rows);
    if (!block.p)
        return E_OUTOFMEMORY;
    const size_t outStride = static_cast<size_t>(l.width) * 4;
    // A bottom-up file already stores rows in output order; a top-down one is flipped. With 3
    // rows, k 0 reads stored row 2.
    for (uint32_t k = 0; k < l.rows; ++k) {
        // Output row k is the k-th row from the bottom of the picture.
        const uint32_t stored = l.topDown ? l.rows - 1 - k : k;
        // The product is 64-bit and stays within the need already checked against the file.
        const BYTE* src = data + l.pixelsAt + stored * l.stride;
        BYTE* dst = block.p + k * outStride;
        if (l.bits <= 8)
            DecodeIndexedRow(l, colours, src, dst);
        else if (l.bits == 24)
            DecodeRgbRow(l, src, dst);
        else
            DecodeMaskedRow(l, src, dst);
    }
    // A picture whose alpha is 0 everywhere is made opaque. Only one with some non-zero alpha is
    // premultiplied on request.
    if (l.alpha.mask) {
        const size_t count = static_cast<size_t>(l.width) * l.rows;
        bool anyAlpha = false;
        // Stops at the first non-zero alpha value.
        for (size_t i = 0; i < count && !anyAlpha; ++i)
            anyAlpha = block.p[i * 4 + 3] != 0;
        if (!anyAlpha) {
            for (size_t i = 0; i < count; ++i)
                block.p[i * 4 + 3] = 255;
        } else if (premultiplied) {
            Premultiply(block.p, l.width, l.rows);
        }
    }
    // The sink is handed the frame with its width and row count.
    return sink(block.release(), l.width, l.rows, 0);
}

}  // namespace picfount
