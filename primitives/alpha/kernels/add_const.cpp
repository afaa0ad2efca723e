// Add a constant with a power-of-two scale factor, in place: the five row
// kernels and the PixAddConst8uC1 entry point of one variant.
#include "pix/pix_kernel.h"

#include <cstddef>

#include "core/core_variants.h"
#include "alpha/alpha_variants.h"

namespace PIX_KNS {
namespace {

// The per-byte formulas; t = x + v.
inline uint8_t AddSatByte(unsigned x, unsigned v)
{
    const unsigned t = x + v;
    return static_cast<uint8_t>(t > 255 ? 255 : t);
}
// (t + 2^(s-1) - 1 + bit s of t) >> s: rounding to nearest, ties to even.
inline uint8_t AddShrByte(unsigned x, unsigned v, int s)
{
    const unsigned t = x + v;
    return static_cast<uint8_t>((t + ((1u << s) >> 1) - 1 + ((t >> s) & 1)) >> s);
}
inline uint8_t AddHalfByte(unsigned x, unsigned v)
{
    const unsigned t = x + v;
    return static_cast<uint8_t>((t + ((t >> 1) & 1)) >> 1);
}
inline uint8_t AddShlByte(unsigned x, unsigned v, int s)
{
    const unsigned t = (x + v) << s;
    return static_cast<uint8_t>(t > 255 ? 255 : t);
}
inline uint8_t NonzeroByte(unsigned x)
{
    return x != 0 ? 255 : 0;
}

#if PIX_LEVEL == 0

template <class F>
inline void Bytes(uint8_t* row, int length, F f)
{
    for (int i = 0; i < length; ++i)
        row[i] = f(row[i]);
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

void PIX_VFN(AddConstRow8uC1)(uint8_t v, uint8_t* row, int n)
{
    Bytes(row, n, [v](unsigned x) { return AddSatByte(x, v); });
}
void PIX_VFN(AddConstHalfRow8uC1)(uint8_t v, uint8_t* row, int n)
{
    Bytes(row, n, [v](unsigned x) { return AddHalfByte(x, v); });
}
void PIX_VFN(AddConstShrRow8uC1)(uint8_t v, uint8_t* row, int n, int s)
{
    Bytes(row, n, [v, s](unsigned x) { return AddShrByte(x, v, s); });
}
void PIX_VFN(AddConstShlRow8uC1)(uint8_t v, uint8_t* row, int n, int s)
{
    Bytes(row, n, [v, s](unsigned x) { return AddShlByte(x, v, s); });
}
void PIX_VFN(NonzeroToMaxRow8uC1)(uint8_t* row, int n)
{
    Bytes(row, n, [](unsigned x) { return NonzeroByte(x); });
}

#else

// From `length` >= kL on: single bytes up to 16-byte alignment, then blocks
// of kVecs vectors with aligned loads and stores. Returns the bytes done.
template <int kL, int kVecs, class Scalar, class Vec>
inline int AlignedBlocks(uint8_t* row, int length, Scalar scalar, Vec vec)
{
    int i = 0;
    if (length < kL)
        return 0;
    for (const int head = HeadToAlign16(row); i < head; ++i)
        row[i] = scalar(row[i]);
    for (; length - i >= 16 * kVecs; i += 16 * kVecs)
        for (int k = 0; k < kVecs; ++k)
            Store16<true>(row + i + 16 * k, vec(Load16<true>(row + i + 16 * k)));
    return i;
}

// The bytes from i on, one at a time (the ragged tail).
template <class Scalar>
inline void Tail(uint8_t* row, int i, int length, Scalar scalar)
{
    ScalarTail(i, length, [&](int k) { row[k] = scalar(row[k]); });
}

// (x + v + r + bit s of the sum) >> s in 16-bit lanes, narrowed with
// unsigned saturation.
inline __m128i ShrVec(__m128i x, __m128i v16, __m128i r16, __m128i cnt, __m128i one)
{
    const __m128i z = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(x, z), v16);
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(x, z), v16);
    lo = _mm_add_epi16(_mm_add_epi16(lo, r16), _mm_and_si128(_mm_srl_epi16(lo, cnt), one));
    hi = _mm_add_epi16(_mm_add_epi16(hi, r16), _mm_and_si128(_mm_srl_epi16(hi, cnt), one));
    return _mm_packus_epi16(_mm_srl_epi16(lo, cnt), _mm_srl_epi16(hi, cnt));
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

void PIX_VFN(AddConstRow8uC1)(uint8_t v, uint8_t* row, int n)
{
    const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
    auto scalar = [v](unsigned x) { return AddSatByte(x, v); };
    auto vec = [vv](__m128i x) { return _mm_adds_epu8(x, vv); };
    int i = AlignedBlocks<47, 2>(row, n, scalar, vec);
    // Then single 16-byte blocks, once the next alignment leaves one whole.
    const int head = HeadToAlign16(row + i);
    if (n - i >= head + 16) {
        for (const int end = i + head; i < end; ++i)
            row[i] = scalar(row[i]);
        for (; n - i >= 16; i += 16)
            Store16<true>(row + i, vec(Load16<true>(row + i)));
    }
    Tail(row, i, n, scalar);
}
void PIX_VFN(AddConstHalfRow8uC1)(uint8_t v, uint8_t* row, int n)
{
    const __m128i v16 = _mm_set1_epi16(v), r16 = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i cnt = _mm_cvtsi32_si128(1);
    auto scalar = [v](unsigned x) { return AddHalfByte(x, v); };
    Tail(row, AlignedBlocks<31, 1>(row, n, scalar, [&](__m128i x) { return ShrVec(x, v16, r16, cnt, one); }), n,
         scalar);
}
void PIX_VFN(AddConstShrRow8uC1)(uint8_t v, uint8_t* row, int n, int s)
{
    const __m128i v16 = _mm_set1_epi16(v), one = _mm_set1_epi16(1);
    const __m128i r16 = _mm_set1_epi16(static_cast<short>((1 << (s - 1)) - 1));
    const __m128i cnt = _mm_cvtsi32_si128(s);
    auto scalar = [v, s](unsigned x) { return AddShrByte(x, v, s); };
    Tail(row, AlignedBlocks<31, 1>(row, n, scalar, [&](__m128i x) { return ShrVec(x, v16, r16, cnt, one); }), n,
         scalar);
}
// Saturating before the shift gives the same bytes: 255 << 7 fits in 15 bits.
void PIX_VFN(AddConstShlRow8uC1)(uint8_t v, uint8_t* row, int n, int s)
{
    const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
    const __m128i cnt = _mm_cvtsi32_si128(s);
    auto scalar = [v, s](unsigned x) { return AddShlByte(x, v, s); };
    auto vec = [&](__m128i x) {
        const __m128i z = _mm_setzero_si128();
        x = _mm_adds_epu8(x, vv);
        return _mm_packus_epi16(_mm_sll_epi16(_mm_unpacklo_epi8(x, z), cnt),
                                _mm_sll_epi16(_mm_unpackhi_epi8(x, z), cnt));
    };
    Tail(row, AlignedBlocks<47, 2>(row, n, scalar, vec), n, scalar);
}
void PIX_VFN(NonzeroToMaxRow8uC1)(uint8_t* row, int n)
{
    auto scalar = [](unsigned x) { return NonzeroByte(x); };
    auto vec = [](__m128i x) { return _mm_xor_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()), _mm_set1_epi32(-1)); };
    Tail(row, AlignedBlocks<79, 4>(row, n, scalar, vec), n, scalar);
}

#endif

namespace PIX_KNS {
namespace {
// The kernels each variant calls: variant 1 shares variant 2's saturating
// add; variants 3 and 4 run variant 5's saturating add, left shift and
// non-zero kernels.
constexpr bool kRunsLevel5 = kLevel == 3 || kLevel == 4;
constexpr AddConstRow8uC1Fn* kAddRow = kLevel == 1   ? AddConstRow8uC1_v2
                                       : kRunsLevel5 ? AddConstRow8uC1_v5
                                                     : PIX_VFN(AddConstRow8uC1);
constexpr AddConstShlRow8uC1Fn* kShlRow = kRunsLevel5 ? AddConstShlRow8uC1_v5 : PIX_VFN(AddConstShlRow8uC1);
constexpr NonzeroToMaxRow8uC1Fn* kNonzeroRow = kRunsLevel5 ? NonzeroToMaxRow8uC1_v5 : PIX_VFN(NonzeroToMaxRow8uC1);
}  // namespace
}  // namespace PIX_KNS

PixStatus PIX_VFN(PixAddConst8uC1)(uint8_t* pSrcDst, int step, PixSize size, uint32_t value, int scaleFactor)
{
    if (pSrcDst == nullptr)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    const uint8_t v = static_cast<uint8_t>(value);
    const int s = scaleFactor;
    if (s == 0 && v == 0)
        return PixStsOk;
    // Value-independent results are plain fills.
    if (s >= 10)
        return PIX_VFN(PixSet8uC1)(0, pSrcDst, step, size);
    if (s <= -8 && v != 0)
        return PIX_VFN(PixSet8uC1)(255, pSrcDst, step, size);
    for (ptrdiff_t y = 0; y < size.height; ++y) {
        uint8_t* row = RowOf(pSrcDst, step, y);
        if (s == 0)
            kAddRow(v, row, size.width);
        else if (s == 1)
            PIX_VFN(AddConstHalfRow8uC1)(v, row, size.width);
        else if (s > 1)
            PIX_VFN(AddConstShrRow8uC1)(v, row, size.width, s);
        else if (s >= -7)
            kShlRow(v, row, size.width, -s);
        else
            kNonzeroRow(row, size.width);
    }
    return PixStsOk;
}
