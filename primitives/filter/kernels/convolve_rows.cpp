// Convolution row kernels of one SIMD level: row sums of 8-bit rows with
// packed 16-bit tap pairs (one multiply-add gives two products for four
// values), the outputs to 8u, 16s and alpha-keeping 8u, the column sums and
// the 16-bit row sums.
#include "pix/pix_kernel.h"

#include <type_traits>

#include "filter_level.h"
#include "filter_wide.h"

namespace PIX_KNS {
namespace {

inline int16_t Tap(const int16_t* packed, int i)
{
    return packed[8 * (i / 2) + (i & 1)];
}

// Four 32-bit lanes of pair products: bytes x (first of each pair) and y
// (second), interleaved and widened, times the tap pair k.
struct PairMadd {
    __m128i k;
    // 16 values.
    void Add16(__m128i x, __m128i y, __m128i acc[4]) const
    {
        const __m128i z = _mm_setzero_si128();
        const __m128i lo = _mm_unpacklo_epi8(x, y);
        const __m128i hi = _mm_unpackhi_epi8(x, y);
        acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, z), k));
        acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, z), k));
        acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, z), k));
        acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, z), k));
    }
    // 8 values (the low 8 bytes of x and y).
    void Add8(__m128i x, __m128i y, __m128i acc[2]) const
    {
        const __m128i z = _mm_setzero_si128();
        const __m128i lo = _mm_unpacklo_epi8(x, y);
        acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, z), k));
        acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, z), k));
    }
};

// sums[v] (+)= sum over i < n of c_i * src[v + ch * i], v < ch * width.
// Every load stays inside the window: the second byte of an odd last pair
// is zero, not read.
template <int CH>
void RowSum(const uint8_t* src, int32_t* sums, int width, const int16_t* packed, int n, int rowIndex)
{
    const int count = CH * width;
    const int pairs = n / 2;
    const bool odd = n & 1;
    const __m128i z = _mm_setzero_si128();
    int v = 0;
    for (; v + 16 <= count; v += 16) {
        __m128i acc[4];
        for (int q = 0; q < 4; ++q)
            acc[q] = rowIndex ? Load16(sums + v + 4 * q) : z;
        const uint8_t* p = src + v;
        for (int m = 0; m < pairs; ++m, p += 2 * CH)
            PairMadd{Load16(packed + 8 * m)}.Add16(Load16(p), Load16(p + CH), acc);
        if (odd)
            PairMadd{Load16(packed + 8 * pairs)}.Add16(Load16(p), z, acc);
        for (int q = 0; q < 4; ++q)
            Store16(sums + v + 4 * q, acc[q]);
    }
    if (v + 8 <= count) {
        __m128i acc[2];
        for (int q = 0; q < 2; ++q)
            acc[q] = rowIndex ? Load16(sums + v + 4 * q) : z;
        const uint8_t* p = src + v;
        for (int m = 0; m < pairs; ++m, p += 2 * CH)
            PairMadd{Load16(packed + 8 * m)}.Add8(Load8(p), Load8(p + CH), acc);
        if (odd)
            PairMadd{Load16(packed + 8 * pairs)}.Add8(Load8(p), z, acc);
        for (int q = 0; q < 2; ++q)
            Store16(sums + v + 4 * q, acc[q]);
        v += 8;
    }
    for (; v < count; ++v) {
        uint32_t s = rowIndex ? static_cast<uint32_t>(sums[v]) : 0;
        for (int i = 0; i < n; ++i)
            s += static_cast<uint32_t>(Tap(packed, i)) * src[v + CH * i];
        sums[v] = static_cast<int32_t>(s);
    }
}

// The output arithmetic of the sums, four lanes at a time and one value at
// a time, giving the same value: a shift rounding to even without wrapping,
// or the single-precision product clamped to the 16-bit range (so that a
// product beyond 2^31 saturates by its sign) and rounded to even.
struct ShiftOut {
    int k;
    __m128i cnt, mask, half, one;
    explicit ShiftOut(int shift)
        : k(shift), cnt(_mm_cvtsi32_si128(shift)), mask(_mm_set1_epi32((1 << shift) - 1)),
          half(_mm_set1_epi32((1 << (shift - 1)) - 1)), one(_mm_set1_epi32(1))
    {
    }
    __m128i operator()(__m128i s) const
    {
        const __m128i hi = _mm_sra_epi32(s, cnt);
        const __m128i t = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(s, mask), half), _mm_and_si128(hi, one));
        return _mm_add_epi32(hi, _mm_sra_epi32(t, cnt));
    }
    int32_t operator()(int32_t s) const { return ShiftRoundEven(s, k); }
    // The same in 16-bit lanes, for sums within -2^15 .. 2^15 - 1 and a
    // shift of at most 14 (every intermediate then fits 16 bits).
    bool Fits16() const { return k <= 14; }
    __m128i Round16(__m128i s) const
    {
        const __m128i m16 = _mm_packs_epi32(mask, mask), h16 = _mm_packs_epi32(half, half);
        const __m128i hi = _mm_sra_epi16(s, cnt);
        const __m128i t =
            _mm_add_epi16(_mm_add_epi16(_mm_and_si128(s, m16), h16), _mm_and_si128(hi, _mm_set1_epi16(1)));
        return _mm_add_epi16(hi, _mm_sra_epi16(t, cnt));
    }
};

struct ScaleOut {
    float scale;
    __m128 vscale, lo, hi;
    explicit ScaleOut(float sc)
        : scale(sc), vscale(_mm_set1_ps(sc)), lo(_mm_set1_ps(-32768.0f)), hi(_mm_set1_ps(32767.0f))
    {
    }
    __m128i operator()(__m128i s) const
    {
        const __m128 p = _mm_mul_ps(_mm_cvtepi32_ps(s), vscale);
        return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(p, lo), hi));
    }
    int32_t operator()(int32_t s) const
    {
        const float p = static_cast<float>(s) * scale;
        return _mm_cvtss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(p), lo), hi));
    }
};

template <class Out>
void SumsTo8uWith(const int32_t* sums, int count, uint8_t* dst, const Out& out)
{
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m128i a = _mm_packs_epi32(out(Load16(sums + k)), out(Load16(sums + k + 4)));
        const __m128i b = _mm_packs_epi32(out(Load16(sums + k + 8)), out(Load16(sums + k + 12)));
        Store16(dst + k, _mm_packus_epi16(a, b));
    }
    if (k + 8 <= count) {
        const __m128i a = _mm_packs_epi32(out(Load16(sums + k)), out(Load16(sums + k + 4)));
        Store8(dst + k, _mm_packus_epi16(a, a));
        k += 8;
    }
    if (k + 4 <= count) {
        const __m128i a = _mm_packs_epi32(out(Load16(sums + k)), out(Load16(sums + k)));
        Store4(dst + k, _mm_packus_epi16(a, a));
        k += 4;
    }
    for (; k < count; ++k)
        dst[k] = SatU8(out(sums[k]));
}

template <class Out>
void SumsTo16sWith(const int32_t* sums, int count, int16_t* dst, const Out& out)
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
        Store16(dst + k, _mm_packs_epi32(out(Load16(sums + k)), out(Load16(sums + k + 4))));
    for (; k < count; ++k)
        dst[k] = SatS16(out(sums[k]));
}

// Every value but the fourth of each pixel; a last partial pixel gets its
// colour values as well.
template <class Out>
void SumsTo8uAC4With(const int32_t* sums, int count, uint8_t* dst, const Out& out)
{
    int k = 0;
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (; k + 16 <= count; k += 16) {
        const __m128i a = _mm_packs_epi32(out(Load16(sums + k)), out(Load16(sums + k + 4)));
        const __m128i b = _mm_packs_epi32(out(Load16(sums + k + 8)), out(Load16(sums + k + 12)));
        const __m128i v = _mm_packus_epi16(a, b);
        const __m128i old = Load16(dst + k);
        Store16(dst + k, _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, v)));
    }
    for (; k < count; ++k)
        if ((k & 3) != 3)
            dst[k] = SatU8(out(sums[k]));
}

// Sixteen values per step with every tap pair of the kernel in registers.
template <class Out>
void TapPairsRowWith(const uint8_t* top, const ConvolveTapPairs& pairs, int count, uint8_t* dst, const Out& out)
{
    const __m128i z = _mm_setzero_si128();
    int v = 0;
#if PIX_LEVEL >= 3
    // Small taps: byte pairs times byte taps into 16-bit sums, exact; a
    // shift of those sums rounds in 16-bit lanes.
    constexpr bool kShift = std::is_same_v<Out, ShiftOut>;
    bool round16 = false;
    if constexpr (kShift)
        round16 = pairs.bytes && out.Fits16();
#if PIX_LEVEL == 5
    if constexpr (kShift)
        if (round16 && PixWideKernels.load(std::memory_order_relaxed) != 0)
            v = pixwide::ConvolveBytePairsRow(top, pairs.offA, pairs.offB, pairs.taps8, pairs.count, count, dst, out.k);
#endif
    if (pairs.bytes)
        for (; v + 16 <= count; v += 16) {
            __m128i lo = z, hi = z;
            const uint8_t* p = top + v;
            for (int q = 0; q < pairs.count; ++q) {
                const __m128i x = Load16(p + pairs.offA[q]);
                const __m128i y = pairs.offB[q] < 0 ? z : Load16(p + pairs.offB[q]);
                const __m128i k = Load16(pairs.taps8[q]);
                lo = _mm_add_epi16(lo, _mm_maddubs_epi16(_mm_unpacklo_epi8(x, y), k));
                hi = _mm_add_epi16(hi, _mm_maddubs_epi16(_mm_unpackhi_epi8(x, y), k));
            }
            if constexpr (kShift)
                if (round16) {
                    Store16(dst + v, _mm_packus_epi16(out.Round16(lo), out.Round16(hi)));
                    continue;
                }
            auto wide = [](__m128i h, bool high) {
                const __m128i d = high ? _mm_unpackhi_epi16(h, h) : _mm_unpacklo_epi16(h, h);
                return _mm_srai_epi32(d, 16);
            };
            const __m128i a = _mm_packs_epi32(out(wide(lo, false)), out(wide(lo, true)));
            const __m128i b = _mm_packs_epi32(out(wide(hi, false)), out(wide(hi, true)));
            Store16(dst + v, _mm_packus_epi16(a, b));
        }
#endif
    for (; v + 16 <= count; v += 16) {
        __m128i acc[4] = {z, z, z, z};
        const uint8_t* p = top + v;
        for (int q = 0; q < pairs.count; ++q)
            PairMadd{Load16(pairs.taps[q])}.Add16(Load16(p + pairs.offA[q]),
                                                  pairs.offB[q] < 0 ? z : Load16(p + pairs.offB[q]), acc);
        const __m128i a = _mm_packs_epi32(out(acc[0]), out(acc[1]));
        const __m128i b = _mm_packs_epi32(out(acc[2]), out(acc[3]));
        Store16(dst + v, _mm_packus_epi16(a, b));
    }
    for (; v < count; ++v) {
        uint32_t s = 0;
        for (int q = 0; q < pairs.count; ++q) {
            s += static_cast<uint32_t>(pairs.taps[q][0]) * top[pairs.offA[q] + v];
            if (pairs.offB[q] >= 0)
                s += static_cast<uint32_t>(pairs.taps[q][1]) * top[pairs.offB[q] + v];
        }
        dst[v] = SatU8(out(static_cast<int32_t>(s)));
    }
}

}  // namespace

void ConvolveTapPairsRow(const uint8_t* top, const ConvolveTapPairs& pairs, int count, uint8_t* dst, float scale,
                         int shift)
{
    if (shift > 0)
        TapPairsRowWith(top, pairs, count, dst, ShiftOut(shift));
    else
        TapPairsRowWith(top, pairs, count, dst, ScaleOut(scale));
}

namespace {
}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

void PIX_VFN(ConvolveRowSum8uC1)(const uint8_t* src, int32_t* sums, int width, const int16_t* packed, int n,
                                 int rowIndex)
{
    RowSum<1>(src, sums, width, packed, n, rowIndex);
}
void PIX_VFN(ConvolveRowSum8uC3)(const uint8_t* src, int32_t* sums, int width, const int16_t* packed, int n,
                                 int rowIndex)
{
    RowSum<3>(src, sums, width, packed, n, rowIndex);
}
void PIX_VFN(ConvolveRowSum8uC4)(const uint8_t* src, int32_t* sums, int width, const int16_t* packed, int n,
                                 int rowIndex)
{
    RowSum<4>(src, sums, width, packed, n, rowIndex);
}

void PIX_VFN(ConvolveSumsTo8u)(const int32_t* sums, int count, uint8_t* dst, float scale, int shift)
{
    if (shift > 0)
        SumsTo8uWith(sums, count, dst, ShiftOut(shift));
    else
        SumsTo8uWith(sums, count, dst, ScaleOut(scale));
}

void PIX_VFN(ConvolveSumsTo16s)(const int32_t* sums, int count, int16_t* dst, float scale, int shift)
{
    if (shift > 0)
        SumsTo16sWith(sums, count, dst, ShiftOut(shift));
    else
        SumsTo16sWith(sums, count, dst, ScaleOut(scale));
}

void PIX_VFN(ConvolveSumsTo8uAC4)(const int32_t* sums, int count, uint8_t* dst, float scale, int shift)
{
    if (shift > 0)
        SumsTo8uAC4With(sums, count, dst, ShiftOut(shift));
    else
        SumsTo8uAC4With(sums, count, dst, ScaleOut(scale));
}

// sums[x] = sum over i < n of c_i * src[x + i * srcStep]: tap i weights
// source row i. Eight pixels per step, two rows per multiply-add.
void PIX_VFN(ConvolveColumnSum8uC1)(const uint8_t* src, int32_t* sums, int width, const int16_t* packed, int n, int,
                                    int srcStep)
{
    const int pairs = n / 2;
    const __m128i z = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i acc[2] = {z, z};
        for (int m = 0; m < pairs; ++m) {
            const uint8_t* r = RowOf(src, srcStep, 2 * m) + x;
            PairMadd{Load16(packed + 8 * m)}.Add8(Load8(r), Load8(RowOf(r, srcStep, 1)), acc);
        }
        if (n & 1)
            PairMadd{Load16(packed + 8 * pairs)}.Add8(Load8(RowOf(src, srcStep, n - 1) + x), z, acc);
        Store16(sums + x, acc[0]);
        Store16(sums + x + 4, acc[1]);
    }
    for (; x < width; ++x) {
        uint32_t s = 0;
        for (int i = 0; i < n; ++i)
            s += static_cast<uint32_t>(Tap(packed, i)) * RowOf(src, srcStep, i)[x];
        sums[x] = static_cast<int32_t>(s);
    }
}

// The column sums of the windows that start at source rows 0 and 1, the
// second row at `secondOffset` bytes from the first. The taps come in the
// overlapped form: per group of m taps, m + 1 vectors (c[k-1], c[k]).
void PIX_VFN(ConvolveColumnSumPair8uC1)(const uint8_t* src, int32_t* sums, int width, const int16_t* packed, int n, int,
                                        int srcStep, int secondOffset)
{
    int16_t taps[64];
    int16_t* tapv = n <= 64 ? taps : nullptr;
    // Taps beyond the local array are read straight from the packed form.
    auto tapAt = [&](int i) {
        int a = 0, off = 0;
        for (int left = n;;) {
            const int m = left > 5 ? 4 : left;
            if (i < a + m)
                return packed[8 * (off + i - a) + 1];
            off += m + 1;
            a += m;
            left -= m;
        }
    };
    if (tapv)
        for (int i = 0; i < n; ++i)
            tapv[i] = tapAt(i);
    int32_t* sums2 = RowOf(sums, secondOffset, 1);
    for (int x = 0; x < width; ++x) {
        uint32_t s = 0, s2 = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t c = static_cast<uint32_t>(tapv ? tapv[i] : tapAt(i));
            s += c * RowOf(src, srcStep, i)[x];
            s2 += c * RowOf(src, srcStep, i + 1)[x];
        }
        sums[x] = static_cast<int32_t>(s);
        sums2[x] = static_cast<int32_t>(s2);
    }
}

// As the 8-bit row sums, with signed 16-bit samples.
void PIX_VFN(ConvolveRowSum16sC1)(const int16_t* src, int32_t* sums, int width, const int16_t* packed, int n,
                                  int rowIndex)
{
    const int pairs = n / 2;
    const bool odd = n & 1;
    const __m128i z = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i a0 = rowIndex ? Load16(sums + x) : z, a1 = rowIndex ? Load16(sums + x + 4) : z;
        const int16_t* p = src + x;
        for (int m = 0; m <= pairs; ++m, p += 2) {
            if (m == pairs && !odd)
                break;
            const __m128i k = Load16(packed + 8 * m);
            const __m128i u = Load16(p);
            const __m128i w = (m == pairs) ? z : Load16(p + 1);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(u, w), k));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(u, w), k));
        }
        Store16(sums + x, a0);
        Store16(sums + x + 4, a1);
    }
    for (; x < width; ++x) {
        uint32_t s = rowIndex ? static_cast<uint32_t>(sums[x]) : 0;
        for (int i = 0; i < n; ++i)
            s += static_cast<uint32_t>(static_cast<int32_t>(Tap(packed, i)) * src[x + i]);
        sums[x] = static_cast<int32_t>(s);
    }
}
