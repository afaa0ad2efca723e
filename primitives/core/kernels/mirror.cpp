// Image mirror of one level.
#include "pix/pix_kernel.h"

#include <cstring>

#include "core/core_variants.h"
#include "core_wide.h"
#include "kernel_mem.h"
#if PIX_LEVEL >= 1
#include "rowmem.h"
#endif

namespace PIX_KNS {
namespace {

// Null pointer, then sizes, then the axis, then the mirrored dimension.
inline PixStatus checkMirror(const void* a, const void* b, PixSize size, PixAxis axis)
{
    if (!a || !b)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    if (axis != PixAxisHorizontal && axis != PixAxisVertical && axis != PixAxisBoth)
        return PixStsBadAxis;
    // Flipping rows (horizontal or both) needs at least two rows, and reversing rows (vertical or
    // both) needs at least two columns. So a height of 1 with the horizontal axis, or a width of 1
    // with the vertical axis, returns PixStsBadSize.
    if (axis != PixAxisVertical && size.height < 2)
        return PixStsBadSize;
    if (axis != PixAxisHorizontal && size.width < 2)
        return PixStsBadSize;
    return PixStsOk;
}

template <int Bpp>
inline void swapPixel(uint8_t* a, uint8_t* b)
{
    uint8_t t[Bpp];
    std::memcpy(t, a, Bpp);
    std::memcpy(a, b, Bpp);
    std::memcpy(b, t, Bpp);
}

#if PIX_LEVEL == 0
// Pixel by pixel.
template <int Bpp>
void mirrorGeneric(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    const int w = size.width, h = size.height;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = RowOf(src, srcStep, y);
        // The horizontal and both axes send source row y to row h - 1 - y; the vertical axis keeps
        // the row and reverses within it.
        uint8_t* d = RowOf(dst, dstStep, axis == PixAxisVertical ? y : h - 1 - y);
        if (axis == PixAxisHorizontal) {
            for (int x = 0; x < w; ++x)
                std::memcpy(d + x * Bpp, s + x * Bpp, Bpp);
        } else {
            for (int x = 0; x < w; ++x)
                std::memcpy(d + (w - 1 - x) * Bpp, s + x * Bpp, Bpp);
        }
    }
}

template <int Bpp>
void reverseRowGeneric(uint8_t* row, int w)
{
    // This makes w / 2 exchanges, so the middle pixel of an odd width stays where it is.
    for (int x = 0; x < w / 2; ++x)
        swapPixel<Bpp>(row + x * Bpp, row + (w - 1 - x) * Bpp);
}

template <int Bpp>
void mirrorInPlaceGeneric(void* buf, int step, PixSize size, PixAxis axis)
{
    const int w = size.width, h = size.height;
    if (axis == PixAxisVertical) {
        for (int y = 0; y < h; ++y)
            reverseRowGeneric<Bpp>(RowOf(buf, step, y), w);
        return;
    }
    // Row y is exchanged with row h - 1 - y, and reversed within the pair for both. The h / 2
    // pairs leave the middle row of an odd height untouched.
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = RowOf(buf, step, y);
        uint8_t* b = RowOf(buf, step, h - 1 - y);
        if (axis == PixAxisHorizontal) {
            for (int x = 0; x < w; ++x)
                swapPixel<Bpp>(a + x * Bpp, b + x * Bpp);
        } else {
            for (int x = 0; x < w; ++x)
                swapPixel<Bpp>(a + x * Bpp, b + (w - 1 - x) * Bpp);
        }
    }
    // For both, the untouched middle row still has to be reversed; for horizontal it is already in
    // place.
    if (axis == PixAxisBoth && (h & 1))
        reverseRowGeneric<Bpp>(RowOf(buf, step, h / 2), w);
}
#endif

#if PIX_LEVEL >= 1

// The mirror's source loads: of the kind that does not split cache lines
// (LDDQU) from level 2 on.
inline __m128i ldm(const uint8_t* p)
{
#if PIX_LEVEL >= 2
    return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
#else
    return Load16(p);
#endif
}

// Word order reversed: the 64-bit halves swapped, then the words in each;
// one byte shuffle from the SSSE3 level on.
inline __m128i reverse16(__m128i v)
{
#if PIX_LEVEL >= 3
    return _mm_shuffle_epi8(v, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
#else
    v = _mm_shuffle_epi32(v, 0x4e);
    v = _mm_shufflelo_epi16(v, 0x1b);
    return _mm_shufflehi_epi16(v, 0x1b);
#endif
}
inline __m128i reverse32(__m128i v)
{
    return _mm_shuffle_epi32(v, 0x1b);
}

// Four 3-byte pixels (three 32-bit words) in reverse pixel order.
inline void reverse24x4(uint8_t* d, const uint8_t* s)
{
    // Reads 12 bytes as three little-endian words, cuts out pixels a, b, c and e in source order,
    // and packs them as e, c, b, a. So o0 holds e and the first byte of c, o1 holds the rest of c
    // and two bytes of b, and o2 holds the last byte of b and all of a.
    uint32_t w0, w1, w2;
    std::memcpy(&w0, s, 4);
    std::memcpy(&w1, s + 4, 4);
    std::memcpy(&w2, s + 8, 4);
    const uint32_t a = w0 & 0xffffff;
    const uint32_t b = (w0 >> 24) | ((w1 & 0xffff) << 8);
    const uint32_t c = (w1 >> 16) | ((w2 & 0xff) << 16);
    const uint32_t e = w2 >> 8;
    const uint32_t o0 = e | (c << 24), o1 = (c >> 8) | (b << 16), o2 = (b >> 16) | (a << 8);
    std::memcpy(d, &o0, 4);
    std::memcpy(d + 4, &o1, 4);
    std::memcpy(d + 8, &o2, 4);
}

#if PIX_LEVEL >= 3
// Sixteen 3-byte pixels (48 bytes) in reverse pixel order with byte
// shuffles: output byte q comes from source byte 45 - 3 (q / 3) + q % 3.
struct Reverse48Masks {
    alignas(16) int8_t m[3][3][16];  // [output vector][source vector][byte]
    constexpr Reverse48Masks() : m{}
    {
        for (int o = 0; o < 3; ++o)
            for (int v = 0; v < 3; ++v)
                for (int b = 0; b < 16; ++b) {
                    const int q = 16 * o + b;
                    const int src = 45 - 3 * (q / 3) + q % 3;
                    // A byte that comes from another source vector gets -128, whose high bit makes
                    // PSHUFB write zero, so an output's shuffles can be ORed. For example, q = 0
                    // gives src = 45, which is vector 2 byte 13, so m[0][2][0] = 13 and m[0][0][0]
                    // = m[0][1][0] = -128.
                    m[o][v][b] = src / 16 == v ? static_cast<int8_t>(src % 16) : static_cast<int8_t>(-128);
                }
    }
};
// The constexpr constructor builds the table at compile time, so it needs no setup at run time.
inline constexpr Reverse48Masks kReverse48{};

inline __m128i mask48(int o, int v)
{
    return Load16<true>(kReverse48.m[o][v]);
}

inline void reverse24x16(uint8_t* d, const uint8_t* s)
{
    const __m128i s0 = Load16(s), s1 = Load16(s + 16), s2 = Load16(s + 32);
    // Output vector 0 draws only on source vectors 1 and 2, and output vector 2 only on 0 and 1.
    // The extremes are q = 15, which gives byte 30, and q = 32, which gives byte 17, so one
    // shuffle is left out of each.
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(s1, mask48(0, 1)), _mm_shuffle_epi8(s2, mask48(0, 2)));
    const __m128i o1 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(s0, mask48(1, 0)), _mm_shuffle_epi8(s1, mask48(1, 1))),
                     _mm_shuffle_epi8(s2, mask48(1, 2)));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(s0, mask48(2, 0)), _mm_shuffle_epi8(s1, mask48(2, 1)));
    Store16(d, o0);
    Store16(d + 16, o1);
    Store16(d + 32, o2);
}
#endif

// ---- copy mirrors (axes 1 and 2) ----

// Every row reversed; with `both` the destination rows run from the last
// upwards. Destination pixels ascend, so the non-temporal stores (taken only
// when the destination rows are 16-aligned) are aligned.
// Variant 5's 256-bit kernel takes the whole 32-pixel blocks where it runs;
// there, with both, the source rows are taken from the last upwards, so that
// source and target are read and written as one run each (the source
// backwards, the target forwards), which the memory system serves faster.
void PixMirrorRows16uC1(const uint8_t* src, ptrdiff_t ss, uint8_t* dst, ptrdiff_t ds, int w, int h, bool both,
                        bool nonTemporal)
{
    // The 256-bit kernels run only in variant 5's module, and only while PixWideKernels is set.
    const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    const bool up = wide && both;
    for (int k = 0; k < h; ++k) {
        // With up, k counts source rows from the bottom while the target row h - 1 - y counts from
        // the top.
        const int y = up ? h - 1 - k : k;
        const uint8_t* s = RowOf(src, ss, y);
        uint8_t* d = RowOf(dst, ds, both ? h - 1 - y : y);
        // se points one past the source row, so target pixel j is the 2 bytes at se - 2j - 2.
        const uint8_t* se = s + 2 * static_cast<ptrdiff_t>(w);
        int j = 0;
        // j resumes after the pixels the wide kernel has already done.
        if (wide)
            j = pixwide::MirrorRow16Blocks(se, d, w, nonTemporal);
        if (nonTemporal) {
            // Each step does 16 pixels. a holds the 8 source pixels ending at se - 2j and goes
            // reversed into target pixels j..j+7; b holds the 8 before them and goes into
            // j+8..j+15.
            for (; j + 16 <= w; j += 16) {
                const __m128i a = ldm(se - 2 * j - 16), b = ldm(se - 2 * j - 32);
                Stream16(d + 2 * j, reverse16(a));
                Stream16(d + 2 * j + 16, reverse16(b));
            }
        } else {
            for (; j + 16 <= w; j += 16) {
                const __m128i a = ldm(se - 2 * j - 16), b = ldm(se - 2 * j - 32);
                Store16(d + 2 * j, reverse16(a));
                Store16(d + 2 * j + 16, reverse16(b));
            }
        }
        // The tail does one 8-pixel vector, then one 4-pixel half, then single pixels. For w = 45
        // the loop reaches 32, then 40, 44 and one last pixel.
        if (j + 8 <= w) {
            Store16(d + 2 * j, reverse16(ldm(se - 2 * j - 16)));
            j += 8;
        }
        if (j + 4 <= w) {
            const __m128i v = Load8(se - 2 * j - 8);
            Store8(d + 2 * j, _mm_shufflelo_epi16(v, 0x1b));
            j += 4;
        }
        for (; j < w; ++j)
            mov<2>(d + 2 * j, se - 2 * j - 2);
    }
    // One fence after every row orders all the streamed stores before the return.
    if (nonTemporal)
        _mm_sfence();
}

// Where variant 5's 256-bit kernels run, the rows are taken as in
// PixMirrorRows16uC1.
void PixMirrorRows8uC3(const uint8_t* src, ptrdiff_t ss, uint8_t* dst, ptrdiff_t ds, int w, int h, bool both)
{
    // Rows are taken from the bottom only with both and the wide kernels present; this function
    // itself has no 256-bit path and no streaming.
    const bool up = both && kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    for (int k = 0; k < h; ++k) {
        const int y = up ? h - 1 - k : k;
        const uint8_t* s = RowOf(src, ss, y);
        uint8_t* d = RowOf(dst, ds, both ? h - 1 - y : y);
        const uint8_t* se = s + 3 * static_cast<ptrdiff_t>(w);
        int j = 0;
#if PIX_LEVEL >= 3
        // The steps are 16, 4, 2 and 1 pixels. For w = 23 that is 16, 4, 2, 1 from level 3 on, and
        // five steps of 4 followed by 2 and 1 below level 3.
        for (; j + 16 <= w; j += 16)
            reverse24x16(d + 3 * j, se - 3 * j - 48);
#endif
        for (; j + 4 <= w; j += 4)
            reverse24x4(d + 3 * j, se - 3 * j - 12);
        if (j + 2 <= w) {
            mov<3>(d + 3 * j, se - 3 * j - 3);
            mov<3>(d + 3 * j + 3, se - 3 * j - 6);
            j += 2;
        }
        if (j < w)
            mov<3>(d + 3 * j, se - 3 * j - 3);
    }
}

// Destination pixel count - 1 - j (counted back from dEnd) is source pixel j.
// Variant 5's 256-bit kernel takes the whole 32-pixel blocks where it runs;
// the caller then fences the streamed rows once, after the last.
void PixReverseRow8uC4(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal)
{
    int j = 0;
    const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    if (wide) {
        // The pointers advance past what the wide kernel did, so j starts at 0 for the rest. done
        // counts whole 32-pixel blocks of 128 bytes, so dEnd keeps its alignment modulo 16.
        const int done = pixwide::ReverseRow32Blocks(s, dEnd, count, nonTemporal);
        s += 4 * static_cast<ptrdiff_t>(done);
        dEnd -= 4 * static_cast<ptrdiff_t>(done);
        count -= done;
    }
    // A target end that is not 4-aligned cannot take the 32-bit stores below, so every pixel is
    // moved with an ordinary 4-byte copy.
    if (addr(dEnd) & 3) {
        for (; j < count; ++j)
            mov<4>(dEnd - 4 * j - 4, s + 4 * j);
        return;
    }
    if (nonTemporal) {
        // Streamed 16-byte blocks need a 16-aligned end. The remaining pixels are each streamed as
        // one 32-bit store, which the 4-alignment checked above allows.
        if (!(addr(dEnd) & 15)) {
            for (; j + 16 <= count; j += 16)
                for (int k = 0; k < 4; ++k)
                    Stream16(dEnd - 4 * j - 16 * k - 16, reverse32(Load16(s + 4 * j + 16 * k)));
        }
        for (; j < count; ++j) {
            int v;
            std::memcpy(&v, s + 4 * j, 4);
            _mm_stream_si32(reinterpret_cast<int*>(dEnd - 4 * j - 4), v);
        }
        // With the wide kernels, the caller fences once after all rows, so this fence is left to
        // it.
        if (!wide)
            _mm_sfence();
        return;
    }
    // Aligned stores need dEnd 16-aligned, and this path also needs s 8-aligned; otherwise each
    // block is 16 single-pixel moves.
    if (!(addr(dEnd) & 15) && !(addr(s) & 7)) {
        for (; j + 16 <= count; j += 16)
            for (int k = 0; k < 4; ++k)
                Store16<true>(dEnd - 4 * j - 16 * k - 16, reverse32(Load16(s + 4 * j + 16 * k)));
    } else {
        for (; j + 16 <= count; j += 16)
            for (int k = 0; k < 16; ++k)
                mov<4>(dEnd - 4 * (j + k) - 4, s + 4 * (j + k));
    }
    for (; j < count; ++j)
        mov<4>(dEnd - 4 * j - 4, s + 4 * j);
}

// ---- in-place kernels ----

// Exchanges pixel j of a with pixel count - 1 - j counted back from bEnd.
// The two runs must not overlap.
// Variant 5's 256-bit kernels take the whole blocks of 2- and 4-byte pixels
// where they run (the 2-byte in-place mirror of variant 5 is this level 3's).
template <int Bpp>
void PixSwapReverse(uint8_t* a, uint8_t* bEnd, int count)
{
    int j = 0;
    // Only the level 3 and level 5 modules call the wide kernels, and only for 2- and 4-byte
    // pixels; 3-byte pixels never use them.
    if constexpr ((kLevel == 3 || kLevel == 5) && Bpp != 3) {
        if (PixWideKernels.load(std::memory_order_relaxed) != 0)
            j = Bpp == 2 ? pixwide::SwapReverse16Blocks(a, bEnd, count) : pixwide::SwapReverse32Blocks(a, bEnd, count);
    }
    if constexpr (Bpp == 2) {
        // pa holds pixels j..j+7 of a, and pb holds the 8 pixels ending at bEnd - 2j. Both are
        // loaded before either store, and each goes reversed to the other's place.
        for (; j + 8 <= count; j += 8) {
            uint8_t* pa = a + 2 * j;
            uint8_t* pb = bEnd - 2 * j - 16;
            const __m128i va = Load16(pa), vb = Load16(pb);
            Store16(pa, reverse16(vb));
            Store16(pb, reverse16(va));
        }
    } else if constexpr (Bpp == 4) {
        for (; j + 4 <= count; j += 4) {
            uint8_t* pa = a + 4 * j;
            uint8_t* pb = bEnd - 4 * j - 16;
            const __m128i va = Load16(pa), vb = Load16(pb);
            Store16(pa, reverse32(vb));
            Store16(pb, reverse32(va));
        }
    } else {
#if PIX_LEVEL >= 3
        // 3-byte pixels are reversed into two stack buffers before being written back, first 16
        // and then 4 pixels at a time.
        for (; j + 16 <= count; j += 16) {
            uint8_t* pa = a + 3 * j;
            uint8_t* pb = bEnd - 3 * j - 48;
            uint8_t ta[48], tb[48];
            reverse24x16(ta, pa);
            reverse24x16(tb, pb);
            std::memcpy(pa, tb, 48);
            std::memcpy(pb, ta, 48);
        }
#endif
        for (; j + 4 <= count; j += 4) {
            uint8_t* pa = a + 3 * j;
            uint8_t* pb = bEnd - 3 * j - 12;
            uint8_t ta[12], tb[12];
            reverse24x4(ta, pa);
            reverse24x4(tb, pb);
            std::memcpy(pa, tb, 12);
            std::memcpy(pb, ta, 12);
        }
    }
    // The rest go one by one: pixel j of a is exchanged with the pixel ending at bEnd - Bpp * j.
    for (; j < count; ++j)
        swapPixel<Bpp>(a + Bpp * j, bEnd - Bpp * (j + 1));
}

// Without both every row reversed in place; with both row i exchanged
// reversed with row h - 1 - i, then the middle row of an odd height reversed.
template <int Bpp>
void PixMirrorInPlaceRows(uint8_t* buf, ptrdiff_t step, int w, int h, bool both)
{
    const ptrdiff_t len = static_cast<ptrdiff_t>(w) * Bpp;
    // For a single row, a and bEnd are its start and end and count is w / 2, so the runs never
    // overlap. For example, w = 7 swaps 3 pairs and keeps pixel 3.
    if (!both) {
        for (int y = 0; y < h; ++y)
            PixSwapReverse<Bpp>(RowOf(buf, step, y), RowOf(buf, step, y) + len, w / 2);
        return;
    }
    // Rows y and h - 1 - y are distinct, so all w pixels of each are exchanged reversed.
    for (int y = 0; y < h / 2; ++y)
        PixSwapReverse<Bpp>(RowOf(buf, step, y), RowOf(buf, step, h - 1 - y) + len, w);
    if (h & 1)
        PixSwapReverse<Bpp>(RowOf(buf, step, h / 2), RowOf(buf, step, h / 2) + len, w / 2);
}

template <size_t N, bool Aligned>
inline void swapVec(uint8_t* a, uint8_t* b)
{
    __m128i va[N / 16], vb[N / 16];
    // All loads come before any store, so each side of the exchange reads the old bytes.
    for (size_t k = 0; k < N / 16; ++k) {
        va[k] = Aligned ? Load16<true>(a + 16 * k) : Load16(a + 16 * k);
        vb[k] = Aligned ? Load16<true>(b + 16 * k) : Load16(b + 16 * k);
    }
    for (size_t k = 0; k < N / 16; ++k) {
        if (Aligned) {
            Store16<true>(a + 16 * k, vb[k]);
            Store16<true>(b + 16 * k, va[k]);
        } else {
            Store16(a + 16 * k, vb[k]);
            Store16(b + 16 * k, va[k]);
        }
    }
}

template <size_t N>
inline void swapScalar(uint8_t* a, uint8_t* b)
{
    uint8_t t[N];
    std::memcpy(t, a, N);
    std::memcpy(a, b, N);
    std::memcpy(b, t, N);
}

// Exchanges rows i and h - 1 - i: 64 bytes per step, then 32, 16, 8, 4, 2, 1.
template <bool Aligned>
void swapRowPair(uint8_t* a, uint8_t* b, size_t n)
{
    // After the 64-byte steps, the bits of n choose the smaller steps: n = 100 does one 64, then
    // 32 and 4.
    for (; n >= 64; n -= 64, a += 64, b += 64)
        swapVec<64, Aligned>(a, b);
    if (n & 32) {
        swapVec<32, Aligned>(a, b);
        a += 32;
        b += 32;
    }
    if (n & 16) {
        swapVec<16, Aligned>(a, b);
        a += 16;
        b += 16;
    }
    if (n & 8) {
        swapScalar<8>(a, b);
        a += 8;
        b += 8;
    }
    if (n & 4) {
        swapScalar<4>(a, b);
        a += 4;
        b += 4;
    }
    if (n & 2) {
        swapScalar<2>(a, b);
        a += 2;
        b += 2;
    }
    if (n & 1)
        swapScalar<1>(a, b);
}

[[maybe_unused]] inline void PixSwapRows(uint8_t* buf, ptrdiff_t step, size_t rowLen, int h)
{
    // A 16-aligned base and a step that is a multiple of 16 make every row start 16-aligned, so
    // one check covers all rows.
    const bool aligned = !(addr(buf) & 15) && !(step & 15);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = RowOf(buf, step, y);
        uint8_t* b = RowOf(buf, step, h - 1 - y);
        if (aligned)
            swapRowPair<true>(a, b, rowLen);
        else
            swapRowPair<false>(a, b, rowLen);
    }
}

// Exchanges two byte runs: bytes until b is 16-aligned, then 32-byte blocks
// of aligned exchanges when a is aligned too, else 16-byte blocks by 8-byte
// exchanges; the rest byte by byte.
void PixSwapBytes(uint8_t* a, uint8_t* b, size_t n)
{
    // b is brought to a 16-byte boundary first, so a b whose address ends in hex 9 takes 7 single
    // bytes. a is tested only after that, at its advanced address.
    while (n && (addr(b) & 15)) {
        swapScalar<1>(a++, b++);
        --n;
    }
    if (!(addr(a) & 15)) {
        for (; n >= 32; n -= 32, a += 32, b += 32)
            swapVec<32, true>(a, b);
    } else {
        for (; n >= 16; n -= 16, a += 16, b += 16) {
            swapScalar<8>(a, b);
            swapScalar<8>(a + 8, b + 8);
        }
    }
    for (; n; --n)
        swapScalar<1>(a++, b++);
}

// These are the byte counts above which stores stream. The 2-byte horizontal copy uses 2 MiB from
// level 3, 1 MiB at level 2 and 512 KiB below. The other mirrors use 1 MiB from level 2 on and 512
// KiB below.
constexpr int64_t kMirror16CopyNt = kLevel >= 3 ? 0x200000 : kLevel == 2 ? 0x100000 : 0x80000;
constexpr int64_t kMirrorNt = kLevel >= 2 ? 0x100000 : 0x80000;

template <int Bpp>
void mirrorSimd(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    const int w = size.width, h = size.height;
    const size_t rowLen = static_cast<size_t>(w) * Bpp;
    const bool both = axis == PixAxisBoth;
    bool nonTemporal = false;
    const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    if constexpr (Bpp == 2) {
        if (axis == PixAxisHorizontal) {
            // The 2-byte horizontal mirror compares the absolute source step times the height with
            // its own threshold.
            nonTemporal =
                static_cast<int64_t>(srcStep < 0 ? -static_cast<int64_t>(srcStep) : srcStep) * h > kMirror16CopyNt;
        } else {
            // Both buffers and both steps must be 16-aligned, and the two images together must
            // exceed the threshold.
            nonTemporal = !(addr(s) & 15) && !(srcStep & 15) && !(addr(d) & 15) && !(dstStep & 15) &&
                          (static_cast<int64_t>(srcStep) + dstStep) * h > kMirrorNt;
            PixMirrorRows16uC1(s, srcStep, d, dstStep, w, h, both, nonTemporal);
            return;
        }
    } else if constexpr (Bpp == 3) {
        if (axis != PixAxisHorizontal) {
            PixMirrorRows8uC3(s, srcStep, d, dstStep, w, h, both);
            return;
        }
    } else {
        // 8 bytes per pixel counts the 4 read and the 4 written, so 1024 x 512 gives 4 MiB. Above
        // the threshold, stores stream only if this is at least the cache size.
        const int64_t n = 8 * static_cast<int64_t>(w) * h;
        if (n > kMirrorNt) {
            int cache = 0;
            nonTemporal = PixGetCacheSize(&cache) == PixStsOk && n >= cache;
        }
        if (axis != PixAxisHorizontal) {
            // Each row is reversed into its target row, whose end is passed as dEnd.
            for (int y = 0; y < h; ++y)
                PixReverseRow8uC4(RowOf(s, srcStep, y), RowOf(d, dstStep, both ? h - 1 - y : y) + rowLen, w,
                                  nonTemporal);
            // The wide path leaves its single fence to this point, after all rows.
            if (wide && nonTemporal)
                _mm_sfence();
            return;
        }
    }
    // Variant 5's 256-bit kernel takes the start of each row where it runs;
    // its streamed rows are fenced once, after the last.
    for (int y = 0; y < h; ++y) {
        const uint8_t* rs = RowOf(s, srcStep, y);
        // Horizontal only: every row is copied unchanged into row h - 1 - y, and for 3-byte pixels
        // nonTemporal stays false.
        uint8_t* rd = RowOf(d, dstStep, h - 1 - y);
        size_t done = 0;
        if (wide)
            done = pixwide::CopyRowBlocks(rs, rd, rowLen, nonTemporal);
        // The row copy does whatever bytes the wide kernel left, which is the whole row when that
        // kernel did not run.
        PixCopyRow(rs + done, rd + done, rowLen - done, nonTemporal);
    }
    if (wide && nonTemporal)
        _mm_sfence();
}

template <int Bpp>
void mirrorInPlaceSimd(void* buf, int step, PixSize size, PixAxis axis)
{
    auto* b = static_cast<uint8_t*>(buf);
    const int w = size.width, h = size.height;
    const size_t rowLen = static_cast<size_t>(w) * Bpp;
    if (axis == PixAxisHorizontal) {
        // 4-byte rows are exchanged by PixSwapBytes, which aligns one row and checks the other.
        // Other sizes use PixSwapRows, whose vector path needs both the base and the step aligned.
        if constexpr (Bpp == 4) {
            for (int y = 0; y < h / 2; ++y)
                PixSwapBytes(RowOf(b, step, y), RowOf(b, step, h - 1 - y), rowLen);
        } else {
            PixSwapRows(b, step, rowLen, h);
        }
        return;
    }
    // The vertical and both axes go through the per-pixel reversal of PixMirrorInPlaceRows.
    PixMirrorInPlaceRows<Bpp>(b, step, w, h, axis == PixAxisBoth);
}

#endif

template <int Bpp>
PixStatus mirror(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    const PixStatus st = checkMirror(src, dst, size, axis);
    if (st != PixStsOk)
        return st;
#if PIX_LEVEL == 0
    mirrorGeneric<Bpp>(src, srcStep, dst, dstStep, size, axis);
#else
    mirrorSimd<Bpp>(src, srcStep, dst, dstStep, size, axis);
#endif
    return PixStsOk;
}

template <int Bpp>
PixStatus mirrorInPlace(void* buf, int step, PixSize size, PixAxis axis)
{
    // The buffer is passed as both pointers, so one null check covers it.
    const PixStatus st = checkMirror(buf, buf, size, axis);
    if (st != PixStsOk)
        return st;
#if PIX_LEVEL == 0
    mirrorInPlaceGeneric<Bpp>(buf, step, size, axis);
#else
    mirrorInPlaceSimd<Bpp>(buf, step, size, axis);
#endif
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

// Bpp is 2 here, 3 for 8uC3 and 4 for 8uC4; the in-place entries below use the same mapping.
PixStatus PIX_VFN(PixMirror16uC1)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirror<2>(src, srcStep, dst, dstStep, size, axis);
}

PixStatus PIX_VFN(PixMirror8uC3)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirror<3>(src, srcStep, dst, dstStep, size, axis);
}

PixStatus PIX_VFN(PixMirror8uC4)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirror<4>(src, srcStep, dst, dstStep, size, axis);
}

#if PIX_LEVEL <= 3
PixStatus PIX_VFN(PixMirrorInPlace16uC1)(void* buf, int step, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirrorInPlace<2>(buf, step, size, axis);
}

PixStatus PIX_VFN(PixMirrorInPlace8uC3)(void* buf, int step, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirrorInPlace<3>(buf, step, size, axis);
}
#endif

PixStatus PIX_VFN(PixMirrorInPlace8uC4)(void* buf, int step, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirrorInPlace<4>(buf, step, size, axis);
}
