// Small memory helpers of the core kernels: addresses and fixed-size moves
// (the 16-byte loads and stores are the toolkit's). Included by the kernel
// sources after pix/pix_kernel.h, so every level's module has its own copies.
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

}  // namespace PIX_KNS
