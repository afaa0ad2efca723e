// Multiplications of 4-byte pixels by an alpha: the constant-alpha scale, the
// premultiply rows and the PixAlphaScale8uC4 / PixAlphaPremul8uC4 entry points
// of one variant.
#include "pix/pix_kernel.h"

#include <cstddef>

#include "alpha_math.h"
#include "alpha/alpha_variants.h"
#include "alpha_wide.h"

namespace PIX_KNS {
namespace {
using namespace alpha;
#if PIX_LEVEL >= 1
// Row options for the premultiply kernels: one source, no merge with the target, no streaming
// stores and no prefetch.
constexpr PixelRowOpts kOpts{.readsB = false, .mergeDst = false, .stream = false, .prefetch = false};
constexpr ByteRowOpts kScaleOpts{.reads = 1u, .stream = false, .prefetch = false};
#endif
}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

#if PIX_LEVEL == 0

// Scales every byte, alpha bytes included; count is in bytes, so a pixel row passes four times its
// width.
void PIX_VFN(AlphaScaleRow8uC4)(const uint8_t* s, uint8_t* d, uint8_t alpha, int count)
{
    for (int i = 0; i < count; ++i)
        d[i] = static_cast<uint8_t>(Mul(s[i], alpha));
}
// Each pixel's alpha is read before its colour bytes are written, so s and d may be the same row,
// as PixAlphaPremul8uC4 passes them.
void PIX_VFN(PremultiplyRow8uAC4)(const uint8_t* s, uint8_t* d, int width)
{
    for (ptrdiff_t i = 0; i < width; ++i) {
        const uint8_t a = s[4 * i + 3];
        for (int c = 0; c < 3; ++c)
            d[4 * i + c] = static_cast<uint8_t>(Mul(s[4 * i + c], a));
        d[4 * i + 3] = a;
    }
}
// Colour bytes are scaled by the given alpha, and the alpha byte is replaced by it rather than
// scaled.
void PIX_VFN(PremultiplyConstRow8uC4)(const uint8_t* s, uint8_t* d, uint8_t alpha, int width)
{
    for (ptrdiff_t i = 0; i < width; ++i) {
        for (int c = 0; c < 3; ++c)
            d[4 * i + c] = static_cast<uint8_t>(Mul(s[4 * i + c], alpha));
        d[4 * i + 3] = alpha;
    }
}

#else

void PIX_VFN(AlphaScaleRow8uC4)(const uint8_t* s, uint8_t* d, uint8_t alpha, int count)
{
    const uint8_t* src[4] = {s, nullptr, nullptr, nullptr};
    // Only the first source is set, and the alpha goes in the second constant slot, which the
    // lambda takes as its multiplier.
    const unsigned c[4] = {0, alpha, 0, 0};
    ByteRow<kScaleOpts>(src, c, d, count, [](auto x, auto a, auto, auto) { return Mul(x, a); });
}
void PIX_VFN(PremultiplyRow8uAC4)(const uint8_t* s, uint8_t* d, int width)
{
    PixelRow<kOpts>(s, nullptr, d, width, [](__m128i x, __m128i) { return MulM(x, MultA3(Alpha4(x))); });
}
void PIX_VFN(PremultiplyConstRow8uC4)(const uint8_t* s, uint8_t* d, uint8_t alpha, int width)
{
    // The colour mask keeps the alpha out of m, and a sets byte 3 of each 32-bit pixel to alpha.
    const __m128i m = _mm_and_si128(_mm_set1_epi8(static_cast<char>(alpha)), ColourMask());
    const __m128i a = _mm_set1_epi32(static_cast<int>(uint32_t{alpha} << 24));
    PixelRow<kOpts>(s, nullptr, d, width, [m, a](__m128i x, __m128i) { return _mm_or_si128(Mul(x, m), a); });
}

#endif

PixStatus PIX_VFN(PixAlphaScale8uC4)(uint8_t* pSrcDst, int step, PixSize size, uint32_t alpha)
{
    if (pSrcDst == nullptr)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    // Only the low byte of alpha is used, so 300 scales as 44.
    const uint8_t a = static_cast<uint8_t>(alpha);
    // The row kernel counts bytes in an int: rows longer than that go in parts.
    constexpr int kMaxPixels = 1 << 28;
    for (ptrdiff_t y = 0; y < size.height; ++y) {
        uint8_t* row = RowOf(pSrcDst, step, y);
        for (int x = 0; x < size.width; x += kMaxPixels) {
            // With a width of 300,000,000, the first part is 268,435,456 pixels and the second is
            // 31,564,544.
            const int n = size.width - x < kMaxPixels ? size.width - x : kMaxPixels;
            uint8_t* p = row + 4 * static_cast<ptrdiff_t>(x);
            PIX_VFN(AlphaScaleRow8uC4)(p, p, a, 4 * n);
        }
    }
    return PixStsOk;
}

PixStatus PIX_VFN(PixAlphaPremul8uC4)(uint8_t* pSrcDst, int step, PixSize size)
{
    if (pSrcDst == nullptr)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    PremultiplyRow8uAC4Fn* rowFn = PIX_VFN(PremultiplyRow8uAC4);
    // Only variant 5 may switch to the 256-bit row, which alpha_wide.h states writes the same
    // bytes.
    if constexpr (kLevel == 5) {
        if (PixWideKernels.load(std::memory_order_relaxed) != 0)
            rowFn = pixwide::PremultiplyRow8uAC4;
    }
    for (ptrdiff_t y = 0; y < size.height; ++y) {
        uint8_t* row = RowOf(pSrcDst, step, y);
        rowFn(row, row, size.width);
    }
    return PixStsOk;
}
