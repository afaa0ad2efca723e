// Included first by every per-level kernel source (see cmake/PixKernels.cmake):
// the level's intrinsics, the naming of per-variant entries, and the kernel
// toolkit every kernel source shares (row addressing, 16-byte loads and
// stores, block loops and ragged tails, saturating casts, the processor's
// float-to-int conversions and the streaming-store loop). PIX_LEVEL is the variant level
// the translation unit is compiled for; the toolkit lives in that level's
// namespace, so every level's module has its own copy.
#pragma once

#ifndef PIX_LEVEL
#error "kernel sources are compiled through pix_add_kernels()"
#endif

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pix/pix_types.h"

#if PIX_LEVEL >= 1
#include <emmintrin.h>
#endif
#if PIX_LEVEL >= 2
#include <pmmintrin.h>
#endif
#if PIX_LEVEL >= 3
#include <tmmintrin.h>
#endif
#if PIX_LEVEL >= 4
#include <smmintrin.h>
#endif

#define PIX_CAT2(a, b) a##b
#define PIX_CAT(a, b) PIX_CAT2(a, b)

// Name_v<level>: the per-variant entry point of an operation.
#define PIX_VFN(name) PIX_CAT(PIX_CAT(name, _v), PIX_LEVEL)
// The namespace every other symbol of a kernel source lives in.
#define PIX_KNS PIX_CAT(pixk_L, PIX_LEVEL)

namespace PIX_KNS {

// The level as a constant, for `if constexpr` where the levels' code has the
// same shape; `#if PIX_LEVEL` only where an instruction does not exist.
inline constexpr int kLevel = PIX_LEVEL;

// ---- Row addressing: row y of an image whose rows are `step` bytes apart ----

[[maybe_unused]] inline const uint8_t* RowOf(const void* base, ptrdiff_t step, ptrdiff_t y)
{
    return static_cast<const uint8_t*>(base) + y * step;
}
[[maybe_unused]] inline uint8_t* RowOf(void* base, ptrdiff_t step, ptrdiff_t y)
{
    return static_cast<uint8_t*>(base) + y * step;
}
template <class T>
inline T* RowOf(T* base, ptrdiff_t step, ptrdiff_t y)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + y * step);
}

// Calls row(source row y, target row y, extra...) for y = 0 .. height - 1.
template <class Row, class... A>
inline void EachRow(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int height, Row row, A... extra)
{
    for (int y = 0; y < height; ++y)
        row(RowOf(src, srcStep, y), RowOf(dst, dstStep, y), extra...);
}

// ---- Saturating casts ----

[[maybe_unused]] inline uint8_t SatU8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
[[maybe_unused]] inline int16_t SatS16(int v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
[[maybe_unused]] inline uint16_t SatU16(int v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// ---- The processor's float-to-int conversions ----
// As x86 converts: NaN and values outside the int range give INT_MIN. Never
// a plain cast of an out-of-range value (undefined behaviour).

// Toward zero (cvttsd2si / cvttss2si).
[[maybe_unused]] inline int TruncToInt(double v)
{
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : INT_MIN;
}
[[maybe_unused]] inline int TruncToInt(float v)
{
#if PIX_LEVEL >= 1
    return _mm_cvttss_si32(_mm_set_ss(v));
#else
    return TruncToInt(static_cast<double>(v));
#endif
}
// To nearest, ties to even, under the default rounding mode (cvtsd2si).
[[maybe_unused]] inline int RoundToInt(double v)
{
    return v >= -2147483648.5 && v < 2147483647.5 ? static_cast<int>(std::nearbyint(v)) : INT_MIN;
}

// ---- Ragged tails ----
// A row of n elements runs a block body over whole blocks of kBlock
// elements, then a scalar tail over what is left.

// Calls body(i) for i = 0, kBlock, ... while a whole block fits; returns the
// elements done.
template <int kBlock, class Body>
inline int WholeBlocks(int n, Body body)
{
    int i = 0;
    for (; n - i >= kBlock; i += kBlock)
        body(i);
    return i;
}
// Calls scalar(i) for every i from `from` to n - 1.
template <class Scalar>
inline void ScalarTail(int from, int n, Scalar scalar)
{
    for (int i = from; i < n; ++i)
        scalar(i);
}

#if PIX_LEVEL >= 1

// ---- 16-byte loads and stores ----

[[maybe_unused]] inline bool Aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}
// Bytes from p to the next 16-byte boundary (0 when aligned).
[[maybe_unused]] inline int HeadToAlign16(const void* p)
{
    return static_cast<int>((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15);
}

// kAligned: the caller guarantees a 16-byte boundary.
template <bool kAligned = false>
inline __m128i Load16(const void* p)
{
    if constexpr (kAligned)
        return _mm_load_si128(static_cast<const __m128i*>(p));
    else
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
// The low 8 or 4 bytes of a vector; the rest zero.
[[maybe_unused]] inline __m128i Load8(const void* p)
{
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
[[maybe_unused]] inline __m128i Load4(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

template <bool kAligned = false>
inline void Store16(void* p, __m128i v)
{
    if constexpr (kAligned)
        _mm_store_si128(static_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
// Non-temporal store to a 16-byte boundary; the writer fences (_mm_sfence)
// once its streamed stores are done.
[[maybe_unused]] inline void Stream16(void* p, __m128i v)
{
    _mm_stream_si128(static_cast<__m128i*>(p), v);
}
// A store to a 16-byte boundary, streamed when kStream.
template <bool kStream>
inline void StoreBlock16(void* p, __m128i v)
{
    if constexpr (kStream)
        Stream16(p, v);
    else
        Store16<true>(p, v);
}
// The same, streamed or not as the caller decides at run time.
[[maybe_unused]] inline void StoreBlock16(void* p, __m128i v, bool stream)
{
    if (stream)
        Stream16(p, v);
    else
        Store16<true>(p, v);
}
// The low 8 or 4 bytes of a vector.
[[maybe_unused]] inline void Store8(void* p, __m128i v)
{
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
}
[[maybe_unused]] inline void Store4(void* p, __m128i v)
{
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

// ---- Block loops ----

// The loads and stores a block loop takes.
inline constexpr auto kLoadAligned16 = [](const void* p) { return Load16<true>(p); };
inline constexpr auto kLoadUnaligned16 = [](const void* p) { return Load16(p); };
inline constexpr auto kStoreAligned16 = [](void* p, __m128i v) { Store16<true>(p, v); };
inline constexpr auto kStream16 = [](void* p, __m128i v) { Stream16(p, v); };

// While 64 bytes are left: four 16-byte loads from s, then four stores to d.
// Returns the bytes copied (n rounded down to 64).
template <class Load, class Store>
inline size_t CopyBlocks64(const uint8_t* s, uint8_t* d, size_t n, Load load, Store store)
{
    size_t o = 0;
    for (; n - o >= 64; o += 64) {
        const __m128i a = load(s + o), b = load(s + o + 16), c = load(s + o + 32), e = load(s + o + 48);
        store(d + o, a);
        store(d + o + 16, b);
        store(d + o + 32, c);
        store(d + o + 48, e);
    }
    return o;
}
// The same, moving s, d and n past the blocks copied.
template <class Load, class Store>
inline void CopyBlocks64Advance(const uint8_t*& s, uint8_t*& d, size_t& n, Load load, Store store)
{
    const size_t done = CopyBlocks64(s, d, n, load, store);
    s += done;
    d += done;
    n -= done;
}

// The streaming-store loop: the whole 16-byte blocks of n bytes to a 16-byte
// aligned d with non-temporal stores, 64 bytes at a time while they last.
// Returns the bytes copied (n rounded down to 16); the caller copies the rest
// and fences.
[[maybe_unused]] inline size_t StreamCopyBlocks(const uint8_t* s, uint8_t* d, size_t n)
{
    size_t o = CopyBlocks64(s, d, n, kLoadUnaligned16, kStream16);
    for (; n - o >= 16; o += 16)
        Stream16(d + o, Load16(s + o));
    return o;
}

#endif

}  // namespace PIX_KNS
