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
// Each row's full weight is 2*outer + 2*inner + centre. For Gauss that gives F1 30, F2 128 and F3
// 255, so the whole mask sums to 2*30 + 2*128 + 255 = 571, the divisor of the Gauss combines. For
// Laplace it gives F1 -12, F2 0 and F3 24, so the mask sums to 0.
constexpr MaskRow kGauss[3] = {{2, 7, 12}, {7, 31, 52}, {12, 52, 127}};

// n counts samples, not pixels. Entry i is the window p[i], p[i+CH] .. p[i+4*CH], so src must hold
// n + 4*CH samples, and the output is not centred on i. Neighbours of one channel sit CH samples
// apart. Sums are formed in int32 and narrowed to E; an 8u Laplace F3, for example, peaks at
// 20*255 + 6*2*255 = 8160, which fits int16.
template <const MaskRow* R, class S, class E, int CH>
inline void RowFilters(const void* src, void* f1, void* f2, void* f3, int n)
{
    const S* p = static_cast<const S*>(src);
    E* out[3] = {static_cast<E*>(f1), static_cast<E*>(f2), static_cast<E*>(f3)};
    for (int i = 0; i < n; ++i) {
        const int32_t e = p[i] + p[i + 4 * CH];
        const int32_t d = p[i + CH] + p[i + 3 * CH];
        const int32_t c = p[i + 2 * CH];
        // All three rows come from the same three pair sums, so each source window is read once
        // for F1, F2 and F3.
        for (int k = 0; k < 3; ++k)
            out[k][i] = static_cast<E>(R[k].outer * e + R[k].inner * d + R[k].centre * c);
    }
}

// dst[i] = f(S), S the sum of the five rows' entries i; AC4 leaves every
// fourth sample alone.
template <class E, class D, bool AC4, class F>
inline void Combine(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst, int n,
                    F f)
{
    // The five rows are summed with equal weight, because each entry already carries its mask
    // weights from the row filters.
    const E* r[5] = {static_cast<const E*>(r0), static_cast<const E*>(r1), static_cast<const E*>(r2),
                     static_cast<const E*>(r3), static_cast<const E*>(r4)};
    D* d = static_cast<D*>(dst);
    for (int i = 0; i < n; ++i) {
        // The skipped samples are every fourth counted from dst. They are alpha bytes only when
        // dst starts on a pixel's first byte, and they keep whatever dst held.
        if (AC4 && (i & 3) == 3)
            continue;
        int32_t s = 0;
        for (int k = 0; k < 5; ++k)
            s += r[k][i];
        d[i] = f(s);
    }
}

struct Clamp8u {
    uint8_t operator()(int32_t s) const { return SatU8(s); }
};
struct Clamp16s {
    int16_t operator()(int32_t s) const { return SatS16(s); }
};
struct Wrap16s {
    // Keeps the low 16 bits as a two's-complement value instead of clamping, so 40000 would become
    // -25536.
    int16_t operator()(int32_t s) const { return static_cast<int16_t>(static_cast<uint16_t>(s)); }
};
// S / 571 rounded to nearest (571 is odd: no ties).
struct Gauss571Of16s {
    int16_t operator()(int32_t s) const { return SatS16(DivRoundOdd(s, 571)); }
};

// The 8u Gauss row filters, eight entries per step: the outer pair, the
// inner pair and the centre widened to 16 bits, every weighted row exact in
// unsigned 16-bit lanes (F3 reaches 65025).
template <int CH>
inline void GaussRowFilters8u(const void* src, void* f1, void* f2, void* f3, int n)
{
    const auto* p = static_cast<const uint8_t*>(src);
    uint16_t* out[3] = {static_cast<uint16_t*>(f1), static_cast<uint16_t*>(f2), static_cast<uint16_t*>(f3)};
    const __m128i z = _mm_setzero_si128();
    // ld reads eight bytes at p + i and zero-extends them to eight 16-bit lanes.
    auto ld = [&](int i) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), z); };
    int i = 0;
#if PIX_LEVEL >= 3
    // Sixteen entries per step: the byte pairs (p0, p1), (p3, p4) and
    // (p2, 0) times byte weights; each pair's sum stays below 2^15 and the
    // three sums add up exactly in unsigned 16-bit lanes.
    for (; i + 16 <= n; i += 16) {
        auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k * CH)); };
        const __m128i p0 = at(0), p1 = at(1), p2 = at(2), p3 = at(3), p4 = at(4);
        // Unpacking puts the bytes p0 and p1 side by side in each 16-bit lane (likewise p3 with
        // p4, and p2 with a zero byte). _mm_maddubs_epi16 then multiplies them by the low and high
        // weight bytes and adds each pair.
        const __m128i pairs[2][3] = {{_mm_unpacklo_epi8(p0, p1), _mm_unpacklo_epi8(p3, p4), _mm_unpacklo_epi8(p2, z)},
                                     {_mm_unpackhi_epi8(p0, p1), _mm_unpackhi_epi8(p3, p4), _mm_unpackhi_epi8(p2, z)}};
        for (int k = 0; k < 3; ++k) {
            const MaskRow& m = kGauss[k];
            // maddubs reads the weights as signed bytes, so each weight must be 127 or less. The
            // first word puts outer on p0 and inner on p1; the second swaps them to match the
            // order p3, p4. The largest pair term is F3's centre, 127*255 = 32385, which stays
            // below the saturation limit of 32767.
            const __m128i w[3] = {_mm_set1_epi16(static_cast<short>(m.outer | (m.inner << 8))),
                                  _mm_set1_epi16(static_cast<short>(m.inner | (m.outer << 8))),
                                  _mm_set1_epi16(static_cast<short>(m.centre))};
            for (int h = 0; h < 2; ++h) {
                const __m128i v = _mm_add_epi16(
                    _mm_add_epi16(_mm_maddubs_epi16(pairs[h][0], w[0]), _mm_maddubs_epi16(pairs[h][1], w[1])),
                    _mm_maddubs_epi16(pairs[h][2], w[2]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + i + 8 * h), v);
            }
        }
    }
#endif
    // _mm_mullo_epi16 keeps only the low 16 bits. That is exact here because no weighted row
    // exceeds 255*255 = 65025.
    for (; i + 8 <= n; i += 8) {
        const __m128i e = _mm_add_epi16(ld(i), ld(i + 4 * CH));
        const __m128i d = _mm_add_epi16(ld(i + CH), ld(i + 3 * CH));
        const __m128i c = ld(i + 2 * CH);
        for (int k = 0; k < 3; ++k) {
            const __m128i v =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(static_cast<short>(kGauss[k].outer))),
                                            _mm_mullo_epi16(d, _mm_set1_epi16(static_cast<short>(kGauss[k].inner)))),
                              _mm_mullo_epi16(c, _mm_set1_epi16(static_cast<short>(kGauss[k].centre))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + i), v);
        }
    }
    // The tail goes through the scalar RowFilters with the same window, so any n works, including
    // n below 8.
    if (i < n)
        RowFilters<kGauss, uint8_t, uint16_t, CH>(p + i, out[0] + i, out[1] + i, out[2] + i, n - i);
}

// The 8u Gauss combine: S times the float nearest to 1/571, converted in the
// SSE rounding mode (the driver sets nearest-even, under which the result is
// the nearest integer to S / 571 for every S of five weighted rows).
inline float Reciprocal571()
{
    const uint32_t bits = 0x3AE58C54u;
    float r;
    // memcpy moves the four bytes into the float without breaking aliasing rules.
    std::memcpy(&r, &bits, 4);
    return r;
}
struct Gauss571Float {
    float r = Reciprocal571();
    // _mm_cvtss_si32 rounds in the current SSE mode, as _mm_cvtps_epi32 does in the vector loops,
    // so tail samples round exactly like vector ones.
    uint8_t operator()(int32_t s) const { return SatU8(_mm_cvtss_si32(_mm_set_ss(static_cast<float>(s) * r))); }
};
// Reads five rows of uint16 entries of the kind GaussRowFilters8u writes, and writes n bytes to
// dst.
template <bool AC4>
inline void GaussCombine8u(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst,
                           int n)
{
    const uint16_t* r[5] = {static_cast<const uint16_t*>(r0), static_cast<const uint16_t*>(r1),
                            static_cast<const uint16_t*>(r2), static_cast<const uint16_t*>(r3),
                            static_cast<const uint16_t*>(r4)};
    auto* d = static_cast<uint8_t*>(dst);
    const __m128i z = _mm_setzero_si128();
    const __m128 scale = _mm_set1_ps(Reciprocal571());
    // The top byte of each 32-bit lane is byte 3, 7, 11 or 15 of a 16-byte step. These are the
    // alpha bytes AC4 leaves alone, provided dst starts on a pixel.
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int i = 0;
    // Sixteen entries per step: the outer rows' entries (each below 7651)
    // and the inner rows' (each below 32641) summed in 16-bit lanes first.
    for (; i + 16 <= n; i += 16) {
        __m128i v[2];
        for (int h = 0; h < 2; ++h) {
            auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[k] + i + 8 * h)); };
            // The outer sum peaks at 2*7650 = 15300 and the inner at 2*32640 = 65280, so both fit
            // unsigned 16 bits. Widening must therefore use zero extension, not sign extension.
            // The centre row alone reaches 65025, so it is added only in 32 bits.
            const __m128i outer = _mm_add_epi16(at(0), at(4)), inner = _mm_add_epi16(at(1), at(3)), centre = at(2);
            __m128i lo = _mm_add_epi32(_mm_unpacklo_epi16(outer, z), _mm_unpacklo_epi16(inner, z));
            __m128i hi = _mm_add_epi32(_mm_unpackhi_epi16(outer, z), _mm_unpackhi_epi16(inner, z));
            lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(centre, z));
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(centre, z));
            // The total peaks at 571*255 = 145605, which is exact in float, and the scaled result
            // rounds to at most 255.
            lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
            hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
            // packs_epi32 and then packus_epi16 narrow the 32-bit results to bytes with
            // saturation.
            v[h] = _mm_packs_epi32(lo, hi);
        }
        __m128i b = _mm_packus_epi16(v[0], v[1]);
        if (AC4) {
            // Reads the old 16 destination bytes and blends them: old bytes where keep is set, new
            // bytes everywhere else.
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            b = _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, b));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), b);
    }
    // With eight entries per step, all five rows are summed directly in 32-bit lanes.
    for (; i + 8 <= n; i += 8) {
        __m128i lo = z, hi = z;
        for (int k = 0; k < 5; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[k] + i));
            lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(v, z));
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(v, z));
        }
        lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
        __m128i v = _mm_packs_epi32(lo, hi);
        // Packing v with itself puts the eight result bytes in the low half, and only those eight
        // bytes are stored.
        v = _mm_packus_epi16(v, v);
        if (AC4) {
            // Only keep's lanes 0 and 1 fall within the eight loaded bytes, so bytes 3 and 7 are
            // the ones preserved.
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
            v = _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, v));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), v);
    }
    if (i < n) {
        const uint16_t* t[5];
        for (int k = 0; k < 5; ++k)
            t[k] = r[k] + i;
        // i is a multiple of 8 here, so Combine's i & 3 test on d + i still lands on the same
        // alpha bytes.
        Combine<uint16_t, uint8_t, AC4>(t[0], t[1], t[2], t[3], t[4], d + i, n - i, Gauss571Float{});
    }
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

// Each expansion defines one exported kernel that forwards to the template with a fixed mask,
// sample type, entry type and channel count.
#define PIX_FILTER_ROWFILTERS_DEF(Name, R, S, E, CH)                                                                   \
    void PIX_VFN(Name)(const void* src, void* f1, void* f2, void* f3, int n)                                           \
    {                                                                                                                  \
        RowFilters<R, S, E, CH>(src, f1, f2, f3, n);                                                                   \
    }
// Laplace rows of 8-bit samples fit int16 entries. 16-bit samples use int32 entries, as does the
// 16s Gauss, whose F3 can reach 255*32767.
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8uC1, kLaplace, uint8_t, int16_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8uC3, kLaplace, uint8_t, int16_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8uC4, kLaplace, uint8_t, int16_t, 4)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters8sC1, kLaplace, int8_t, int16_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters16sC1, kLaplace, int16_t, int32_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters16sC3, kLaplace, int16_t, int32_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Laplace5x5RowFilters16sC4, kLaplace, int16_t, int32_t, 4)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters16sC1, kGauss, int16_t, int32_t, 1)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters16sC3, kGauss, int16_t, int32_t, 3)
PIX_FILTER_ROWFILTERS_DEF(Gauss5x5RowFilters16sC4, kGauss, int16_t, int32_t, 4)
#undef PIX_FILTER_ROWFILTERS_DEF

#define PIX_FILTER_COMBINE_DEF(Name, E, D, AC4, F)                                                                     \
    void PIX_VFN(Name)(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst,      \
                       int n)                                                                                          \
    {                                                                                                                  \
        Combine<E, D, AC4>(r0, r1, r2, r3, r4, dst, n, F{});                                                           \
    }
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine8u, int16_t, uint8_t, false, Clamp8u)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine8uAC4, int16_t, uint8_t, true, Clamp8u)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine16s, int32_t, int16_t, false, Clamp16s)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine16sAC4, int32_t, int16_t, true, Clamp16s)
PIX_FILTER_COMBINE_DEF(Laplace5x5Combine8u16s, int16_t, int16_t, false, Wrap16s)
PIX_FILTER_COMBINE_DEF(Gauss5x5Combine16s, int32_t, int16_t, false, Gauss571Of16s)
PIX_FILTER_COMBINE_DEF(Gauss5x5Combine16sAC4, int32_t, int16_t, true, Gauss571Of16s)
#undef PIX_FILTER_COMBINE_DEF

#define PIX_FILTER_GAUSS8U_DEF(CH)                                                                                     \
    void PIX_VFN(Gauss5x5RowFilters8uC##CH)(const void* src, void* f1, void* f2, void* f3, int n)                      \
    {                                                                                                                  \
        GaussRowFilters8u<CH>(src, f1, f2, f3, n);                                                                     \
    }
PIX_FILTER_GAUSS8U_DEF(1)
PIX_FILTER_GAUSS8U_DEF(3)
PIX_FILTER_GAUSS8U_DEF(4)
#undef PIX_FILTER_GAUSS8U_DEF

void PIX_VFN(Gauss5x5Combine8u)(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4,
                                void* dst, int n)
{
    GaussCombine8u<false>(r0, r1, r2, r3, r4, dst, n);
}
void PIX_VFN(Gauss5x5Combine8uAC4)(const void* r0, const void* r1, const void* r2, const void* r3, const void* r4,
                                   void* dst, int n)
{
    // The AC4 form leaves byte 3 of each four-byte pixel as it was.
    GaussCombine8u<true>(r0, r1, r2, r3, r4, dst, n);
}
