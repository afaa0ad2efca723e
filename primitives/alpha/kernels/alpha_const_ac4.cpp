// Constant-alpha compositing of RGBA rows: the three colour bytes of every
// destination pixel are written, its alpha byte is kept.
#include "pix/pix_kernel.h"

#include <cstddef>

#include "alpha_math.h"
#include "alpha/alpha_variants.h"

namespace PIX_KNS {
namespace {
using namespace alpha;

// Wraps a colour formula template in a generic lambda. The same formula then runs on unsigned
// scalars at level 0 and on __m128i vectors above it, with T deduced from the arguments at each
// call.
#define PIX_FORMULA(F) [](auto A, auto aA, auto B, auto aB) { return F(A, aA, B, aB); }

#if PIX_LEVEL == 0

// Walks every pixel and writes only bytes 0 to 2, so byte 3 of each destination pixel keeps its
// old alpha. aA and aB are the same for the whole row.
template <class F>
void ConstRowAC4(const uint8_t* a, unsigned aA, const uint8_t* b, unsigned aB, bool readsB, uint8_t* d, int width, F f)
{
    for (ptrdiff_t i = 0; i < width; ++i)
        for (int c = 0; c < 3; ++c) {
            // Without readsB, b is never dereferenced and B is 0. The In and Out formulas leave
            // their B parameter unnamed and never use it.
            const unsigned A = a[4 * i + c], B = readsB ? b[4 * i + c] : 0u;
            // The cast loses nothing: Mul of two bytes is at most 255, and AddSat caps sums at
            // 255.
            d[4 * i + c] = static_cast<uint8_t>(f(A, aA, B, aB));
        }
}

// Only pm == 1 selects the premultiplied formula; every other value, 2 included, gets the straight
// one.
#define PIX_CONST_ROW(Op, kReadsB)                                                                                     \
    void PIX_VFN(AlphaCompConstRow##Op##8uAC4)(const uint8_t* a, uint8_t aA, const uint8_t* b, uint8_t aB, uint8_t* d, \
                                               int width, int pm)                                                      \
    {                                                                                                                  \
        if (pm == 1)                                                                                                   \
            ConstRowAC4(a, aA, b, aB, kReadsB, d, width, PIX_FORMULA(Op##P));                                          \
        else                                                                                                           \
            ConstRowAC4(a, aA, b, aB, kReadsB, d, width, PIX_FORMULA(Op##S));                                          \
    }

#else

// Runs PixelRow with mergeDst, so each block's result keeps only its colour bytes and takes the
// alpha bytes from the old destination. The formula's alpha-byte output is therefore computed and
// then dropped.
template <bool kReadsB, class F>
void ConstRowAC4(const uint8_t* a, uint8_t aA, const uint8_t* b, uint8_t aB, uint8_t* d, int width, F f)
{
    // mergeDst makes PixelRow load d before storing. When kReadsB is false, PixelRow leaves B as a
    // zero vector.
    constexpr PixelRowOpts kOpts{.readsB = kReadsB, .mergeDst = true, .stream = false, .prefetch = false};
    // The constant alpha goes into all 16 bytes, so the byte-wise vector Mul multiplies each
    // colour byte by the same alpha.
    const __m128i vA = _mm_set1_epi8(static_cast<char>(aA));
    const __m128i vB = _mm_set1_epi8(static_cast<char>(aB));
    PixelRow<kOpts>(a, b, d, width, [=](__m128i A, __m128i B) { return f(A, vA, B, vB); });
}

#define PIX_CONST_ROW(Op, kReadsB)                                                                                     \
    void PIX_VFN(AlphaCompConstRow##Op##8uAC4)(const uint8_t* a, uint8_t aA, const uint8_t* b, uint8_t aB, uint8_t* d, \
                                               int width, int pm)                                                      \
    {                                                                                                                  \
        if (pm == 1)                                                                                                   \
            ConstRowAC4<kReadsB>(a, aA, b, aB, d, width, PIX_FORMULA(Op##P));                                          \
        else                                                                                                           \
            ConstRowAC4<kReadsB>(a, aA, b, aB, d, width, PIX_FORMULA(Op##S));                                          \
    }

#endif

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;
// Over, Atop, Xor and Plus use B's colour and read b. In and Out never read b at either level.
PIX_CONST_ROW(Over, true)
PIX_CONST_ROW(In, false)
PIX_CONST_ROW(Out, false)
PIX_CONST_ROW(Atop, true)
PIX_CONST_ROW(Xor, true)
PIX_CONST_ROW(Plus, true)
#undef PIX_CONST_ROW
#undef PIX_FORMULA
