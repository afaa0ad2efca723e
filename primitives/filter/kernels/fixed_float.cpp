// Single-precision fixed-mask passes of one SIMD level: the 3x3 box, Gauss,
// high-pass and sharpen passes, the 5x5 box and high-pass passes with their
// running column sums, the symmetric 5x5 Laplace and Gauss row filters and
// combines, and the derivative passes (3-row columns with 3-tap rows, 5-tap
// rows with 5-row columns).
//
// Every formula is written once, in the grouping its comment gives, and runs
// on groups of four floats and on single floats alike, so every path,
// alignment and variant adds in the same order and gives the same bits. No
// pass reads a sample outside its window or writes past what it is asked for
// (column passes: the zero padding of their last group of four).
#include "pix/pix_kernel.h"

#include "filter_level.h"

namespace PIX_KNS {
namespace {

// Four floats with the operators of one float.
struct F4 {
    __m128 v;
};
inline F4 operator+(F4 a, F4 b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline F4 operator-(F4 a, F4 b)
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline F4 operator-(F4 a)
{
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
inline F4 operator*(float k, F4 a)
{
    return {_mm_mul_ps(_mm_set1_ps(k), a.v)};
}
inline F4 operator*(F4 a, float k)
{
    return {_mm_mul_ps(a.v, _mm_set1_ps(k))};
}

// Loads and stores of one lane width: four floats, or one.
struct Four {
    static constexpr int kWidth = 4;
    static F4 Ld(const float* p) { return {_mm_loadu_ps(p)}; }
    static void St(float* p, F4 v) { _mm_storeu_ps(p, v.v); }
    // The first three floats from v, the fourth as it was.
    static void StKeepFourth(float* p, F4 v)
    {
        const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        _mm_storeu_ps(p, _mm_or_ps(_mm_and_ps(keep, _mm_loadu_ps(p)), _mm_andnot_ps(keep, v.v)));
    }
};
struct One {
    static constexpr int kWidth = 1;
    static float Ld(const float* p) { return *p; }
    static void St(float* p, float v) { *p = v; }
};

// body(lanes, j) for every j < n: groups of four, then single floats.
template <class Body>
inline void Lanes(int n, Body body)
{
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        body(Four{}, j);
        body(Four{}, j + 4);
    }
    if (j + 4 <= n) {
        body(Four{}, j);
        j += 4;
    }
    for (; j < n; ++j)
        body(One{}, j);
}

// Stores one result; an AC4 pass keeps the fourth float of every pixel (its
// counts are whole pixels, so a single float is never a fourth one here but
// is kept all the same).
template <bool AC4, class L, class V>
inline void Put(L, float* d, int j, V v)
{
    if constexpr (AC4 && L::kWidth == 4)
        L::StKeepFourth(d + j, v);
    else if (!AC4 || (j & 3) != 3)
        L::St(d + j, v);
}

constexpr float kQ9 = 1.0f / 9.0f;
constexpr float kQ25 = 1.0f / 25.0f;
constexpr float kQ571 = 1.0f / 571.0f;

// Column passes over `Rows` rows `step` bytes apart: n entries
// f(r) with r(k) the float of row k; when n is no multiple of four the rest
// of its last group of four becomes 0.0 first.
template <int Rows, class F>
inline void Column(const void* src, void* sums, int n, int step, F f)
{
    if (n < 1)
        return;
    const float* row[Rows];
    for (int k = 0; k < Rows; ++k)
        row[k] = RowOf(static_cast<const float*>(src), step, k);
    float* s = static_cast<float*>(sums);
    if (n & 3)
        _mm_storeu_ps(s + (n & ~3), _mm_setzero_ps());
    Lanes(n, [&](auto l, int j) {
        using L = decltype(l);
        l.St(s + j, f([&](int k) { return L::Ld(row[k] + j); }));
    });
}

// Row passes: n outputs f(S) with S(k) = sums[j + k * CH].
template <int CH, bool AC4, class F>
inline void Row(const void* sums, void* dst, int n, F f)
{
    const float* s = static_cast<const float*>(sums);
    float* d = static_cast<float*>(dst);
    Lanes(n, [&](auto l, int j) {
        using L = decltype(l);
        Put<AC4>(l, d, j, f([&](int k) { return L::Ld(s + j + k * CH); }));
    });
}

// Centre-weighted row passes: n outputs f(c, S), c = centre[j].
template <int CH, bool AC4, class F>
inline void CentreRow(const void* centre, const void* sums, void* dst, int n, F f)
{
    const float* c = static_cast<const float*>(centre);
    const float* s = static_cast<const float*>(sums);
    float* d = static_cast<float*>(dst);
    Lanes(n, [&](auto l, int j) {
        using L = decltype(l);
        Put<AC4>(l, d, j, f(L::Ld(c + j), [&](int k) { return L::Ld(s + j + k * CH); }));
    });
}

// Five-row combines: n outputs f(p), p(k) = element j of row k; a row the
// formula does not name is never read.
template <bool AC4, class F>
inline void FiveRows(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst, int n,
                     F f)
{
    const float* r[5] = {static_cast<const float*>(r0), static_cast<const float*>(r1), static_cast<const float*>(r2),
                         static_cast<const float*>(r3), static_cast<const float*>(r4)};
    float* d = static_cast<float*>(dst);
    Lanes(n, [&](auto l, int j) {
        using L = decltype(l);
        Put<AC4>(l, d, j, f([&](int k) { return L::Ld(r[k] + j); }));
    });
}

// The symmetric 5x5 row filters: with s(k) = src[j + k * CH], E = s0 + s4
// and D = s1 + s3, the three mask rows into f1, f2, f3 (exactly n each).
template <int CH, class F>
inline void RowFilters(const void* src, void* f1, void* f2, void* f3, int n, F f)
{
    const float* s = static_cast<const float*>(src);
    float* out[3] = {static_cast<float*>(f1), static_cast<float*>(f2), static_cast<float*>(f3)};
    Lanes(n, [&](auto l, int j) {
        using L = decltype(l);
        auto at = [&](int k) { return L::Ld(s + j + k * CH); };
        const auto e = at(0) + at(4);
        const auto d = at(1) + at(3);
        const auto c = at(2);
        L::St(out[0] + j, f(0, e, d, c));
        L::St(out[1] + j, f(1, e, d, c));
        L::St(out[2] + j, f(2, e, d, c));
    });
}

// ---- The formulas ----
const auto kBoxColumn = [](auto r) { return (r(0) + r(1)) + r(2); };
const auto kGaussColumn = [](auto r) { return (r(0) + 2.0f * r(1)) + r(2); };
const auto kBox5Column = [](auto r) { return (((r(0) + r(1)) + r(2)) + r(3)) + r(4); };
const auto kDiffColumn = [](auto r) { return r(2) - r(0); };
const auto kScharrColumn = [](auto r) { return 3.0f * (r(0) + r(2)) + 10.0f * r(1); };
const auto kSecondDiffColumn = [](auto r) { return (r(0) + r(2)) - 2.0f * r(1); };

const auto kBoxRow = [](auto s) { return ((s(0) + s(1)) + s(2)) * kQ9; };
const auto kGaussRow = [](auto s) { return ((s(0) + 2.0f * s(1)) + s(2)) * 0.0625f; };
const auto kBox5Row = [](auto s) { return ((((s(0) + s(1)) + s(2)) + s(3)) + s(4)) * kQ25; };
const auto kDiffRow = [](auto s) { return s(0) - s(2); };
const auto kSumRow = [](auto s) { return (s(0) + s(1)) + s(2); };
const auto kSmoothRow = [](auto s) { return (s(0) + 2.0f * s(1)) + s(2); };
const auto kSmoothRowPixels = [](auto s) { return (s(0) + s(1)) + (s(1) + s(2)); };
const auto kScharrDiffRow = [](auto s) { return s(2) - s(0); };
const auto kScharrRow = [](auto s) { return 3.0f * (s(0) + s(2)) + 10.0f * s(1); };
const auto kSecondDiffRow = [](auto s) { return (s(0) + s(2)) - 2.0f * s(1); };

const auto kHighPass3 = [](auto c, auto s) { return ((9.0f * c - s(0)) - s(1)) - s(2); };
const auto kSharpen3 = [](auto c, auto s) { return (((17.0f * c - s(0)) - s(1)) - s(2)) * 0.125f; };
const auto kHighPass5 = [](auto c, auto s) { return 25.0f * c - ((((s(0) + s(1)) + s(2)) + s(3)) + s(4)); };

const auto kDeriv5 = [](auto s) { return 2.0f * (s(1) - s(3)) + (s(0) - s(4)); };
const auto kSmooth5 = [](auto s) { return (6.0f * s(2) + 4.0f * (s(1) + s(3))) + (s(0) + s(4)); };
const auto kSecondDiff5 = [](auto s) { return (s(0) + s(4)) - 2.0f * s(2); };
const auto kDeriv5Column = [](auto p) { return 2.0f * (p(3) - p(1)) + (p(4) - p(0)); };
const auto kAdd5 = [](auto p) { return (((p(0) + p(1)) + p(2)) + p(3)) + p(4); };
const auto kGauss5Combine = [](auto p) { return ((((p(0) + p(1)) + p(2)) + p(3)) + p(4)) * kQ571; };

const auto kLaplaceRows = [](int k, auto e, auto d, auto c) {
    if (k == 0)
        return (-e - 3.0f * d) - 4.0f * c;
    if (k == 1)
        return -3.0f * e + 6.0f * c;
    return (-4.0f * e + 6.0f * d) + 20.0f * c;
};
const auto kGaussRows = [](int k, auto e, auto d, auto c) {
    if (k == 0)
        return (2.0f * e + 7.0f * d) + 12.0f * c;
    if (k == 1)
        return (7.0f * e + 31.0f * d) + 52.0f * c;
    return (12.0f * e + 52.0f * d) + 127.0f * c;
};

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

#define PIX_F32_COLUMN(Name, Rows, F)                                                                                  \
    void PIX_VFN(Name)(const void* src, void* sums, int n, int step)                                                   \
    {                                                                                                                  \
        Column<Rows>(src, sums, n, step, F);                                                                           \
    }
PIX_F32_COLUMN(Box3x3ColumnSum32f, 3, kBoxColumn)
PIX_F32_COLUMN(Gauss3x3ColumnSum32f, 3, kGaussColumn)
PIX_F32_COLUMN(Box5x5ColumnSum32f, 5, kBox5Column)
PIX_F32_COLUMN(Diff3Column32f, 3, kDiffColumn)
PIX_F32_COLUMN(Scharr3Column32f, 3, kScharrColumn)
PIX_F32_COLUMN(SecondDiff3Column32f, 3, kSecondDiffColumn)
#undef PIX_F32_COLUMN

// sums[j] = (sums[j] - r0) + r5, exactly n entries: a column that took in an
// infinity keeps the NaN that its leaving leaves.
void PIX_VFN(Box5x5ColumnSlide32f)(const void* src, void* sums, int n, int step)
{
    const float* out = static_cast<const float*>(src);
    const float* in = RowOf(out, step, 5);
    float* s = static_cast<float*>(sums);
    Lanes(n, [&](auto l, int j) {
        using L = decltype(l);
        L::St(s + j, (L::Ld(s + j) - L::Ld(out + j)) + L::Ld(in + j));
    });
}

#define PIX_F32_ROW(Name, CH, AC4, F)                                                                                  \
    void PIX_VFN(Name)(const void* sums, void* dst, int n)                                                             \
    {                                                                                                                  \
        Row<CH, AC4>(sums, dst, n, F);                                                                                 \
    }
PIX_F32_ROW(Box3x3Row32fC1, 1, false, kBoxRow)
PIX_F32_ROW(Box3x3Row32fC3, 3, false, kBoxRow)
PIX_F32_ROW(Box3x3Row32fAC4, 4, true, kBoxRow)
PIX_F32_ROW(Gauss3x3Row32fC1, 1, false, kGaussRow)
PIX_F32_ROW(Gauss3x3Row32fC3, 3, false, kGaussRow)
PIX_F32_ROW(Gauss3x3Row32fC4, 4, false, kGaussRow)
PIX_F32_ROW(Gauss3x3Row32fAC4, 4, true, kGaussRow)
PIX_F32_ROW(Box5x5Row32fC1, 1, false, kBox5Row)
PIX_F32_ROW(Box5x5Row32fC3, 3, false, kBox5Row)
PIX_F32_ROW(Box5x5Row32fAC4, 4, true, kBox5Row)
PIX_F32_ROW(Diff3Row32fC1, 1, false, kDiffRow)
PIX_F32_ROW(Diff3Row32fC3, 3, false, kDiffRow)
PIX_F32_ROW(Diff3Row32fC4, 4, false, kDiffRow)
PIX_F32_ROW(Diff3Row32fAC4, 4, true, kDiffRow)
PIX_F32_ROW(Sum3Row32fC1, 1, false, kSumRow)
PIX_F32_ROW(Sum3Row32fC3, 3, false, kSumRow)
PIX_F32_ROW(Sum3Row32fC4, 4, false, kSumRow)
PIX_F32_ROW(Sum3Row32fAC4, 4, true, kSumRow)
PIX_F32_ROW(Smooth121Row32fC1, 1, false, kSmoothRow)
PIX_F32_ROW(Smooth121Row32fC3, 3, false, kSmoothRow)
PIX_F32_ROW(Smooth121Row32fC4, 4, false, kSmoothRowPixels)
PIX_F32_ROW(Smooth121Row32fAC4, 4, true, kSmoothRowPixels)
PIX_F32_ROW(ScharrDiffRow32fC1, 1, false, kScharrDiffRow)
PIX_F32_ROW(Scharr3Row32fC1, 1, false, kScharrRow)
PIX_F32_ROW(SecondDiff3Row32fC1, 1, false, kSecondDiffRow)
// The 5-tap image-row passes: src two pixels left of the first output.
PIX_F32_ROW(Deriv5Row32fC1, 1, false, kDeriv5)
PIX_F32_ROW(Smooth5Row32fC1, 1, false, kSmooth5)
PIX_F32_ROW(SecondDiff5Row32fC1, 1, false, kSecondDiff5)
#undef PIX_F32_ROW

#define PIX_F32_CENTRE(Name, CH, AC4, F)                                                                               \
    void PIX_VFN(Name)(const void* centre, const void* sums, void* dst, int n)                                         \
    {                                                                                                                  \
        CentreRow<CH, AC4>(centre, sums, dst, n, F);                                                                   \
    }
PIX_F32_CENTRE(HighPass3x3Row32fC1, 1, false, kHighPass3)
PIX_F32_CENTRE(HighPass3x3Row32fC3, 3, false, kHighPass3)
PIX_F32_CENTRE(HighPass3x3Row32fC4, 4, false, kHighPass3)
PIX_F32_CENTRE(HighPass3x3Row32fAC4, 4, true, kHighPass3)
PIX_F32_CENTRE(Sharpen3x3Row32fC1, 1, false, kSharpen3)
PIX_F32_CENTRE(Sharpen3x3Row32fC3, 3, false, kSharpen3)
PIX_F32_CENTRE(Sharpen3x3Row32fC4, 4, false, kSharpen3)
PIX_F32_CENTRE(Sharpen3x3Row32fAC4, 4, true, kSharpen3)
PIX_F32_CENTRE(HighPass5x5Row32fC1, 1, false, kHighPass5)
PIX_F32_CENTRE(HighPass5x5Row32fC3, 3, false, kHighPass5)
PIX_F32_CENTRE(HighPass5x5Row32fC4, 4, false, kHighPass5)
PIX_F32_CENTRE(HighPass5x5Row32fAC4, 4, true, kHighPass5)
#undef PIX_F32_CENTRE

#define PIX_F32_FIVE(Name, AC4, F)                                                                                     \
    void PIX_VFN(Name)(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst,      \
                       int n)                                                                                          \
    {                                                                                                                  \
        FiveRows<AC4>(r0, r1, r2, r3, r4, dst, n, F);                                                                  \
    }
PIX_F32_FIVE(Smooth5Column32f, false, kSmooth5)
PIX_F32_FIVE(Deriv5Column32f, false, kDeriv5Column)
PIX_F32_FIVE(SecondDiff5Column32f, false, kSecondDiff5)
PIX_F32_FIVE(Laplace5x5Combine32f, false, kAdd5)
PIX_F32_FIVE(Laplace5x5Combine32fAC4, true, kAdd5)
PIX_F32_FIVE(Gauss5x5Combine32f, false, kGauss5Combine)
PIX_F32_FIVE(Gauss5x5Combine32fAC4, true, kGauss5Combine)
#undef PIX_F32_FIVE

#define PIX_F32_ROWFILTERS(Name, CH, F)                                                                                \
    void PIX_VFN(Name)(const void* src, void* f1, void* f2, void* f3, int n)                                           \
    {                                                                                                                  \
        RowFilters<CH>(src, f1, f2, f3, n, F);                                                                         \
    }
PIX_F32_ROWFILTERS(Laplace5x5RowFilters32fC1, 1, kLaplaceRows)
PIX_F32_ROWFILTERS(Laplace5x5RowFilters32fC3, 3, kLaplaceRows)
PIX_F32_ROWFILTERS(Laplace5x5RowFilters32fC4, 4, kLaplaceRows)
PIX_F32_ROWFILTERS(Gauss5x5RowFilters32fC1, 1, kGaussRows)
PIX_F32_ROWFILTERS(Gauss5x5RowFilters32fC3, 3, kGaussRows)
PIX_F32_ROWFILTERS(Gauss5x5RowFilters32fC4, 4, kGaussRows)
#undef PIX_F32_ROWFILTERS
