// Reference models of the pixel core's memory operations, written from their
// definitions: plain loops, byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vgtest::ref {

inline void copyImage(const uint8_t* s, int srcStep, uint8_t* d, int dstStep, int rowBytes, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x)
            d[static_cast<ptrdiff_t>(y) * dstStep + x] = s[static_cast<ptrdiff_t>(y) * srcStep + x];
}

inline void setImage(uint8_t value, uint8_t* d, int step, int rowBytes, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x)
            d[static_cast<ptrdiff_t>(y) * step + x] = value;
}

// Byte 4k of each row, k < width.
inline void setChannel(uint8_t value, uint8_t* d, int step, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d[static_cast<ptrdiff_t>(y) * step + 4 * x] = value;
}

// Destination pixel (x', y') from source pixel (x, y): axis 0 flips rows,
// axis 1 flips columns, axis 2 both. Pixels of `bpp` bytes move whole.
inline void mirror(const uint8_t* s, int srcStep, uint8_t* d, int dstStep, int width, int height, int bpp, int axis)
{
    for (int y = 0; y < height; ++y) {
        const int ty = axis == 1 ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const int tx = axis == 0 ? x : width - 1 - x;
            for (int b = 0; b < bpp; ++b)
                d[static_cast<ptrdiff_t>(ty) * dstStep + tx * bpp + b] =
                    s[static_cast<ptrdiff_t>(y) * srcStep + x * bpp + b];
        }
    }
}

}  // namespace vgtest::ref
