// 256-bit (AVX2) forms of variant 5's premultiply and premultiplied-OVER
// rows. The arithmetic is variant 5's, lane for lane: m(u, v) = floor(uv /
// 255) from one high-half multiply of (256u + 1) by 257v (see alpha_math.h),
// a saturating byte add for OVER. Every pixel depends on its own bytes only,
// so blocks of eight and single pixels give the same result. Compiled with
// -mavx2: nothing here may be reachable except through PixWideKernels.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "alpha_wide.h"

namespace {

// Each pixel's alpha in all four of its bytes (257 alpha in both 16-bit lanes).
inline __m256i Alpha4(__m256i x)
{
    const __m256i k = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7,
                                       11, 11, 11, 11, 15, 15, 15, 15);
    return _mm256_shuffle_epi8(x, k);
}
// m(x, multiplier) byte for byte; e for the even bytes, o for the odd ones.
inline __m256i MulM(__m256i x, __m256i e, __m256i o)
{
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i hi = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i pe = _mm256_mulhi_epu16(_mm256_or_si256(_mm256_slli_epi16(x, 8), one), e);
    const __m256i po = _mm256_mulhi_epu16(_mm256_or_si256(_mm256_and_si256(x, hi), one), o);
    return _mm256_or_si256(_mm256_srli_epi16(pe, 8), _mm256_and_si256(po, hi));
}

struct Premul {
    __m256i operator()(__m256i x, __m256i) const
    {
        const __m256i a4 = Alpha4(x);
        return MulM(x, a4, _mm256_or_si256(a4, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u))));
    }
};
struct OverP {
    __m256i operator()(__m256i A, __m256i B) const
    {
        const __m256i c = _mm256_xor_si256(Alpha4(A), _mm256_set1_epi32(-1));
        return _mm256_adds_epu8(A, MulM(B, c, c));
    }
};

inline __m256i Load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// One row of 4-byte pixels: single pixels up to a 32-byte boundary of d
// (when d is 4-byte aligned), blocks of eight pixels, then single pixels.
template <bool kReadsB, bool kPrefetch, class Op>
inline void Row(const uint8_t* a, const uint8_t* b, uint8_t* d, int width, Op op)
{
    auto single = [&](ptrdiff_t o) {
        int32_t va, vb = 0, r;
        std::memcpy(&va, a + o, 4);
        if constexpr (kReadsB)
            std::memcpy(&vb, b + o, 4);
        r = _mm256_cvtsi256_si32(op(_mm256_set1_epi32(va), _mm256_set1_epi32(vb)));
        std::memcpy(d + o, &r, 4);
    };
    const ptrdiff_t end = 4 * static_cast<ptrdiff_t>(width);
    ptrdiff_t o = 0;
    if ((reinterpret_cast<uintptr_t>(d) & 3) == 0)
        for (; o < end && (reinterpret_cast<uintptr_t>(d + o) & 31) != 0; o += 4)
            single(o);
    // Two blocks a turn while they last.
    for (; end - o >= 64; o += 64) {
        if constexpr (kPrefetch) {
            _mm_prefetch(reinterpret_cast<const char*>(a + o + 128), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(a + o + 160), _MM_HINT_T0);
            if constexpr (kReadsB) {
                _mm_prefetch(reinterpret_cast<const char*>(b + o + 128), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(b + o + 160), _MM_HINT_T0);
            }
        }
        const __m256i va0 = Load32(a + o), va1 = Load32(a + o + 32);
        const __m256i vb0 = kReadsB ? Load32(b + o) : _mm256_setzero_si256();
        const __m256i vb1 = kReadsB ? Load32(b + o + 32) : _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o), op(va0, vb0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o + 32), op(va1, vb1));
    }
    for (; end - o >= 32; o += 32) {
        if constexpr (kPrefetch) {
            _mm_prefetch(reinterpret_cast<const char*>(a + o + 128), _MM_HINT_T0);
            if constexpr (kReadsB)
                _mm_prefetch(reinterpret_cast<const char*>(b + o + 128), _MM_HINT_T0);
        }
        const __m256i va = Load32(a + o);
        const __m256i vb = kReadsB ? Load32(b + o) : _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o), op(va, vb));
    }
    for (; o < end; o += 4)
        single(o);
}

}  // namespace

namespace pixwide {

void PremultiplyRow8uAC4(const uint8_t* s, uint8_t* d, int width)
{
    Row<false, false>(s, nullptr, d, width, Premul{});
}

void OverPremulRow8uC4(const uint8_t* a, const uint8_t* b, uint8_t* d, int width)
{
    Row<true, true>(a, b, d, width, OverP{});
}

}  // namespace pixwide
