// Row routines of the frame conversion.
#include "imaging/frame_rows.h"

#include <cstddef>
#include <cstring>

namespace {

// The byte diagrams below hold on a little-endian machine, where byte 0 of a loaded word is its
// lowest 8 bits.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}
inline void Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Each block of 8 bytes is read whole before it is written, so source and
// target may be the same buffer.
template <class Block, class Group>
void ByteKernel(const uint8_t* src, uint8_t* dst, int n, Block block, Group group)
{
    // Whole 8-byte blocks first, then 4-byte groups; a remainder of 1 to 3 bytes is neither read
    // nor written, so n = 14 transforms 12 bytes.
    int i = 0;
    for (; i + 8 <= n; i += 8)
        Store64(dst + i, block(Load64(src + i)));
    for (; i + 4 <= n; i += 4)
        Store32(dst + i, group(Load32(src + i)));
}

inline uint32_t Rotr32(uint32_t v, int r)
{
    // Called only with r = 16; r must stay within 1 to 31, since a shift by 32 is undefined.
    return (v >> r) | (v << (32 - r));
}

uint32_t SwapLumaChroma32(uint32_t v)
{
    // Exchanges bytes 0 and 1 and bytes 2 and 3: [b0 b1 b2 b3] becomes [b1 b0 b3 b2].
    return ((v >> 8) & 0x00FF00FFu) | ((v << 8) & 0xFF00FF00u);
}
uint64_t SwapLumaChroma64(uint64_t v)
{
    // The same exchange in each of the four byte pairs.
    return ((v >> 8) & 0x00FF00FF00FF00FFull) | ((v << 8) & 0xFF00FF00FF00FF00ull);
}
// [b0 b1 b2 b3] -> [b0 b3 b2 b1]: bytes 0 and 2 stay, 1 and 3 exchange.
uint32_t SwapChroma32(uint32_t v)
{
    // Rotating the masked odd bytes by 16 moves byte 1 to 3 and byte 3 to 1 in one step.
    return (v & 0x00FF00FFu) | Rotr32(v & 0xFF00FF00u, 16);
}
uint64_t SwapChroma64(uint64_t v)
{
    // Two masked shifts stand in for the rotation so that odd bytes stay within their own 32-bit
    // half.
    return (v & 0x00FF00FF00FF00FFull) | ((v >> 16) & 0x0000FF000000FF00ull) | ((v << 16) & 0xFF000000FF000000ull);
}
// [b0 b1 b2 b3] -> [b3 b0 b1 b2]: each 32-bit group rotated left by 8.
uint32_t RotateUyvy32(uint32_t v)
{
    return (v << 8) | (v >> 24);
}
uint64_t RotateUyvy64(uint64_t v)
{
    // The masks keep each half's rotated bytes from spilling into the other half.
    return ((v << 8) & 0xFFFFFF00FFFFFF00ull) | ((v >> 24) & 0x000000FF000000FFull);
}
// [b0 b1 b2 b3] -> [b1 b2 b3 b0]: each 32-bit group rotated right by 8.
uint32_t RotateYvyu32(uint32_t v)
{
    return (v >> 8) | (v << 24);
}
uint64_t RotateYvyu64(uint64_t v)
{
    return ((v >> 8) & 0x00FFFFFF00FFFFFFull) | ((v << 24) & 0xFF000000FF000000ull);
}

template <class Kernel>
void Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep, int dstStep,
          Kernel kernel)
{
    // n counts bytes, not pixels; rows are reached by step, so padding between rows is never
    // touched. A height of 0 or less does nothing.
    const int n = size->width * bytesPerPixel;
    for (int y = 0; y < size->height; ++y)
        kernel(src + static_cast<ptrdiff_t>(y) * srcStep, dst + static_cast<ptrdiff_t>(y) * dstStep, n);
}

inline uint16_t Pack565(unsigned b, unsigned g, unsigned r)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue: r = 255, g = 128, b = 0 gives 31 << 11
    // | 32 << 5 = 0xFC00.
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
inline uint16_t Pack555(unsigned b, unsigned g, unsigned r)
{
    // Five bits each, red at bit 10 and the top bit zero: r = 255 alone gives 0x7C00.
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

template <int SrcBytes, uint16_t (*Pack)(unsigned, unsigned, unsigned)>
void ToRGB16Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    for (int y = 0; y < size->height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStep;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStep;
        // Bytes 0, 1 and 2 of each source pixel are taken as blue, green and red; a 4-byte pixel's
        // fourth byte is skipped. Each 16-bit value is stored in machine byte order.
        for (int x = 0; x < size->width; ++x, s += SrcBytes)
            Store16(d + 2 * static_cast<ptrdiff_t>(x), Pack(s[0], s[1], s[2]));
    }
}

}  // namespace

void SwapLumaChromaBytes(const uint8_t* src, uint8_t* dst, int n)
{
    // The 64-bit and 32-bit forms apply one byte pattern, so blocks and tail groups are
    // transformed alike.
    ByteKernel(src, dst, n, SwapLumaChroma64, SwapLumaChroma32);
}
void SwapChromaBytes(const uint8_t* src, uint8_t* dst, int n)
{
    ByteKernel(src, dst, n, SwapChroma64, SwapChroma32);
}
void RotateToUYVY(const uint8_t* src, uint8_t* dst, int n)
{
    ByteKernel(src, dst, n, RotateUyvy64, RotateUyvy32);
}
void RotateToYVYU(const uint8_t* src, uint8_t* dst, int n)
{
    ByteKernel(src, dst, n, RotateYvyu64, RotateYvyu32);
}

void SwapLumaChromaRows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                        int dstStep)
{
    Rows(src, dst, size, bytesPerPixel, srcStep, dstStep, SwapLumaChromaBytes);
}
void SwapChromaRows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep, int dstStep)
{
    Rows(src, dst, size, bytesPerPixel, srcStep, dstStep, SwapChromaBytes);
}
void RotateToUYVYRows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                      int dstStep)
{
    Rows(src, dst, size, bytesPerPixel, srcStep, dstStep, RotateToUYVY);
}
void RotateToYVYURows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                      int dstStep)
{
    Rows(src, dst, size, bytesPerPixel, srcStep, dstStep, RotateToYVYU);
}
void SwapLumaChromaRowsInPlace(uint8_t* buf, const PixSize* size, int bytesPerPixel, int step)
{
    // Source and target are the same rows, which ByteKernel's read-before-write allows.
    Rows(buf, buf, size, bytesPerPixel, step, step, SwapLumaChromaBytes);
}
void SwapChromaRowsInPlace(uint8_t* buf, const PixSize* size, int bytesPerPixel, int step)
{
    Rows(buf, buf, size, bytesPerPixel, step, step, SwapChromaBytes);
}

void ConvertRGB24ToRGB32Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    // Rows gets 1 byte per pixel here, so the kernel's n is the width in pixels.
    Rows(src, dst, size, 1, srcStep, dstStep, [](const uint8_t* s, uint8_t* d, int w) {
        if (w <= 0)
            return;
        // A whole-word read at each pixel (its fourth byte is the next
        // pixel's); the last pixel is read byte by byte, so that nothing
        // after the row's 3 x width bytes is touched.
        int x = 0;
        // Example w = 1: this loop is skipped and the only pixel takes the byte path below.
        for (; x < w - 1; ++x)
            Store32(d + 4 * static_cast<ptrdiff_t>(x), Load32(s + 3 * static_cast<ptrdiff_t>(x)) | 0xFF000000u);
        const uint8_t* p = s + 3 * static_cast<ptrdiff_t>(x);
        // Alpha is forced to 0xFF in the top byte, byte 3 in memory.
        Store32(d + 4 * static_cast<ptrdiff_t>(x), static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                                       static_cast<uint32_t>(p[2]) << 16 | 0xFF000000u);
    });
}

void ConvertRGB32ToRGB24Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    Rows(src, dst, size, 1, srcStep, dstStep, [](const uint8_t* s, uint8_t* d, int w) {
        if (w <= 0)
            return;
        // A whole-word store at each pixel (its fourth byte is overwritten by
        // the next pixel); the last pixel is stored byte by byte.
        int x = 0;
        // Each word carries the source pixel's alpha into byte 3, which the next pixel's store
        // overwrites.
        for (; x < w - 1; ++x)
            Store32(d + 3 * static_cast<ptrdiff_t>(x), Load32(s + 4 * static_cast<ptrdiff_t>(x)));
        uint8_t* q = d + 3 * static_cast<ptrdiff_t>(x);
        const uint8_t* p = s + 4 * static_cast<ptrdiff_t>(x);
        // Alpha is dropped; only the last pixel's blue, green and red are written.
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
    });
}

void ConvertRGB24ToRGB565Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    // The 24-bit source steps 3 bytes per pixel; the 32-bit forms below step 4 and ignore the
    // fourth.
    ToRGB16Rows<3, Pack565>(src, dst, size, srcStep, dstStep);
}
void ConvertRGB32ToRGB565Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    ToRGB16Rows<4, Pack565>(src, dst, size, srcStep, dstStep);
}
void ConvertRGB24ToRGB555Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    ToRGB16Rows<3, Pack555>(src, dst, size, srcStep, dstStep);
}
void ConvertRGB32ToRGB555Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep)
{
    ToRGB16Rows<4, Pack555>(src, dst, size, srcStep, dstStep);
}
