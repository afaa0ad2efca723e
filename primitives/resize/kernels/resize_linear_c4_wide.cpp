// 256-bit (AVX2) linear resize of four-channel 8u pixels: the row values and
// blends of variant 5's 128-bit code, four pixels to a register. Compiled
// with -mavx2: nothing here may be reachable except through PixWideKernels.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>  // index_sequence

#include "resize_wide.h"

namespace {

constexpr int kOne = 16384;  // Q14 1.0

inline __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
inline __m128i Pair(const uint8_t* p)
{
    int64_t v;
    std::memcpy(&v, p, 8);
    return _mm_cvtsi64_si128(v);
}
inline __m128i TwoPairs(const uint8_t* p0, const uint8_t* p1)
{
    int64_t v;
    std::memcpy(&v, p1, 8);
    return _mm_insert_epi64(Pair(p0), v, 1);
}

// The sample pairs of four columns (the pixel at each offset and the one
// after it): bytes a0 b0 a1 b1 in the low half, a2 b2 a3 b3 in the high one.
inline __m256i Pairs(const uint8_t* s, const int32_t* co)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(s + co[0], s + co[1])),
                                   TwoPairs(s + co[2], s + co[3]), 1);
}

// Per image: the steps of eight columns (from column 0, up to kPlanSteps)
// whose sample pairs lie back to back (each column's offset 8 bytes after the
// one before). Their pairs are 32 bytes read at once per four columns, which
// are the bytes the pairs hold.
constexpr int kPlanSteps = 512;
struct Runs {
    int steps;
    bool run[kPlanSteps];
};
void PlanRuns(int n, const int32_t* co, Runs* runs)
{
    const int steps = n / 8 < kPlanSteps ? n / 8 : kPlanSteps;
    bool any = false;
    for (int t = 0; t < steps; ++t) {
        const int32_t* c = co + 8 * t;
        bool run = true;
        for (int k = 1; k < 8; ++k)
            run = run && int64_t{c[k]} - c[0] == 8 * k;
        runs->run[t] = run;
        any = any || run;
    }
    // Without a run the steps go by the plain loop.
    runs->steps = any ? steps : 0;
}

// The second weights w1 of four columns, each in its pixel's four 16-bit
// lanes, from their four (w0, w1) pairs.
inline __m256i SecondWeights(const void* pairs)
{
    const __m256i w = _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(pairs)));
    return _mm256_shuffle_epi8(w, _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7, 10, 11, 10, 11, 10,
                                                   11, 10, 11, 14, 15, 14, 15, 14, 15, 14, 15));
}

// The row values of four pixels, 64a + ((b - a)*w1 + 128) >> 8, which is
// (a*w0 + b*w1 + 128) >> 8 as w0 + w1 = 16384: the second term is one
// rounding high multiply of (b - a)*128 by w1. With each channel's a and b
// side by side, 64a and b - a are byte multiply-adds by (64, 0) and (-1, 1).
inline __m256i RowValues(__m256i pairs, __m256i w1)
{
    const __m256i ab =
        _mm256_shuffle_epi8(pairs, _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                                    6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
    const __m256i a64 = _mm256_maddubs_epi16(ab, _mm256_set1_epi16(64));
    const __m256i d = _mm256_maddubs_epi16(ab, _mm256_set1_epi16(0x01FF));
    return _mm256_add_epi16(a64, _mm256_mulhrs_epi16(_mm256_slli_epi16(d, 7), w1));
}

// Blended values (0 to 255 in 16-bit lanes) of the row values u and l:
// v = u + mulhi(2(l - u), 2w), plus 32, shifted by 6; w2 = 2w below 32768.
// (v + 32) >> 6 is the rounding high multiply (v*512 + 2^14) >> 15.
inline __m256i Blend(__m256i u, __m256i l, __m256i w2)
{
    const __m256i d = _mm256_sub_epi16(l, u);
    const __m256i v = _mm256_add_epi16(u, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), w2));
    return _mm256_mulhrs_epi16(v, _mm256_set1_epi16(512));
}

// One destination row from its upper source row (values in a buffer, or
// interpolated here from the source row) and its lower one.
struct RowJob {
    const uint8_t* srcU;  // the upper source row, when Fresh == 2
    const uint8_t* srcL;  // the lower source row, when Fresh >= 1
    const int16_t* bufU;  // the buffered upper values, when Fresh <= 1
    const int16_t* bufL;  // the buffered lower values, when Fresh == 0
    int16_t* keepU;       // where the fresh upper values go, with KeepU
    int16_t* keepL;       // where the fresh lower values go, with KeepL
    __m256i w2;
};

// Fresh: how many of the two source rows are interpolated here (0: both
// buffered; 1: the lower one; 2: both); KeepU, KeepL: their fresh values are
// stored for the next destination row; LowerOnly: the lower row's weight is
// 16384, its values alone make the row. Eight pixels a step, the last step
// overlapping the one before (n >= 8).
template <int Fresh, bool KeepU, bool KeepL, bool LowerOnly>
void DestinationRow(const RowJob& row, uint8_t* d, int n, const int32_t* co, const int16_t (*cw)[2], const Runs& runs)
{
    // A copy, which the stores to the destination cannot change.
    const RowJob job = row;
    const int planned = runs.steps;
    auto four = [&]<bool Run>(int j) {
        __m256i u, l;
        if constexpr (Fresh == 0) {
            u = Load(job.bufU + 4 * j);
            l = Load(job.bufL + 4 * j);
        } else {
            const __m256i w1 = SecondWeights(cw + j);
            l = RowValues(Run ? Load(job.srcL + co[j]) : Pairs(job.srcL, co + j), w1);
            if constexpr (KeepL)
                Store(job.keepL + 4 * j, l);
            if constexpr (Fresh == 2) {
                u = RowValues(Run ? Load(job.srcU + co[j]) : Pairs(job.srcU, co + j), w1);
                if constexpr (KeepU)
                    Store(job.keepU + 4 * j, u);
            } else {
                u = Load(job.bufU + 4 * j);
            }
        }
        return Blend(LowerOnly ? l : u, l, job.w2);
    };
    auto step = [&]<bool Run>(int j) {
        const __m256i v = _mm256_packus_epi16(four.template operator()<Run>(j), four.template operator()<Run>(j + 4));
        Store(d + 4 * j, _mm256_permute4x64_epi64(v, 0xD8));
    };
    int j = 0;
    for (int t = 0; t < planned; ++t, j += 8) {
        if (runs.run[t])
            step.template operator()<true>(j);
        else
            step.template operator()<false>(j);
    }
    for (; j + 8 <= n; j += 8)
        step.template operator()<false>(j);
    if (j < n)
        step.template operator()<false>(n - 8);
}

// The row forms by Fresh * 8 + KeepU * 4 + KeepL * 2 + LowerOnly.
using RowFn = void(const RowJob&, uint8_t*, int, const int32_t*, const int16_t (*)[2], const Runs&);
template <size_t... I>
constexpr std::array<RowFn*, sizeof...(I)> RowForms(std::index_sequence<I...>)
{
    return {DestinationRow<I / 8, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
}
constexpr auto kRowForms = RowForms(std::make_index_sequence<24>());

}  // namespace

namespace pixwide {

void ResizeLinear8uC4(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                      const void* colWeights, void* buffer0, void* buffer1, int /*pixelStep*/, int /*channels*/)
{
    if (dstWidth < 8 || dstHeight < 1)
        return;
    const auto* src = static_cast<const uint8_t*>(pSrc);
    const auto* rw = static_cast<const uint16_t*>(rowWeights);
    const auto* cw = static_cast<const int16_t(*)[2]>(colWeights);
    // Each buffer's values and the source row (offset) they are of, where
    // they hold one.
    struct Held {
        int16_t* values;
        bool has;
        int row;
    };
    Held upper{static_cast<int16_t*>(buffer0), false, 0};
    Held lower{static_cast<int16_t*>(buffer1), false, 0};
    Runs runs;
    PlanRuns(dstWidth, colOffsets, &runs);
    for (int i = 0; i < dstHeight; ++i) {
        const int v = rowOffsets[i], vl = v + srcStep;
        if (lower.has && lower.row == v) {
            const Held was = upper;
            upper = lower;
            lower = was;
        }
        const bool freshU = !upper.has || upper.row != v;
        const bool freshL = freshU || !lower.has || lower.row != vl;
        // What the next destination row takes again.
        const bool more = i + 1 < dstHeight;
        const int next = more ? rowOffsets[i + 1] : 0;
        const bool keepU = more && next == v;
        const bool keepL = more && (next == v || next == vl);

        RowJob job;
        job.srcU = src + v;
        job.srcL = src + vl;
        job.bufU = upper.values;
        job.bufL = lower.values;
        job.keepU = upper.values;
        job.keepL = lower.values;
        const int w = rw[i];
        const bool lowerOnly = w >= kOne;
        job.w2 = _mm256_set1_epi16(static_cast<int16_t>(lowerOnly ? 0 : 2 * w));
        const int form = (freshU   ? 16
                          : freshL ? 8
                                   : 0) +
                         (freshU && keepU ? 4 : 0) + (freshL && keepL ? 2 : 0) + (lowerOnly ? 1 : 0);
        kRowForms[form](job, static_cast<uint8_t*>(pDst) + static_cast<ptrdiff_t>(i) * dstStep, dstWidth, colOffsets,
                        cw, runs);
        if (freshU)
            upper = {upper.values, keepU, v};
        if (freshL)
            lower = {lower.values, keepL, vl};
    }
}

}  // namespace pixwide
