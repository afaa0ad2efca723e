// Fixed-mask column passes and row kernels of one SIMD level: the 3x3 box
// and Gauss column passes, the 3x3 box, Gauss, high-pass and sharpen rows,
// the 5x5 box column, slide and row kernels, the 5x5 high-pass rows and the
// end-of-kernel step.
#include "pix/pix_kernel.h"

#include "filter_level.h"
#include "fixed_math.h"

namespace PIX_KNS {
namespace {
using namespace fixed;

// Destination sample of the divisions, per sample type.
struct Box3Of8u {
    uint8_t operator()(int, int32_t s) const { return static_cast<uint8_t>(((s + 5) * 7281) >> 16); }
};
struct Box3Of16s {
    int16_t operator()(int, int32_t s) const { return SatS16(DivRoundOdd(s, 9)); }
};
struct Gauss3Of8u {
    uint8_t operator()(int, int32_t t) const { return static_cast<uint8_t>(RoundGauss16(t)); }
};
struct Gauss3Of16s {
    int16_t operator()(int, int32_t t) const { return SatS16(RoundGauss16(t)); }
};
struct Box5Of8u {
    uint8_t operator()(int, int32_t s) const { return static_cast<uint8_t>(((s + 13) * 10485) >> 18); }
};
struct Box5Of16s {
    int16_t operator()(int, int32_t s) const { return SatS16(DivRoundOdd(s, 25)); }
};

// High-pass (weight x c - S) and sharpen ((17c - S) / 8) over the centre row.
template <class C, int Weight, class D>
struct HighPassOf {
    const C* centre;
    D operator()(int i, int32_t s) const
    {
        const int32_t h = Weight * static_cast<int32_t>(centre[i]) - s;
        if constexpr (sizeof(D) == 1)
            return SatU8(h);
        else
            return SatS16(h);
    }
};
using HighPass3Of8u = HighPassOf<uint8_t, 9, uint8_t>;
using HighPass3Of16s = HighPassOf<int16_t, 9, int16_t>;
using HighPass3Of8u16s = HighPassOf<uint8_t, 9, int16_t>;
using HighPass3Of8s16s = HighPassOf<int8_t, 9, int16_t>;
using HighPass5Of8u = HighPassOf<uint8_t, 25, uint8_t>;
using HighPass5Of16s = HighPassOf<int16_t, 25, int16_t>;
struct Sharpen8u {
    const uint8_t* centre;
    uint8_t operator()(int i, int32_t s) const
    {
        const int32_t v = 17 * centre[i] - s;
        return v < 0 ? 0 : SatU8(RoundSharpen8(v));
    }
};
struct Sharpen16s {
    const int16_t* centre;
    int16_t operator()(int i, int32_t s) const { return SatS16(RoundSharpen8(17 * centre[i] - s)); }
};

// ---- 8u row kernels, eight or sixteen outputs per step ----
// The mask's entries of outputs i .. i + 7 in 16-bit lanes, and the
// division: ((S + 5) * 7281) >> 16 for the 3x3 box, ((S + 13) * 10485) >> 18
// for the 5x5 box, t / 16 with ties to even for the Gauss 3x3.
inline __m128i Ld16(const uint16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <int CH>
struct Box3Vec {
    __m128i operator()(const uint16_t* e) const
    {
        const __m128i s = _mm_add_epi16(_mm_add_epi16(Ld16(e), Ld16(e + CH)), Ld16(e + 2 * CH));
        return _mm_mulhi_epu16(_mm_add_epi16(s, _mm_set1_epi16(5)), _mm_set1_epi16(7281));
    }
};
template <int CH>
struct Box5Vec {
    __m128i operator()(const uint16_t* e) const
    {
        __m128i s = Ld16(e);
        for (int k = 1; k < 5; ++k)
            s = _mm_add_epi16(s, Ld16(e + k * CH));
        return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(s, _mm_set1_epi16(13)), _mm_set1_epi16(10485)), 2);
    }
};
template <int CH>
struct Gauss3Vec {
    __m128i operator()(const uint16_t* e) const
    {
        const __m128i m = Ld16(e + CH);
        const __m128i t = _mm_add_epi16(_mm_add_epi16(Ld16(e), Ld16(e + 2 * CH)), _mm_add_epi16(m, m));
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(t, 4), _mm_set1_epi16(1));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(7)), odd), 4);
    }
};

// Keeps the fourth byte of every pixel of `old`.
inline __m128i MergeAlpha(__m128i old, __m128i v)
{
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, v));
}

// Whole blocks through the vector form, the last samples through the
// scalar one (the same values); reads no entry past the last one a result
// uses.
template <class M, int CH, bool AC4, class Vec, class F>
inline void Rows8u(const void* sums, void* dst, int n)
{
    const auto* e = static_cast<const uint16_t*>(sums);
    auto* d = static_cast<uint8_t*>(dst);
    const Vec vec;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_packus_epi16(vec(e + i), vec(e + i + 8));
        if (AC4)
            v = MergeAlpha(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
    }
    if (i + 8 <= n) {
        __m128i v = vec(e + i);
        v = _mm_packus_epi16(v, v);
        if (AC4)
            v = MergeAlpha(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), v);
        i += 8;
    }
    if (i < n)
        Rows<U8, M, CH, AC4, uint8_t>(e + i, d + i, n - i, F{});
}

template <class T, class M, int CH, bool AC4, class D, class F>
inline void RowsOf(const void* sums, void* dst, int n)
{
    Rows<T, M, CH, AC4, D>(sums, dst, n, F{});
}
template <class T, class M, int CH, bool AC4, class D, class F>
inline void CentreRowsOf(const void* centre, const void* sums, void* dst, int n)
{
    using C = std::remove_cv_t<std::remove_pointer_t<decltype(F::centre)>>;
    Rows<T, M, CH, AC4, D>(sums, dst, n, F{static_cast<const C*>(centre)});
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;
using namespace PIX_KNS::fixed;

// ---- Column passes ----
void PIX_VFN(Box3x3ColumnSum8u)(const void* src, void* sums, int m, int step)
{
    Columns<U8, 3, 1>(src, sums, m, step);
}
void PIX_VFN(Box3x3ColumnSum16s)(const void* src, void* sums, int m, int step)
{
    Columns<S16, 3, 1>(src, sums, m, step);
}
void PIX_VFN(Box3x3ColumnSum8s)(const void* src, void* sums, int m, int step)
{
    Columns<S8, 3, 1>(src, sums, m, step);
}
void PIX_VFN(Gauss3x3ColumnSum8u)(const void* src, void* sums, int m, int step)
{
    Columns<U8, 3, 2>(src, sums, m, step);
}
void PIX_VFN(Gauss3x3ColumnSum16s)(const void* src, void* sums, int m, int step)
{
    Columns<S16, 3, 2>(src, sums, m, step);
}
void PIX_VFN(Box5x5ColumnSum8u)(const void* src, void* sums, int m, int step)
{
    Columns<U8, 5, 1>(src, sums, m, step);
}
// The 5x5 column sums of 16-bit (16s) samples carry the same bias in every
// variant, variant 1 included: each sample enters as x + 32768, so an entry
// is the signed sum plus 5 x 32768, and the box and high-pass rows take
// that bias out (WindowSum). A column-sum row is private to the passes of
// the variant that built it: its column, slide, box and high-pass kernels
// agree on the form, and no other variant's kernels read the row.
void PIX_VFN(Box5x5ColumnSum16s)(const void* src, void* sums, int m, int step)
{
    Columns<S16, 5, 1>(src, sums, m, step);
}
void PIX_VFN(Box5x5ColumnSlide8u)(const void* src, void* sums, int m, int step)
{
    Slide5<U8>(src, sums, m, step);
}
void PIX_VFN(Box5x5ColumnSlide16s)(const void* src, void* sums, int m, int step)
{
    Slide5<S16>(src, sums, m, step);
}

// ---- Row kernels ----
#define PIX_FILTER_ROW8U_DEF(Name, M, CH, AC4, Vec, F)                                                                 \
    void PIX_VFN(Name)(const void* sums, void* dst, int n)                                                             \
    {                                                                                                                  \
        Rows8u<M, CH, AC4, Vec<CH>, F>(sums, dst, n);                                                                  \
    }
#define PIX_FILTER_ROW_DEF(Name, T, M, CH, AC4, D, F)                                                                  \
    void PIX_VFN(Name)(const void* sums, void* dst, int n)                                                             \
    {                                                                                                                  \
        RowsOf<T, M, CH, AC4, D, F>(sums, dst, n);                                                                     \
    }
PIX_FILTER_ROW8U_DEF(Box3x3Row8uC1, Box3, 1, false, Box3Vec, Box3Of8u)
PIX_FILTER_ROW8U_DEF(Box3x3Row8uC3, Box3, 3, false, Box3Vec, Box3Of8u)
PIX_FILTER_ROW8U_DEF(Box3x3Row8uAC4, Box3, 4, true, Box3Vec, Box3Of8u)
PIX_FILTER_ROW_DEF(Box3x3Row16sC1, S16, Box3, 1, false, int16_t, Box3Of16s)
PIX_FILTER_ROW_DEF(Box3x3Row16sC3, S16, Box3, 3, false, int16_t, Box3Of16s)
PIX_FILTER_ROW_DEF(Box3x3Row16sAC4, S16, Box3, 4, true, int16_t, Box3Of16s)
PIX_FILTER_ROW8U_DEF(Gauss3x3Row8uC1, Gauss3, 1, false, Gauss3Vec, Gauss3Of8u)
PIX_FILTER_ROW8U_DEF(Gauss3x3Row8uC3, Gauss3, 3, false, Gauss3Vec, Gauss3Of8u)
PIX_FILTER_ROW8U_DEF(Gauss3x3Row8uC4, Gauss3, 4, false, Gauss3Vec, Gauss3Of8u)
PIX_FILTER_ROW8U_DEF(Gauss3x3Row8uAC4, Gauss3, 4, true, Gauss3Vec, Gauss3Of8u)
PIX_FILTER_ROW_DEF(Gauss3x3Row16sC1, S16, Gauss3, 1, false, int16_t, Gauss3Of16s)
PIX_FILTER_ROW_DEF(Gauss3x3Row16sC3, S16, Gauss3, 3, false, int16_t, Gauss3Of16s)
PIX_FILTER_ROW_DEF(Gauss3x3Row16sC4, S16, Gauss3, 4, false, int16_t, Gauss3Of16s)
PIX_FILTER_ROW_DEF(Gauss3x3Row16sAC4, S16, Gauss3, 4, true, int16_t, Gauss3Of16s)
PIX_FILTER_ROW8U_DEF(Box5x5Row8uC1, Box5, 1, false, Box5Vec, Box5Of8u)
PIX_FILTER_ROW8U_DEF(Box5x5Row8uC3, Box5, 3, false, Box5Vec, Box5Of8u)
PIX_FILTER_ROW8U_DEF(Box5x5Row8uAC4, Box5, 4, true, Box5Vec, Box5Of8u)
PIX_FILTER_ROW_DEF(Box5x5Row16sC1, S16, Box5, 1, false, int16_t, Box5Of16s)
PIX_FILTER_ROW_DEF(Box5x5Row16sC3, S16, Box5, 3, false, int16_t, Box5Of16s)
PIX_FILTER_ROW_DEF(Box5x5Row16sAC4, S16, Box5, 4, true, int16_t, Box5Of16s)
#undef PIX_FILTER_ROW_DEF
#undef PIX_FILTER_ROW8U_DEF

// ---- High-pass and sharpen rows ----
#define PIX_FILTER_CENTRE_DEF(Name, T, M, CH, AC4, D, F)                                                               \
    void PIX_VFN(Name)(const void* centre, const void* sums, void* dst, int n)                                         \
    {                                                                                                                  \
        CentreRowsOf<T, M, CH, AC4, D, F>(centre, sums, dst, n);                                                       \
    }
PIX_FILTER_CENTRE_DEF(HighPass3x3Row8uC1, U8, Box3, 1, false, uint8_t, HighPass3Of8u)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row8uC3, U8, Box3, 3, false, uint8_t, HighPass3Of8u)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row8uC4, U8, Box3, 4, false, uint8_t, HighPass3Of8u)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row8uAC4, U8, Box3, 4, true, uint8_t, HighPass3Of8u)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row16sC1, S16, Box3, 1, false, int16_t, HighPass3Of16s)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row16sC3, S16, Box3, 3, false, int16_t, HighPass3Of16s)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row16sC4, S16, Box3, 4, false, int16_t, HighPass3Of16s)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row16sAC4, S16, Box3, 4, true, int16_t, HighPass3Of16s)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row8u16sC1, U8, Box3, 1, false, int16_t, HighPass3Of8u16s)
PIX_FILTER_CENTRE_DEF(HighPass3x3Row8s16sC1, S8, Box3, 1, false, int16_t, HighPass3Of8s16s)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row8uC1, U8, Box3, 1, false, uint8_t, Sharpen8u)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row8uC3, U8, Box3, 3, false, uint8_t, Sharpen8u)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row8uC4, U8, Box3, 4, false, uint8_t, Sharpen8u)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row8uAC4, U8, Box3, 4, true, uint8_t, Sharpen8u)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row16sC1, S16, Box3, 1, false, int16_t, Sharpen16s)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row16sC3, S16, Box3, 3, false, int16_t, Sharpen16s)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row16sC4, S16, Box3, 4, false, int16_t, Sharpen16s)
PIX_FILTER_CENTRE_DEF(Sharpen3x3Row16sAC4, S16, Box3, 4, true, int16_t, Sharpen16s)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row8uC1, U8, Box5, 1, false, uint8_t, HighPass5Of8u)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row8uC3, U8, Box5, 3, false, uint8_t, HighPass5Of8u)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row8uC4, U8, Box5, 4, false, uint8_t, HighPass5Of8u)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row8uAC4, U8, Box5, 4, true, uint8_t, HighPass5Of8u)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row16sC1, S16, Box5, 1, false, int16_t, HighPass5Of16s)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row16sC3, S16, Box5, 3, false, int16_t, HighPass5Of16s)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row16sC4, S16, Box5, 4, false, int16_t, HighPass5Of16s)
PIX_FILTER_CENTRE_DEF(HighPass5x5Row16sAC4, S16, Box5, 4, true, int16_t, HighPass5Of16s)
#undef PIX_FILTER_CENTRE_DEF

// Orders the kernels' stores before the driver returns. No kernel of this
// library uses MMX registers, so there is no MMX state to clear.
void PIX_VFN(FilterPassEnd)()
{
    _mm_sfence();
}
