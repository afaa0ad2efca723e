// Integer derivative passes of one SIMD level: the 3x3 Prewitt and Sobel
// passes of 8u and 16s images (to the source type), the 3x3 Scharr, Sobel
// and second-derivative passes of 8u and 8s images to 16s, and the 5x5
// row-first derivative passes to 16s.
//
// Each formula is written once and runs on vectors (eight 16-bit or four
// 32-bit lanes) and on single samples in the same modular arithmetic, so the
// tails give what the vectors give. Every pass reads exactly the samples its
// results use and writes exactly n entries or samples.
#include "pix/pix_kernel.h"

#include "filter_level.h"

#include <utility>

namespace PIX_KNS {
namespace {

// Eight 16-bit lanes (wrapping) and four 32-bit lanes (wrapping).
struct I16 {
    __m128i v;
};
struct I32 {
    __m128i v;
};
inline I16 operator+(I16 a, I16 b)
{
    return {_mm_add_epi16(a.v, b.v)};
}
inline I16 operator-(I16 a, I16 b)
{
    return {_mm_sub_epi16(a.v, b.v)};
}
inline I16 operator*(int k, I16 a)
{
    return {_mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(k)), a.v)};
}
inline I32 operator+(I32 a, I32 b)
{
    return {_mm_add_epi32(a.v, b.v)};
}
inline I32 operator-(I32 a, I32 b)
{
    return {_mm_sub_epi32(a.v, b.v)};
}
inline I32 operator*(int k, I32 a)  // the masks weight 32-bit lanes by 2 only
{
    return k == 2 ? I32{_mm_add_epi32(a.v, a.v)} : I32{_mm_setzero_si128()};
}

// a - b limited to -32768..32767 (16-bit entries only reach it when
// malformed); a - b of unsigned entries stopping at 0; v limited to 255.
inline int SubSat(int a, int b)
{
    return SatS16(a - b);
}
inline I16 SubSat(I16 a, I16 b)
{
    return {_mm_subs_epi16(a.v, b.v)};
}
inline int SubSatU(int a, int b)
{
    return a > b ? a - b : 0;
}
inline I16 SubSatU(I16 a, I16 b)
{
    return {_mm_subs_epu16(a.v, b.v)};
}
inline int Min255(int v)
{
    return v < 255 ? v : 255;
}
inline I16 Min255(I16 a)
{
    return {_mm_subs_epu16(a.v, _mm_subs_epu16(a.v, _mm_set1_epi16(255)))};
}

// What a lane holds and where it comes from: a loader per input kind.
struct InU8 {  // bytes, zero-extended to 16 bits
    static constexpr int kWide = 8;
    static int One(const void* p, int j) { return static_cast<const uint8_t*>(p)[j]; }
    static I16 Vec(const void* p, int j)
    {
        return {_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const uint8_t*>(p) + j)),
                                  _mm_setzero_si128())};
    }
};
struct InS8 {  // signed bytes, sign-extended to 16 bits
    static constexpr int kWide = 8;
    static int One(const void* p, int j) { return static_cast<const int8_t*>(p)[j]; }
    static I16 Vec(const void* p, int j)
    {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const int8_t*>(p) + j));
        return {_mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8)};
    }
};
struct InE16 {  // signed 16-bit entries
    static constexpr int kWide = 8;
    static int One(const void* p, int j) { return static_cast<const int16_t*>(p)[j]; }
    static I16 Vec(const void* p, int j)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const int16_t*>(p) + j))};
    }
};
struct InU16 {  // unsigned 16-bit entries
    static constexpr int kWide = 8;
    static int One(const void* p, int j) { return static_cast<const uint16_t*>(p)[j]; }
    static I16 Vec(const void* p, int j) { return InE16::Vec(p, j); }
};
struct InS16 {  // 16s samples, sign-extended to 32 bits
    static constexpr int kWide = 4;
    static uint32_t One(const void* p, int j) { return static_cast<uint32_t>(static_cast<const int16_t*>(p)[j]); }
    static I32 Vec(const void* p, int j)
    {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const int16_t*>(p) + j));
        return {_mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16)};
    }
};
struct InE32 {  // 32-bit entries
    static constexpr int kWide = 4;
    static uint32_t One(const void* p, int j) { return static_cast<const uint32_t*>(p)[j]; }
    static I32 Vec(const void* p, int j)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const uint32_t*>(p) + j))};
    }
};

// Stores per output kind; AC4 outputs keep every fourth sample.
struct OutE16 {  // 16-bit entries or samples, wrapped
    static void One(void* d, int j, int v)
    {
        static_cast<int16_t*>(d)[j] = static_cast<int16_t>(static_cast<uint16_t>(v));
    }
    template <bool>
    static void Vec(void* d, int j, I16 v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<int16_t*>(d) + j), v.v);
    }
};
struct OutE32 {
    static void One(void* d, int j, uint32_t v) { static_cast<uint32_t*>(d)[j] = v; }
    template <bool>
    static void Vec(void* d, int j, I32 v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<uint32_t*>(d) + j), v.v);
    }
};
struct Out8u {  // the 16-bit lane read as signed, limited to 0..255
    static void One(void* d, int j, int v)
    {
        static_cast<uint8_t*>(d)[j] = SatU8(static_cast<int16_t>(static_cast<uint16_t>(v)));
    }
    template <bool AC4>
    static void Vec(void* d, int j, I16 v)
    {
        auto* p = reinterpret_cast<__m128i*>(static_cast<uint8_t*>(d) + j);
        __m128i b = _mm_packus_epi16(v.v, v.v);
        if (AC4) {
            const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
            b = _mm_or_si128(_mm_and_si128(keep, _mm_loadl_epi64(p)), _mm_andnot_si128(keep, b));
        }
        _mm_storel_epi64(p, b);
    }
};
struct Out16s {  // the 32-bit lane read as signed, limited to 16 bits
    static void One(void* d, int j, uint32_t v) { static_cast<int16_t*>(d)[j] = SatS16(static_cast<int32_t>(v)); }
    template <bool AC4>
    static void Vec(void* d, int j, I32 v)
    {
        auto* p = reinterpret_cast<__m128i*>(static_cast<int16_t*>(d) + j);
        __m128i w = _mm_packs_epi32(v.v, v.v);
        if (AC4) {
            const __m128i keep = _mm_set_epi32(0, 0, static_cast<int32_t>(0xFFFF0000u), 0);
            w = _mm_or_si128(_mm_and_si128(keep, _mm_loadl_epi64(p)), _mm_andnot_si128(keep, w));
        }
        _mm_storel_epi64(p, w);
    }
};

// n results f(at) with at(k) the input k of result j: whole vectors, then
// single samples; AC4 results leave every fourth sample alone.
template <class In, class Out, bool AC4, class At, class F>
inline void Each(void* dst, int n, At at, F f)
{
    constexpr int W = In::kWide;
    int j = 0;
    for (; j + W <= n; j += W)
        Out::template Vec<AC4>(dst, j, f([&](int k) { return at(k, j, std::true_type{}); }));
    for (; j < n; ++j)
        if (!AC4 || (j & 3) != 3)
            Out::One(dst, j, f([&](int k) { return at(k, j, std::false_type{}); }));
}

// The input k of result j from at(k, j), a (base, index) pair: a vector
// from there or a single sample.
template <class In, class At>
inline auto Taps(At at)
{
    return [at](int k, int j, auto vec) {
        const auto [base, i] = at(k, j);
        if constexpr (decltype(vec)::value)
            return In::Vec(base, i);
        else
            return In::One(base, i);
    };
}

// Results from `Rows` rows, input k of result j at element j of row k.
template <class In, class Out, int Rows, class F>
inline void Stacked(const void* const* row, void* dst, int n, F f)
{
    Each<In, Out, false>(dst, n, Taps<In>([row](int k, int j) { return std::pair{row[k], j}; }), f);
}

template <class In, class Out, int Rows, class F>
inline void Column(const void* src, void* entries, int n, int step, F f)
{
    const void* row[Rows];
    for (int k = 0; k < Rows; ++k)
        row[k] = RowOf(src, step, k);
    Stacked<In, Out, Rows>(row, entries, n, f);
}

// Results along one row, input k of result j at element j + k * CH.
template <class In, class Out, int CH, bool AC4, class F>
inline void Row(const void* src, void* dst, int n, F f)
{
    Each<In, Out, AC4>(dst, n, Taps<In>([src](int k, int j) { return std::pair{src, j + k * CH}; }), f);
}

template <class F>
inline void FiveRows(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst, int n,
                     F f)
{
    const void* const r[5] = {r0, r1, r2, r3, r4};
    Stacked<InE16, OutE16, 5>(r, dst, n, f);
}

// ---- The formulas ----
const auto kDiff = [](auto r) { return r(2) - r(0); };
const auto kScharr = [](auto r) { return 3 * r(0) + 10 * r(1) + 3 * r(2); };
const auto kSmooth = [](auto r) { return r(0) + 2 * r(1) + r(2); };
const auto kSecondDiff = [](auto r) { return r(0) - 2 * r(1) + r(2); };
const auto kSum = [](auto s) { return s(0) + s(1) + s(2); };
const auto kLeftMinusRight = [](auto s) { return s(0) - s(2); };
const auto kLeftMinusRightSat = [](auto s) { return SubSat(s(0), s(2)); };
const auto kRightMinusLeftSat = [](auto s) { return SubSat(s(2), s(0)); };
const auto kLeftMinusRight8u = [](auto s) { return Min255(SubSatU(s(0), s(2))); };
const auto kDeriv5 = [](auto s) { return s(0) + 2 * s(1) - 2 * s(3) - s(4); };
const auto kSmooth5 = [](auto s) { return s(0) + 4 * s(1) + 6 * s(2) + 4 * s(3) + s(4); };
const auto kSecondDiff5 = [](auto s) { return s(0) - 2 * s(2) + s(4); };
const auto kDeriv5Column = [](auto p) { return (p(4) - p(0)) + 2 * (p(3) - p(1)); };

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

#define PIX_DERIV_COLUMN(Name, In, Out, F)                                                                             \
    void PIX_VFN(Name)(const void* src, void* sums, int n, int step)                                                   \
    {                                                                                                                  \
        Column<In, Out, 3>(src, sums, n, step, F);                                                                     \
    }
PIX_DERIV_COLUMN(Diff3Column8u, InU8, OutE16, kDiff)
PIX_DERIV_COLUMN(Diff3Column8s, InS8, OutE16, kDiff)
PIX_DERIV_COLUMN(Diff3Column16s, InS16, OutE32, kDiff)
PIX_DERIV_COLUMN(Scharr3Column8u, InU8, OutE16, kScharr)
PIX_DERIV_COLUMN(Scharr3Column8s, InS8, OutE16, kScharr)
PIX_DERIV_COLUMN(Smooth121Column8s, InS8, OutE16, kSmooth)
PIX_DERIV_COLUMN(SecondDiff3Column8u, InU8, OutE16, kSecondDiff)
PIX_DERIV_COLUMN(SecondDiff3Column8s, InS8, OutE16, kSecondDiff)
#undef PIX_DERIV_COLUMN

#define PIX_DERIV_ROW(Name, In, Out, CH, AC4, F)                                                                       \
    void PIX_VFN(Name)(const void* sums, void* dst, int n)                                                             \
    {                                                                                                                  \
        Row<In, Out, CH, AC4>(sums, dst, n, F);                                                                        \
    }
#define PIX_DERIV_ROWS(Name, In, Out, F)                                                                               \
    PIX_DERIV_ROW(Name##C1, In, Out, 1, false, F)                                                                      \
    PIX_DERIV_ROW(Name##C3, In, Out, 3, false, F)                                                                      \
    PIX_DERIV_ROW(Name##C4, In, Out, 4, false, F)                                                                      \
    PIX_DERIV_ROW(Name##AC4, In, Out, 4, true, F)
PIX_DERIV_ROWS(Diff3Row8u, InU16, Out8u, kLeftMinusRight8u)
PIX_DERIV_ROWS(Diff3Row16s, InE32, Out16s, kLeftMinusRight)
PIX_DERIV_ROWS(Sum3Row8u, InE16, Out8u, kSum)
PIX_DERIV_ROWS(Smooth121Row8u, InE16, Out8u, kSmooth)
PIX_DERIV_ROWS(Sum3Row16s, InE32, Out16s, kSum)
PIX_DERIV_ROWS(Smooth121Row16s, InE32, Out16s, kSmooth)
PIX_DERIV_ROW(ScharrDiffRow8u16sC1, InE16, OutE16, 1, false, kRightMinusLeftSat)
PIX_DERIV_ROW(Diff3Row8u16sC1, InE16, OutE16, 1, false, kLeftMinusRightSat)
PIX_DERIV_ROW(Scharr3Row8u16sC1, InE16, OutE16, 1, false, kScharr)
PIX_DERIV_ROW(Smooth121Row8u16sC1, InE16, OutE16, 1, false, kSmooth)
PIX_DERIV_ROW(SecondDiff3Row8u16sC1, InE16, OutE16, 1, false, kSecondDiff)
// The 5-tap row passes: from the source sample two pixels left of the first
// output, exactly n entries.
PIX_DERIV_ROW(Deriv5Row8uC1, InU8, OutE16, 1, false, kDeriv5)
PIX_DERIV_ROW(Deriv5Row8sC1, InS8, OutE16, 1, false, kDeriv5)
PIX_DERIV_ROW(Smooth5Row8uC1, InU8, OutE16, 1, false, kSmooth5)
PIX_DERIV_ROW(Smooth5Row8sC1, InS8, OutE16, 1, false, kSmooth5)
PIX_DERIV_ROW(SecondDiff5Row8uC1, InU8, OutE16, 1, false, kSecondDiff5)
PIX_DERIV_ROW(SecondDiff5Row8sC1, InS8, OutE16, 1, false, kSecondDiff5)
#undef PIX_DERIV_ROWS
#undef PIX_DERIV_ROW

#define PIX_DERIV_FIVE(Name, F)                                                                                        \
    void PIX_VFN(Name)(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst,      \
                       int n)                                                                                          \
    {                                                                                                                  \
        FiveRows(r0, r1, r2, r3, r4, dst, n, F);                                                                       \
    }
PIX_DERIV_FIVE(Smooth5Column16s, kSmooth5)
PIX_DERIV_FIVE(Deriv5Column16s, kDeriv5Column)
PIX_DERIV_FIVE(SecondDiff5Column16s, kSecondDiff5)
#undef PIX_DERIV_FIVE
