// Alpha of 32-bit pixels: the alpha plane (eight pixels a step, the rest one
// by one) and the division of premultiplied colours by their alpha (four
// pixels a step).
#include "imaging/alpha_plane.h"

void ExtractAlphaPlane(BYTE* dst, const BYTE* src, uint32_t count)
{
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const BYTE* s = src + static_cast<size_t>(i) * 4;
        BYTE* d = dst + i;
        d[0] = s[3];
        d[1] = s[7];
        d[2] = s[11];
        d[3] = s[15];
        d[4] = s[19];
        d[5] = s[23];
        d[6] = s[27];
        d[7] = s[31];
    }
    for (; i < count; ++i)
        dst[i] = src[static_cast<size_t>(i) * 4 + 3];
}

namespace {

// The factor is limited to kLimit (65280 leaves it unlimited).
template <uint32_t kLimit>
inline void UnpremultiplyPixel(BYTE* d, const BYTE* s)
{
    const uint32_t a = s[3];
    uint32_t f = a ? (65280 + a / 2) / a : 0;
    f = f > kLimit ? kLimit : f;
    for (int c = 0; c < 3; ++c) {
        const uint32_t v = (s[c] * f) >> 8;
        d[c] = static_cast<BYTE>(v > 255 ? 255 : v);
    }
    d[3] = static_cast<BYTE>(a);
}

template <uint32_t kLimit>
void UnpremultiplyPixels(BYTE* dst, const BYTE* src, uint32_t count)
{
    uint32_t i = 0;
    for (; count - i >= 4; i += 4)
        for (uint32_t k = 0; k < 4; ++k)
            UnpremultiplyPixel<kLimit>(dst + static_cast<size_t>(i + k) * 4, src + static_cast<size_t>(i + k) * 4);
    for (; i < count; ++i)
        UnpremultiplyPixel<kLimit>(dst + static_cast<size_t>(i) * 4, src + static_cast<size_t>(i) * 4);
}

}  // namespace

void UnpremultiplyAlpha(BYTE* dst, const BYTE* src, uint32_t count)
{
    UnpremultiplyPixels<32767>(dst, src, count);
}

void UnpremultiplyAlphaFull(BYTE* dst, const BYTE* src, uint32_t count)
{
    UnpremultiplyPixels<65280>(dst, src, count);
}
