// Small memory helpers of the core kernels: addresses, fixed-size moves and
// the 16-byte loads and stores. Included by the kernel sources after
// pix/pix_kernel.h, so every level's module has its own copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace PIX_KNS {

inline uintptr_t addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// N bytes through a temporary (the ranges may overlap).
template <size_t N>
inline void mov(uint8_t* d, const uint8_t* s)
{
    uint8_t t[N];
    std::memcpy(t, s, N);
    std::memcpy(d, t, N);
}

#if PIX_LEVEL >= 1
inline __m128i ld(const uint8_t* p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i ldu(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void st(uint8_t* p, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void stu(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void stnt(uint8_t* p, __m128i v)
{
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

} // namespace PIX_KNS
