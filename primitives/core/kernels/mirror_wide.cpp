// 256-bit (AVX2) blocks of variant 5's mirrors: the same bytes moved, with the
// same store policy. Compiled with -mavx2: nothing here may be reachable
// except through PixWideKernels.
#include <immintrin.h>

#include <cstddef>

#include "core_wide.h"

namespace {

// Sixteen 16-bit words in reverse order.
inline __m256i Reverse16(__m256i v)
{
    // _mm256_shuffle_epi8 cannot move bytes across 128-bit lanes, so the words are reversed inside
    // each lane first, and the 0x4E permute then swaps the two lanes.
    const __m256i k = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8,
                                       9, 6, 7, 4, 5, 2, 3, 0, 1);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, k), 0x4E);
}

// Eight 32-bit pixels in reverse order.
inline __m256i Reverse32(__m256i v)
{
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

inline uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// This is an unaligned 32-byte load, so callers can read source addresses at any byte offset.
inline __m256i Load(const uint8_t* p)
{
    return _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p));
}

// kStream: streamed, as one 32-byte store (k32) or two 16-byte ones.
template <bool kStream, bool k32>
inline void Put(uint8_t* p, __m256i v)
{
    // A streamed 32-byte store needs a 32-byte-aligned address, and each 16-byte stream needs a
    // 16-byte-aligned one; callers choose k32 from the destination's alignment.
    if constexpr (!kStream) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    } else if constexpr (k32) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    } else {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
    }
}

template <bool kStream, bool k32>
int Mirror16(const uint8_t* se, uint8_t* d, int w)
{
    // w counts 16-bit elements. Each step takes 32 of them (64 bytes) reading backwards from se,
    // so destination bytes 0..63 come from se-64..se-1 reversed.
    int j = 0;
    for (; w - j >= 32; j += 32) {
        const __m256i a = Load(se - 2 * static_cast<ptrdiff_t>(j) - 32);
        const __m256i b = Load(se - 2 * static_cast<ptrdiff_t>(j) - 64);
        Put<kStream, k32>(d + 2 * static_cast<ptrdiff_t>(j), Reverse16(a));
        Put<kStream, k32>(d + 2 * static_cast<ptrdiff_t>(j) + 32, Reverse16(b));
    }
    // This returns the elements done; for w = 70 it returns 64, and the last 6 are left to the
    // caller.
    return j;
}

template <bool kStream, bool k32>
int ReverseRow32(const uint8_t* s, uint8_t* dEnd, int count)
{
    int j = 0;
    // count is in 32-bit pixels. Each step moves 32 pixels (128 bytes) as four vectors, and vector
    // k fills the 32 bytes ending 32k bytes before the current destination end.
    for (; count - j >= 32; j += 32) {
        const uint8_t* ps = s + 4 * static_cast<ptrdiff_t>(j);
        uint8_t* pd = dEnd - 4 * static_cast<ptrdiff_t>(j);
        for (int k = 0; k < 4; ++k)
            Put<kStream, k32>(pd - 32 * k - 32, Reverse32(Load(ps + 32 * k)));
    }
    return j;
}

// The whole 128-byte blocks of n bytes from offset o on (d + o 32-byte
// aligned); returns the offset reached.
template <bool kStream>
size_t CopyBlocks(const uint8_t* s, uint8_t* d, size_t n, size_t o)
{
    // Each block loads all four vectors before storing any. Bytes past the last whole 128-byte
    // block are left to the caller through the returned offset.
    for (; n - o >= 128; o += 128) {
        __m256i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = Load(s + o + 32 * k);
        for (int k = 0; k < 4; ++k)
            Put<kStream, true>(d + o + 32 * k, v[k]);
    }
    return o;
}

// Pixel j of a exchanged with pixel count - 1 - j counted back from bEnd,
// 32 bytes from each end per step.
template <int kBpp, class Rev>
int SwapReverse(uint8_t* a, uint8_t* bEnd, int count, Rev rev)
{
    // A block is 8 pixels at 4 bytes per pixel or 16 at 2, so each side moves exactly one 32-byte
    // vector per step.
    constexpr int kBlock = 32 / kBpp;
    int j = 0;
    for (; count - j >= kBlock; j += kBlock) {
        uint8_t* pa = a + kBpp * static_cast<ptrdiff_t>(j);
        uint8_t* pb = bEnd - kBpp * static_cast<ptrdiff_t>(j) - 32;
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb));
        // Both vectors are loaded before either store, so each side's old contents survive until
        // the exchange is written.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pa), rev(vb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pb), rev(va));
    }
    return j;
}

}  // namespace

namespace pixwide {

int MirrorRow16Blocks(const uint8_t* se, uint8_t* d, int w, bool nonTemporal)
{
    if (!nonTemporal)
        return Mirror16<false, false>(se, d, w);
    // The streamed 32-byte store is chosen only when d itself is 32-byte aligned; otherwise two
    // 16-byte streams are used.
    if ((reinterpret_cast<uintptr_t>(d) & 31) == 0)
        return Mirror16<true, true>(se, d, w);
    return Mirror16<true, false>(se, d, w);
}

size_t CopyRowBlocks(const uint8_t* s, uint8_t* d, size_t n, bool nonTemporal)
{
    // Rows under 256 bytes return 0 and are copied entirely by the caller.
    if (n < 256)
        return 0;
    size_t o = 0;
    if (!nonTemporal) {
        if (Addr(d) & 31) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Load(s));
            // With d&31 = 8, one unaligned 32-byte store covers the head and o = 24, which makes
            // d+24 aligned for the block loop.
            o = 32 - (Addr(d) & 31);
        }
        return CopyBlocks<false>(s, d, n, o);
    }
    if (Addr(d) & 15) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        o = 16 - (Addr(d) & 15);
    }
    // With d&31 = 8, the first store leaves o = 8 (16-aligned but not 32-aligned), so one more
    // streamed 16 bytes brings o to 24.
    if (Addr(d + o) & 31) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + o)));
        o += 16;
    }
    o = CopyBlocks<true>(s, d, n, o);
    if (n - o >= 64) {
        Put<true, true>(d + o, Load(s + o));
        Put<true, true>(d + o + 32, Load(s + o + 32));
        o += 64;
    }
    return o;
}

int ReverseRow32Blocks(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal)
{
    if (!nonTemporal)
        return ReverseRow32<false, false>(s, dEnd, count);
    // Under streaming, a destination end that is not 16-aligned returns 0, leaving the whole row
    // to the caller.
    if (Addr(dEnd) & 15)
        return 0;
    if ((Addr(dEnd) & 31) == 0)
        return ReverseRow32<true, true>(s, dEnd, count);
    return ReverseRow32<true, false>(s, dEnd, count);
}

int SwapReverse32Blocks(uint8_t* a, uint8_t* bEnd, int count)
{
    return SwapReverse<4>(a, bEnd, count, [](__m256i v) { return Reverse32(v); });
}

int SwapReverse16Blocks(uint8_t* a, uint8_t* bEnd, int count)
{
    return SwapReverse<2>(a, bEnd, count, [](__m256i v) { return Reverse16(v); });
}

}  // namespace pixwide
