// Row-memory kernels of one SIMD level: the linear zero and copy kernels, the
// row copy with its non-temporal option, the two-dimensional block copy
// (levels 3 to 5) and the one-byte row fill.
#include "pix/pix_kernel.h"

#include <cstring>

#include "core/core_variants.h"
#include "kernel_mem.h"
#include "rowmem.h"

namespace PIX_KNS {
namespace {

// A 16-byte value from two 8-byte loads (any alignment).
inline __m128i ld2x8(const uint8_t* p)
{
    return _mm_unpacklo_epi64(Load8(p), Load8(p + 8));
}
// A 16-byte value from four 4-byte loads.
[[maybe_unused]] inline __m128i ld4x4(const uint8_t* p)
{
    int w[4];
    std::memcpy(w, p, 16);
    const __m128i lo = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1]));
    const __m128i hi = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3]));
    return _mm_unpacklo_epi64(lo, hi);
}
inline constexpr auto kLoad2x8 = [](const uint8_t* p) { return ld2x8(p); };
inline constexpr auto kLoad4x4 = [](const uint8_t* p) { return ld4x4(p); };

// Reads one byte of every 64-byte line so that the lines are on their way
// into the cache before the non-temporal copy runs over them.
inline void touchForward(const uint8_t* s, size_t n)
{
    unsigned acc = 0;
    for (size_t o = 0; o < n; o += 64)
        acc += *static_cast<const volatile uint8_t*>(s + o);
    static_cast<void>(acc);
}
inline void touchBackward(const uint8_t* s, size_t n)
{
    unsigned acc = 0;
    if (n == 0)
        return;
    for (ptrdiff_t o = static_cast<ptrdiff_t>((n - 1) & ~size_t{63}); o >= 0; o -= 64)
        acc += *static_cast<const volatile uint8_t*>(s + o);
    static_cast<void>(acc);
}

// ---- small copies (below 64 bytes) ----

// 32, 16, 8 and 4 bytes ascending as the bits of n say, then the last 1 to 3
// bytes one by one from the end.
[[maybe_unused]] inline void smallAscending(const uint8_t* s, uint8_t* d, size_t n)
{
    size_t o = 0;
    if (n & 32) {
        const __m128i a = Load16(s), b = Load16(s + 16);
        Store16(d, a);
        Store16(d + 16, b);
        o = 32;
    }
    if (n & 16) {
        Store16(d + o, Load16(s + o));
        o += 16;
    }
    if (n & 8) {
        mov<8>(d + o, s + o);
        o += 8;
    }
    if (n & 4) {
        mov<4>(d + o, s + o);
        o += 4;
    }
    for (size_t r = n & 3; r > 0; --r)
        d[o + r - 1] = s[o + r - 1];
}

// The last 4 bytes, 4-byte words downward at destination addresses that are
// multiples of 4, then the first 4 bytes; below 4 bytes, bytes from the end.
[[maybe_unused]] inline void smallWords(const uint8_t* s, uint8_t* d, size_t n)
{
    if (n < 4) {
        for (size_t r = n; r > 0; --r)
            d[r - 1] = s[r - 1];
        return;
    }
    const ptrdiff_t last = static_cast<ptrdiff_t>(n) - 4;
    mov<4>(d + last, s + last);
    ptrdiff_t o = static_cast<ptrdiff_t>((addr(d) + static_cast<uintptr_t>(last)) & ~uintptr_t{3}) -
                  static_cast<ptrdiff_t>(addr(d));
    if (o == last)
        o -= 4;
    for (; o > 0; o -= 4)
        mov<4>(d + o, s + o);
    mov<4>(d, s);
}

inline void smallCopy(const uint8_t* s, uint8_t* d, size_t n)
{
    if constexpr (kLevel >= 3)
        smallAscending(s, d, n);
    else
        smallWords(s, d, n);
}

// ---- aligned loops (source and destination 16-aligned) ----

// 64-byte blocks, then 32, 16, 8, 4, 2 and 1 bytes as the bits of n say.
[[maybe_unused]] inline void alignedForward(const uint8_t* s, uint8_t* d, size_t n)
{
    CopyBlocks64Advance(s, d, n, kLoadAligned16, kStoreAligned16);
    if (n & 32) {
        const __m128i a = Load16<true>(s), b = Load16<true>(s + 16);
        Store16<true>(d, a);
        Store16<true>(d + 16, b);
        s += 32;
        d += 32;
    }
    if (n & 16) {
        Store16<true>(d, Load16<true>(s));
        s += 16;
        d += 16;
    }
    if (n & 8) {
        mov<8>(d, s);
        s += 8;
        d += 8;
    }
    if (n & 4) {
        mov<4>(d, s);
        s += 4;
        d += 4;
    }
    if (n & 2) {
        mov<2>(d, s);
        s += 2;
        d += 2;
    }
    if (n & 1)
        *d = *s;
}

// The pieces of 1, 2, 4, 8, 16 and 32 bytes that the low bits of n select,
// each from the current end, then 64-byte blocks towards the start.
[[maybe_unused]] inline void alignedBackward(const uint8_t* s, uint8_t* d, size_t n)
{
    size_t e = n;
    if (n & 1) {
        e -= 1;
        d[e] = s[e];
    }
    if (n & 2) {
        e -= 2;
        mov<2>(d + e, s + e);
    }
    if (n & 4) {
        e -= 4;
        mov<4>(d + e, s + e);
    }
    if (n & 8) {
        e -= 8;
        mov<8>(d + e, s + e);
    }
    if (n & 16) {
        e -= 16;
        Store16<true>(d + e, Load16<true>(s + e));
    }
    if (n & 32) {
        e -= 32;
        const __m128i a = Load16<true>(s + e), b = Load16<true>(s + e + 16);
        Store16<true>(d + e, a);
        Store16<true>(d + e + 16, b);
    }
    while (e >= 64) {
        e -= 64;
        const __m128i a = Load16<true>(s + e + 48), b = Load16<true>(s + e + 32), c = Load16<true>(s + e + 16),
                      f = Load16<true>(s + e);
        Store16<true>(d + e + 48, a);
        Store16<true>(d + e + 32, b);
        Store16<true>(d + e + 16, c);
        Store16<true>(d + e, f);
    }
}

// d = (src mod 4096) - (dst mod 4096).
[[maybe_unused]] inline int alias4k(const uint8_t* s, const uint8_t* d)
{
    return static_cast<int>(addr(s) & 4095) - static_cast<int>(addr(d) & 4095);
}

// ---- palignr join of aligned source blocks (SSSE3) ----

#if PIX_LEVEL >= 3
// The source lies `Off` bytes past a 16-byte boundary and at least 16 bytes
// of it before s belong to the run; copies 64-byte blocks while the block one
// ahead still lies inside the run. Returns the bytes copied.
template <int Off>
size_t joinAligned(const uint8_t* s, uint8_t* d, size_t n)
{
    const uint8_t* a = s - Off;
    __m128i prev = Load16<true>(a);
    size_t done = 0;
    while (n - done >= 64 + 16) {
        const __m128i b1 = Load16<true>(a + 16), b2 = Load16<true>(a + 32), b3 = Load16<true>(a + 48),
                      b4 = Load16<true>(a + 64);
        Store16<true>(d + done, _mm_alignr_epi8(b1, prev, Off));
        Store16<true>(d + done + 16, _mm_alignr_epi8(b2, b1, Off));
        Store16<true>(d + done + 32, _mm_alignr_epi8(b3, b2, Off));
        Store16<true>(d + done + 48, _mm_alignr_epi8(b4, b3, Off));
        prev = b4;
        a += 64;
        done += 64;
    }
    return done;
}

inline size_t joinAlignedAny(const uint8_t* s, uint8_t* d, size_t n)
{
    switch (addr(s) & 15) {
    case 4: return joinAligned<4>(s, d, n);
    case 8: return joinAligned<8>(s, d, n);
    default: return joinAligned<12>(s, d, n);
    }
}
#endif

// 64-byte blocks of unaligned loads and aligned stores; returns bytes copied.
[[maybe_unused]] inline size_t unalignedBlocks(const uint8_t* s, uint8_t* d, size_t n)
{
    return CopyBlocks64(s, d, n, kLoadUnaligned16, kStoreAligned16);
}

// ---- streaming (non-temporal) copy of a run whose destination is aligned ----

// The whole 16-byte blocks of a run whose destination is aligned, a quarter
// megabyte at a time with the source touched ahead; returns the bytes done.
// No fence here.
inline size_t streamBlocks(const uint8_t* s, uint8_t* d, size_t n)
{
    constexpr size_t kChunk = 0x40000;
    size_t done = 0;
    for (; n - done >= kChunk; done += kChunk) {
        touchForward(s + done, kChunk);
        StreamCopyBlocks(s + done, d + done, kChunk);
    }
    touchBackward(s + done, n - done);
    return done + StreamCopyBlocks(s + done, d + done, n - done);
}

inline void streamAligned(const uint8_t* s, uint8_t* d, size_t n)
{
    const size_t done = streamBlocks(s, d, n);
    _mm_sfence();
    smallCopy(s + done, d + done, n - done);
}

// Streams when the cache estimate is known and n is at least half of it.
inline bool tryStream(const uint8_t* s, uint8_t* d, size_t n)
{
    const int cache = PixLeaf2CacheSize();
    if (cache == -1 || n < static_cast<size_t>(cache) / 2)
        return false;
    streamAligned(s, d, n);
    return true;
}

// From 1 MiB at levels 3 to 5, from 512 KiB at level 2, above 128 KiB at
// level 1.
constexpr size_t kStreamFrom = kLevel >= 3 ? 0x100000 : kLevel == 2 ? 0x80000 : 0x20001;

// The level's loop for a source that is not 16-aligned (destination aligned).
inline void unalignedLoop(const uint8_t* s, uint8_t* d, size_t n)
{
#if PIX_LEVEL >= 3
    if (addr(s) & 3) {
        const size_t done = unalignedBlocks(s, d, n);
        s += done;
        d += done;
        n -= done;
    } else {
        Store16<true>(d, Load16(s));
        s += 16;
        d += 16;
        n -= 16;
        size_t done = joinAlignedAny(s, d, n);
        done += unalignedBlocks(s + done, d + done, n - done);
        s += done;
        d += done;
        n -= done;
    }
#elif PIX_LEVEL == 2
    CopyBlocks64Advance(
        s, d, n, [](const uint8_t* p) { return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p)); },
        kStoreAligned16);
#else
    if ((addr(s) & 7) == 4) {
        CopyBlocks64Advance(s, d, n, kLoad4x4, kStoreAligned16);
    } else {
        CopyBlocks64Advance(s, d, n, kLoad2x8, kStoreAligned16);
    }
#endif
    smallCopy(s, d, n);
}

// The level's loop for source and destination both 16-aligned.
inline void alignedLoop(const uint8_t* s, uint8_t* d, size_t n)
{
    if constexpr (kLevel >= 2) {
        if (kLevel == 2 && n < 0x200) {
            alignedBackward(s, d, n);
            return;
        }
        const int a = alias4k(s, d);
        if ((a > 0 && a <= 160) || a < -3936)
            alignedForward(s, d, n);
        else
            alignedBackward(s, d, n);
    } else {
        CopyBlocks64Advance(s, d, n, kLoadAligned16, kStoreAligned16);
        for (; n >= 16; n -= 16, s += 16, d += 16)
            Store16<true>(d, Load16<true>(s));
        smallCopy(s, d, n);
    }
}

// ---- the row copy's small pieces: 8 bytes while possible, then 4, 2, 1 ----

inline void rowSmall(const uint8_t* s, uint8_t* d, size_t n)
{
    for (; n >= 8; n -= 8, s += 8, d += 8)
        mov<8>(d, s);
    if (n & 4) {
        mov<4>(d, s);
        s += 4;
        d += 4;
    }
    if (n & 2) {
        mov<2>(d, s);
        s += 2;
        d += 2;
    }
    if (n & 1)
        *d = *s;
}

#if PIX_LEVEL >= 3
// ---- the block copy's row ----

// Below 64 bytes: unaligned 32 and 16 byte pieces, then 8, 4, 2 and 1.
inline void blockTail(const uint8_t* s, uint8_t* d, size_t n)
{
    if (n & 32) {
        const __m128i a = Load16(s), b = Load16(s + 16);
        Store16(d, a);
        Store16(d + 16, b);
        s += 32;
        d += 32;
    }
    if (n & 16) {
        Store16(d, Load16(s));
        s += 16;
        d += 16;
    }
    rowSmall(s, d, n & 15);
}

// One row of 64 bytes or more.
inline void blockRow(const uint8_t* s, uint8_t* d, size_t n)
{
    if (addr(d) & 15) {
        Store16(d, Load16(s));
        const size_t k = 16 - (addr(d) & 15);
        s += k;
        d += k;
        n -= k;
    }
    if (!(addr(s) & 15)) {
        const int a = alias4k(s, d);
        if (a >= 3936 || (a >= -160 && a < 0))
            alignedBackward(s, d, n);
        else
            alignedForward(s, d, n);
        return;
    }
    size_t done = 0;
    if ((addr(s) & 3) == 0 && n >= 16) {
        Store16<true>(d, Load16(s));
        done = 16;
        done += joinAlignedAny(s + 16, d + 16, n - 16);
    }
    done += unalignedBlocks(s + done, d + done, n - done);
    blockTail(s + done, d + done, n - done);
}

// A streamed row: bytes up to the destination's 16-byte boundary, then
// non-temporal 16-byte stores, the last bytes singly. No fence here.
inline void streamRow(const uint8_t* s, uint8_t* d, size_t n)
{
    while (n && (addr(d) & 15)) {
        *d++ = *s++;
        --n;
    }
    const size_t done = streamBlocks(s, d, n);
    for (size_t o = done; o < n; ++o)
        d[o] = s[o];
}

inline void streamRows(const uint8_t* s, ptrdiff_t ss, uint8_t* d, ptrdiff_t ds, size_t rowLen, size_t rows)
{
    for (size_t y = 0; y < rows; ++y)
        streamRow(s + static_cast<ptrdiff_t>(y) * ss, d + static_cast<ptrdiff_t>(y) * ds, rowLen);
    _mm_sfence();
}
#endif

}  // namespace

int Leaf2CacheSize()
{
    return PixLeaf2CacheSize();
}

// ---- linear zero ----

namespace {
// Below 16 bytes: one 8-byte store for 8, two overlapping 8-byte (or 4-byte)
// stores for 9 to 15 (4 to 7), single bytes below 4.
inline void zeroSmall(uint8_t* d, size_t n)
{
    const uint64_t z = 0;
    if (n >= 8) {
        std::memcpy(d, &z, 8);
        if (n > 8)
            std::memcpy(d + n - 8, &z, 8);
    } else if (n >= 4) {
        std::memcpy(d, &z, 4);
        std::memcpy(d + n - 4, &z, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = 0;
    }
}
}  // namespace

void PixZeroRun(uint8_t* d, size_t n)
{
    if (n < 16) {
        zeroSmall(d, n);
        return;
    }
    const size_t head = (16 - (addr(d) & 15)) & 15;
    const uint64_t z = 0;
    if (head & 1) {
        *d = 0;
        d += 1;
    }
    if (head & 2) {
        std::memcpy(d, &z, 2);
        d += 2;
    }
    if (head & 4) {
        std::memcpy(d, &z, 4);
        d += 4;
    }
    if (head & 8) {
        std::memcpy(d, &z, 8);
        d += 8;
    }
    n -= head;
    if (n == 0)
        return;
    const __m128i zero = _mm_setzero_si128();
    if (n > 0x80000) {
        const int cache = PixLeaf2CacheSize();
        if (cache != -1 && static_cast<size_t>(cache) <= n) {
            for (; n >= 16; n -= 16, d += 16)
                Stream16(d, zero);
            _mm_sfence();
            zeroSmall(d, n);
            return;
        }
    }
    for (; n >= 64; n -= 64, d += 64) {
        Store16<true>(d, zero);
        Store16<true>(d + 16, zero);
        Store16<true>(d + 32, zero);
        Store16<true>(d + 48, zero);
    }
    for (; n >= 16; n -= 16, d += 16)
        Store16<true>(d, zero);
    zeroSmall(d, n);
}

// ---- linear copy ----

void PixCopyRun(const uint8_t* s, uint8_t* d, size_t n)
{
    if (n < 64) {
        smallCopy(s, d, n);
        return;
    }
    const bool dstAligned = !(addr(d) & 15);
    if (dstAligned && n >= kStreamFrom && tryStream(s, d, n))
        return;
    if (!dstAligned) {
        Store16(d, Load16(s));
        const size_t k = 16 - (addr(d) & 15);
        s += k;
        d += k;
        n -= k;
        if (n < 64) {
            smallCopy(s, d, n);
            return;
        }
        const bool test = kLevel < 2 || (addr(s) & 15) != 0;
        if (test && n >= kStreamFrom && tryStream(s, d, n))
            return;
        if constexpr (kLevel == 1) {
            unalignedLoop(s, d, n);
            return;
        }
    }
    if (addr(s) & 15)
        unalignedLoop(s, d, n);
    else
        alignedLoop(s, d, n);
}

// ---- row copy ----

void PixCopyRow(const uint8_t* s, uint8_t* d, size_t n, bool nonTemporal)
{
    if (n < 64) {
        rowSmall(s, d, n);
        return;
    }
    if (addr(d) & 15) {
        Store16(d, Load16(s));
        const size_t k = 16 - (addr(d) & 15);
        s += k;
        d += k;
        n -= k;
        if (n < 64) {
            rowSmall(s, d, n);
            return;
        }
    }
    if (nonTemporal) {
        CopyBlocks64Advance(s, d, n, kLoad2x8, kStream16);
        _mm_sfence();
    } else if (!(addr(s) & 15)) {
        CopyBlocks64Advance(s, d, n, kLoadAligned16, kStoreAligned16);
    } else if ((addr(s) & 7) == 4) {
        CopyBlocks64Advance(s, d, n, kLoad4x4, kStoreAligned16);
    } else {
        CopyBlocks64Advance(s, d, n, kLoad2x8, kStoreAligned16);
    }
    rowSmall(s, d, n);
}

// ---- block copy (levels 3 to 5) ----

void PixCopyBlock(const uint8_t* s, ptrdiff_t srcStep, uint8_t* d, ptrdiff_t dstStep, size_t rowLen, size_t rows)
{
#if PIX_LEVEL >= 3
    const size_t total = rowLen * rows;
    if (total > 0x7fffffff) {
        streamRows(s, srcStep, d, dstStep, rowLen, rows);
        return;
    }
    if (static_cast<ptrdiff_t>(rowLen) == srcStep && srcStep == dstStep) {
        rowLen = total;
        rows = 1;
    }
    if (rowLen < 64) {
        for (size_t y = 0; y < rows; ++y)
            smallAscending(RowOf(s, srcStep, y), RowOf(d, dstStep, y), rowLen);
        return;
    }
    if (total >= 0x100000) {
        const int cache = PixLeaf2CacheSize();
        if (cache != -1 && total >= static_cast<size_t>(cache) / 2) {
            streamRows(s, srcStep, d, dstStep, rowLen, rows);
            return;
        }
    }
    for (size_t y = 0; y < rows; ++y)
        blockRow(RowOf(s, srcStep, y), RowOf(d, dstStep, y), rowLen);
#else
    for (size_t y = 0; y < rows; ++y)
        PixCopyRow(RowOf(s, srcStep, y), RowOf(d, dstStep, y), rowLen, false);
#endif
}

// ---- one-byte fill ----

void PixFillRow8uC1(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal)
{
    if (n >= 64) {
        if (addr(d) & 15) {
            Store16(d, Load16(pattern));
            const size_t k = 16 - (addr(d) & 15);
            d += k;
            n -= k;
            pattern += k;
        }
        const __m128i v = Load16(pattern);
        if (nonTemporal) {
            for (; n >= 64; n -= 64, d += 64) {
                Stream16(d, v);
                Stream16(d + 16, v);
                Stream16(d + 32, v);
                Stream16(d + 48, v);
            }
            _mm_sfence();
        } else {
            for (; n >= 64; n -= 64, d += 64) {
                Store16<true>(d, v);
                Store16<true>(d + 16, v);
                Store16<true>(d + 32, v);
                Store16<true>(d + 48, v);
            }
        }
    }
    const __m128i v = Load16(pattern);
    for (int k = 0; k < 3 && n >= 16; ++k, n -= 16, d += 16)
        Store16(d, v);
    for (size_t i = 0; i < n; ++i)
        d[i] = pattern[0];
}

}  // namespace PIX_KNS
