// 256-bit (AVX2) linear resize of one-channel 8u images: the row values and
// the column blend of variant 5's 128-bit code, sixteen columns a step, and
// each destination row in one pass over its columns that forms the row
// values of its fresh source rows in registers and blends them at once.
// Compiled with -mavx2: nothing here may be reachable except through
// PixWideKernels.
#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "resize_wide.h"

namespace {

constexpr int kOne = 16384;  // Q14 1.0

// Row values carry 6 fraction bits: h = (a*w0 + b*w1 + 128) >> 8 for the
// samples a, b at a column's offset and the one after it; w0 + w1 = 16384
// (the weights of column j are cw[2j], cw[2j + 1]). The blend of the upper
// row's value u and the lower row's l with the row weight w below 16384 is
// (u + (2(l - u) * 2w >> 16) + 32) >> 6; w = 16384 takes the lower row alone.
inline int RowValue(const uint8_t* s, const int32_t* co, const int16_t* cw, int j)
{
    const uint8_t* p = s + co[j];
    return (p[0] * cw[2 * j] + p[1] * cw[2 * j + 1] + 128) >> 8;
}
inline uint8_t Blend(int u, int l, int w2)
{
    return static_cast<uint8_t>((u + ((2 * (l - u) * w2) >> 16) + 32) >> 6);
}

// The byte shuffles of the row values, made once per image: a block of
// eight columns takes its sample pairs by one shuffle of the 16 bytes from
// its first offset when they lie in them and end at or before the row's
// last byte read, and every weight pair of the block sums to 16384 with the
// second weight below 16384. The shuffle puts each column's pair a, b in a
// 16-bit lane. Other blocks (and those past kColumns) load their pairs one
// by one, marked by 0x80 in byte 0 (a shuffle's byte 0 is always 0); `run`
// marks the steps of 32 columns that are four shuffled blocks. Twice the
// second weight of each column is kept beside them.
constexpr int kColumns = 4096;
struct Plan {
    const int32_t* co;
    const int16_t* cw;
    int n;
    int windowed;  // columns that have a block entry
    alignas(32) uint8_t mask[kColumns / 8][16];
    alignas(32) int16_t w2[kColumns];
    bool run[kColumns / 32];
};

void MakePlan(int n, const int32_t* co, const int16_t* cw, Plan* p)
{
    p->co = co;
    p->cw = cw;
    p->n = n;
    const int blocks = n < kColumns ? n / 8 : kColumns / 8;
    p->windowed = blocks * 8;
    // Columns rise with the destination column: the last pair ends the row.
    const int64_t end = int64_t{co[n - 1]} + 1;
    for (int b = 0; b < blocks; ++b) {
        const int32_t* c = co + 8 * b;
        bool fits = end - c[0] >= 15;
        for (int i = 0; i < 8; ++i) {
            const int64_t k = int64_t{c[i]} - c[0];
            const int w0 = cw[16 * b + 2 * i], w1 = cw[16 * b + 2 * i + 1];
            fits = fits && k >= 0 && k <= 14 && w0 + w1 == kOne && w1 < kOne;
            p->mask[b][2 * i] = static_cast<uint8_t>(k);
            p->mask[b][2 * i + 1] = static_cast<uint8_t>(k + 1);
        }
        if (!fits)
            p->mask[b][0] = 0x80;
    }
    for (int j = 0; j < blocks * 8; ++j)
        p->w2[j] = static_cast<int16_t>(2 * cw[2 * j + 1]);
    for (int r = 0; r < blocks / 4; ++r)
        p->run[r] = (p->mask[4 * r][0] | p->mask[4 * r + 1][0] | p->mask[4 * r + 2][0] | p->mask[4 * r + 3][0]) == 0;
}

inline int U16At(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline __m128i Load16(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline __m256i Load32(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store32(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The row values of sixteen pairs a, b (bytes of the 16-bit lanes of x):
// 64a + ((b - a)*w1 + 128) >> 8 = (a*w0 + b*w1 + 128) >> 8 for w0 + w1 =
// 16384, the second term one rounding high multiply of 64(b - a) by 2w1
// (w1 below 16384).
[[gnu::always_inline]] inline __m256i PairValues(__m256i x, __m256i w2)
{
    const __m256i a64 = _mm256_maddubs_epi16(x, _mm256_set1_epi16(64));
    const __m256i d64 = _mm256_maddubs_epi16(x, _mm256_set1_epi16(static_cast<int16_t>(0x40C0)));  // -64, 64
    return _mm256_add_epi16(a64, _mm256_mulhrs_epi16(d64, w2));
}

// The row values of the eight columns from j (a multiple of 8) of row s
// whose block takes no shuffle: the pairs one by one.
[[gnu::noinline]] __m128i GatheredValues8(const Plan& p, const uint8_t* s, int j)
{
    const int32_t* co = p.co;
    const __m128i v = [&]<int... I>(std::integer_sequence<int, I...>)
    {
        __m128i x = _mm_setzero_si128();
        ((x = _mm_insert_epi16(x, U16At(s + co[j + I]), I)), ...);
        return x;
    }
    (std::make_integer_sequence<int, 8>());
    const __m128i z = _mm_setzero_si128(), round = _mm_set1_epi32(128);
    auto sum = [&](__m128i pairs, const int16_t* w) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, Load16(w)), round), 8);
    };
    return _mm_packs_epi32(sum(_mm_unpacklo_epi8(v, z), p.cw + 2 * j), sum(_mm_unpackhi_epi8(v, z), p.cw + 2 * j + 8));
}

// The row values of the eight columns from j (a multiple of 8) of row s.
inline __m128i Values8(const Plan& p, const uint8_t* s, int j)
{
    if (j < p.windowed && p.mask[j / 8][0] == 0) {
        const __m128i x = _mm_shuffle_epi8(Load16(s + p.co[j]), Load16(p.mask[j / 8]));
        return _mm256_castsi256_si128(PairValues(_mm256_castsi128_si256(x), _mm256_castsi128_si256(Load16(p.w2 + j))));
    }
    return GatheredValues8(p, s, j);
}

// The same for the sixteen columns from j: one shuffle for two shuffled
// blocks (Run: the caller knows they are), one window in each 128-bit lane.
template <bool Run>
[[gnu::always_inline]] inline __m256i Values16(const Plan& p, const uint8_t* s, int j)
{
    const int b = j / 8;
    if (Run || (j + 16 <= p.windowed && (p.mask[b][0] | p.mask[b + 1][0]) == 0)) {
        const __m256i x = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + p.co[j + 8]),
                                              reinterpret_cast<const __m128i*>(s + p.co[j]));
        return PairValues(_mm256_shuffle_epi8(x, Load32(p.mask[b])), Load32(p.w2 + j));
    }
    return _mm256_set_m128i(Values8(p, s, j + 8), Values8(p, s, j));
}

// Sixteen blended values (0 to 255 in 16-bit lanes) of the row values u and
// l with w2 = 2w below 32768.
[[gnu::always_inline]] inline __m256i Blend16(__m256i u, __m256i l, __m256i w2)
{
    const __m256i d = _mm256_sub_epi16(l, u);
    const __m256i v = _mm256_add_epi16(u, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), w2));
    return _mm256_srai_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(32)), 6);
}

// The row values of the whole row s into out.
void RowValues(const Plan& p, const uint8_t* s, int16_t* out)
{
    int j = 0;
    for (; j + 16 <= p.n; j += 16)
        Store32(out + j, Values16<false>(p, s, j));
    for (; j < p.n; ++j)
        out[j] = static_cast<int16_t>(RowValue(s, p.co, p.cw, j));
}

// One source row of a destination row: its row values in buf, formed from
// the source row src into buf first where the row is fresh.
struct Row {
    const uint8_t* src;
    int16_t* buf;
};
template <bool Fresh, bool Run>
[[gnu::always_inline]] inline __m256i Values16(const Plan& p, const Row& r, int j)
{
    if constexpr (!Fresh) {
        return Load32(r.buf + j);
    } else {
        const __m256i v = Values16<Run>(p, r.src, j);
        Store32(r.buf + j, v);
        return v;
    }
}
template <bool Fresh>
inline int Value(const Plan& p, const Row& r, int j)
{
    if constexpr (Fresh)
        r.buf[j] = static_cast<int16_t>(RowValue(r.src, p.co, p.cw, j));
    return r.buf[j];
}

// Thirty-two blended bytes of the columns from j of d (and, where N is 2,
// of d2 with the weights vw2), where the four blocks are shuffled: every
// load first, then the stores (which may alias them).
template <bool FU, bool FL, int N>
[[gnu::always_inline]] inline void Blend32Run(const Plan& p, const int32_t* co, const Row& u, const Row& l, __m256i vw,
                                              uint8_t* d, __m256i vw2, uint8_t* d2, int j)
{
    const ptrdiff_t c0 = co[j], c1 = co[j + 8], c2 = co[j + 16], c3 = co[j + 24];
    // The step's shuffles and weights (rows formed from the source only).
    const uint8_t* mask = nullptr;
    const int16_t* w2 = nullptr;
    if constexpr (FU || FL) {
        mask = p.mask[j / 8];
        w2 = p.w2 + j;
    }
    auto formed = [&](const uint8_t* s, int k, ptrdiff_t a, ptrdiff_t b) {
        const __m256i x =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + b), reinterpret_cast<const __m128i*>(s + a));
        return PairValues(_mm256_shuffle_epi8(x, Load32(mask + 2 * k)), Load32(w2 + k));
    };
    const __m256i u0 = FU ? formed(u.src, 0, c0, c1) : Load32(u.buf + j);
    const __m256i u1 = FU ? formed(u.src, 16, c2, c3) : Load32(u.buf + j + 16);
    const __m256i l0 = FL ? formed(l.src, 0, c0, c1) : Load32(l.buf + j);
    const __m256i l1 = FL ? formed(l.src, 16, c2, c3) : Load32(l.buf + j + 16);
    const __m256i out = _mm256_permute4x64_epi64(_mm256_packus_epi16(Blend16(u0, l0, vw), Blend16(u1, l1, vw)), 0xD8);
    const __m256i out2 =
        N == 2 ? _mm256_permute4x64_epi64(_mm256_packus_epi16(Blend16(u0, l0, vw2), Blend16(u1, l1, vw2)), 0xD8) : out;
    if constexpr (FU) {
        Store32(u.buf + j, u0);
        Store32(u.buf + j + 16, u1);
    }
    if constexpr (FL) {
        Store32(l.buf + j, l0);
        Store32(l.buf + j + 16, l1);
    }
    Store32(d + j, out);
    if constexpr (N == 2)
        Store32(d2 + j, out2);
}
// The same for any blocks.
template <bool FU, bool FL, int N>
[[gnu::always_inline]] inline void Blend32(const Plan& p, const Row& u, const Row& l, __m256i vw, uint8_t* d,
                                           __m256i vw2, uint8_t* d2, int j)
{
    const __m256i u0 = Values16<FU, false>(p, u, j), l0 = Values16<FL, false>(p, l, j);
    const __m256i u1 = Values16<FU, false>(p, u, j + 16), l1 = Values16<FL, false>(p, l, j + 16);
    Store32(d + j, _mm256_permute4x64_epi64(_mm256_packus_epi16(Blend16(u0, l0, vw), Blend16(u1, l1, vw)), 0xD8));
    if constexpr (N == 2)
        Store32(d2 + j,
                _mm256_permute4x64_epi64(_mm256_packus_epi16(Blend16(u0, l0, vw2), Blend16(u1, l1, vw2)), 0xD8));
}

// A destination row d blended from the upper row u and the lower row l with
// the row weight w below 16384, and where N is 2 the row d2 from the same
// rows with the weight wb; FU, FL: the rows are fresh.
template <bool FU, bool FL, int N = 1>
void BlendRow(const Plan& p, const Row& u, const Row& l, int w, uint8_t* d, int wb = 0, uint8_t* d2 = nullptr)
{
    const int w2 = 2 * w, w2b = 2 * wb;
    const __m256i vw = _mm256_set1_epi16(static_cast<int16_t>(w2));
    const __m256i vw2 = _mm256_set1_epi16(static_cast<int16_t>(w2b));
    const int n = p.n;
    const int32_t* co = p.co;
    int j = 0;
    for (; j + 32 <= n; j += 32) {
        if (!(FU || FL) || (j + 32 <= p.windowed && p.run[j / 32]))
            Blend32Run<FU, FL, N>(p, co, u, l, vw, d, vw2, d2, j);
        else
            Blend32<FU, FL, N>(p, u, l, vw, d, vw2, d2, j);
    }
    if (j + 16 <= n) {
        const __m256i u0 = Values16<FU, false>(p, u, j), l0 = Values16<FL, false>(p, l, j);
        auto store = [&](uint8_t* t, __m256i weights) {
            const __m256i a = Blend16(u0, l0, weights);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + j),
                             _mm_packus_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
        };
        store(d, vw);
        if constexpr (N == 2)
            store(d2, vw2);
        j += 16;
    }
    for (; j < n; ++j) {
        const int uv = Value<FU>(p, u, j), lv = Value<FL>(p, l, j);
        d[j] = Blend(uv, lv, w2);
        if constexpr (N == 2)
            d2[j] = Blend(uv, lv, w2b);
    }
}

}  // namespace

namespace pixwide {

void ResizeLinear8uC1(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                      const void* colWeights, void* buffer0, void* buffer1, int /*pixelStep*/, int /*channels*/)
{
    if (dstWidth < 1 || dstHeight < 1)
        return;
    Plan plan;
    MakePlan(dstWidth, colOffsets, static_cast<const int16_t*>(colWeights), &plan);
    const uint8_t* src = static_cast<const uint8_t*>(pSrc);
    const auto* rw = static_cast<const uint16_t*>(rowWeights);
    int16_t* upper = static_cast<int16_t*>(buffer0);
    int16_t* lower = static_cast<int16_t*>(buffer1);
    // After the first row the buffers hold the row values of the source rows
    // at `held` (upper) and held + srcStep (lower); a row one source row on
    // takes the held lower row as its upper row.
    ptrdiff_t held = 0;
    for (int i = 0; i < dstHeight; ++i) {
        const ptrdiff_t v = rowOffsets[i];
        uint8_t* d = static_cast<uint8_t*>(pDst) + static_cast<ptrdiff_t>(i) * dstStep;
        const int w = rw[i];
        bool freshU = true, freshL = true;
        if (i > 0 && v == held) {
            freshU = freshL = false;
        } else if (i > 0 && v == held + srcStep) {
            std::swap(upper, lower);
            freshU = false;
        }
        held = v;
        const Row u{src + v, upper}, l{src + v + srcStep, lower};
        if (w >= kOne) {  // the lower row alone
            if (freshU)
                RowValues(plan, u.src, upper);
            if (freshL)
                RowValues(plan, l.src, lower);
            BlendRow<false, false>(plan, l, l, 0, d);
        } else if (i + 1 < dstHeight && rowOffsets[i + 1] == v && rw[i + 1] < kOne) {
            // The next destination row takes the same source rows.
            uint8_t* d2 = d + dstStep;
            const int wb = rw[++i];
            if (freshU)
                BlendRow<true, true, 2>(plan, u, l, w, d, wb, d2);
            else if (freshL)
                BlendRow<false, true, 2>(plan, u, l, w, d, wb, d2);
            else
                BlendRow<false, false, 2>(plan, u, l, w, d, wb, d2);
        } else if (freshU) {
            BlendRow<true, true>(plan, u, l, w, d);
        } else if (freshL) {
            BlendRow<false, true>(plan, u, l, w, d);
        } else {
            BlendRow<false, false>(plan, u, l, w, d);
        }
    }
}

}  // namespace pixwide
