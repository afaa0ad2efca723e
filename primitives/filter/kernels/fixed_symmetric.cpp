// Symmetric 5x5 kernels of one SIMD level: the row filters that apply the
// three distinct mask rows (outer F1, inner F2, centre F3) to one source
// row, and the combines that add F1(y-2), F2(y-1), F3(y), F2(y+1), F1(y+2)
// into destination row y, for the Laplace and the Gauss 5x5 masks.
#include "pix/pix_kernel.h"

#include "filter_level.h"

namespace PIX_KNS {
namespace {

// Mask rows as weights of the outer pair (p0 + p4), the inner pair
// (p1 + p3) and the centre p2.
struct MaskRow {
    int outer, inner, centre;
};
constexpr MaskRow kLaplace[3] = {{-1, -3, -4}, {-3, 0, 6}, {-4, 6, 20}};
constexpr MaskRow kGauss[3] = {{2, 7, 12}, {7, 31, 52}, {12, 52, 127}};

template <const MaskRow* R, class S, class E, int CH>
inline void RowFilters(const void* src, void* f1, void* f2, void* f3, int n)
{
    const S* p = static_cast<const S*>(src);
    E* out[3] = {static_cast<E*>(f1), static_cast<E*>(f2), static_cast<E*>(f3)};
    for (int i = 0; i < n; ++i) {
        const int32_t e = p[i] + p[i + 4 * CH];
        const int32_t d = p[i + CH] + p[i + 3 * CH];
        const int32_t c = p[i + 2 * CH];
        for (int k = 0; k < 3; ++k)
            out[k][i] = static_cast<E>(R[k].outer * e + R[k].inner * d + R[k].centre * c);
    }
}

// dst[i] = f(S), S the sum of the five rows' entries i; AC4 leaves every
// fourth sample alone.
template <class E, class D, bool AC4, class F>
inline void Combine(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst,
                    int n, F f)
{
    const E* r[5] = {static_cast<const E*>(r0), static_cast<const E*>(r1), static_cast<const E*>(r2),
                     static_cast<const E*>(r3), static_cast<const E*>(r4)};
    D* d = static_cast<D*>(dst);
    for (int i = 0; i < n; ++i) {
        if (AC4 && (i & 3) == 3)
            continue;
        int32_t s = 0;
        for (int k = 0; k < 5; ++k)
            s += r[k][i];
        d[i] = f(s);
    }
}

struct Clamp8u {
    uint8_t operator()(int32_t s) const { return Sat8(s); }
};
struct Clamp16s {
    int16_t operator()(int32_t s) const { return Sat16(s); }
};
struct Wrap16s {
    int16_t operator()(int32_t s) const { return static_cast<int16_t>(static_cast<uint16_t>(s)); }
};
// S / 571 rounded to nearest (571 is odd: no ties).
struct Gauss571Of8u {
    uint8_t operator()(int32_t s) const
    {
        return static_cast<uint8_t>(((static_cast<uint32_t>(s) + 286u) * 29382u) >> 24);
    }
};
struct Gauss571Of16s {
    int16_t operator()(int32_t s) const { return Sat16(DivRoundOdd(s, 571)); }
};

} // namespace
} // namespace PIX_KNS

using namespace PIX_KNS;

#define PIX_FILTER_ROWFILTERS_DEF(Name, R, S, E, CH)                                                         \
    void PIX_VFN(Name)(const void* src, void* f1, void* f2, void* f3, int n)                                 \
    {                                                                                                        \
        RowFilters<R, S, E, CH>(src, f1, f2, f3, n);                                                         \
    }
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8uC1, kLaplace, uint8_t, int16_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8uC3, kLaplace, uint8_t, int16_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8uC4, kLaplace, uint8_t, int16_t, 4)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8sC1, kLaplace, int8_t, int16_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters16sC1, kLaplace, int16_t, int32_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters16sC3, kLaplace, int16_t, int32_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters16sC4, kLaplace, int16_t, int32_t, 4)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters8uC1, kGauss, uint8_t, uint16_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters8uC3, kGauss, uint8_t, uint16_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters8uC4, kGauss, uint8_t, uint16_t, 4)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters16sC1, kGauss, int16_t, int32_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters16sC3, kGauss, int16_t, int32_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters16sC4, kGauss, int16_t, int32_t, 4)
#undef PIX_FILTER_ROWFILTERS_DEF

#define PIX_FILTER_COMBINE_DEF(Name, E, D, AC4, F)                                                           \
    void PIX_VFN(Name)(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4,       \
                       void* dst, int n)                                                                     \
    {                                                                                                        \
        Combine<E, D, AC4>(r0, r1, r2, r3, r4, dst, n, F{});                                                 \
    }
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine8u, int16_t, uint8_t, false, Clamp8u)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine8uAC4, int16_t, uint8_t, true, Clamp8u)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine16s, int32_t, int16_t, false, Clamp16s)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine16sAC4, int32_t, int16_t, true, Clamp16s)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine8u16s, int16_t, int16_t, false, Wrap16s)
PIX_FILTER_COMBINE_DEF(Gauss5x5Combine8u, uint16_t, uint8_t, false, Gauss571Of8u)
PIX_FILTER_COMBINE_DEF(Gauss5x5Combine8uAC4, uint16_t, uint8_t, true, Gauss571Of8u)
PIX_FILTER_COMBINE_DEF(Gauss5x5Combine16s, int32_t, int16_t, false, Gauss571Of16s)
PIX_FILTER_COMBINE_DEF(Gauss5x5Combine16sAC4, int32_t, int16_t, true, Gauss571Of16s)
#undef PIX_FILTER_COMBINE_DEF
