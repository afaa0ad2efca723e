// Linear zero and copy: PixZero8u, PixCopy8u and PixCopy32f of one level.
#include "pix/pix_kernel.h"

#include <cstring>

#include "core/core_variants.h"
#include "rowmem.h"

namespace PIX_KNS {
namespace {

// The generic level's kernels (the SIMD levels run the row-memory kernels).
// Single bytes up to a 4-byte boundary, then 32 bytes as eight 4-byte
// stores, then the rest byte by byte.
[[maybe_unused]] void zeroGeneric(uint8_t* d, size_t n)
{
    while (n && (reinterpret_cast<uintptr_t>(d) & 3)) {
        *d++ = 0;
        --n;
    }
    const uint32_t z = 0;
    for (; n >= 32; n -= 32, d += 32)
        for (int k = 0; k < 8; ++k)
            std::memcpy(d + 4 * k, &z, 4);
    while (n--)
        *d++ = 0;
}

[[maybe_unused]] void copyGeneric(const uint8_t* s, uint8_t* d, size_t n)
{
    while (n && (reinterpret_cast<uintptr_t>(d) & 3)) {
        *d++ = *s++;
        --n;
    }
    for (; n >= 32; n -= 32, d += 32, s += 32) {
        uint32_t w[8];
        for (int k = 0; k < 8; ++k)
            std::memcpy(&w[k], s + 4 * k, 4);
        for (int k = 0; k < 8; ++k)
            std::memcpy(d + 4 * k, &w[k], 4);
    }
    while (n--)
        *d++ = *s++;
}

}  // namespace
}  // namespace PIX_KNS

PixStatus PIX_VFN(PixZero8u)(uint8_t* dst, int len)
{
    if (!dst)
        return PixStsNullPtr;
    if (len <= 0)
        return PixStsBadSize;
    if constexpr (PIX_KNS::kLevel == 0)
        PIX_KNS::zeroGeneric(dst, static_cast<size_t>(len));
    else
        PIX_KNS::PixZeroRun(dst, static_cast<size_t>(len));
    return PixStsOk;
}

PixStatus PIX_VFN(PixCopy8u)(const uint8_t* src, uint8_t* dst, int len)
{
    if (!src || !dst)
        return PixStsNullPtr;
    if (len <= 0)
        return PixStsBadSize;
    if constexpr (PIX_KNS::kLevel == 0)
        PIX_KNS::copyGeneric(src, dst, static_cast<size_t>(len));
    else
        PIX_KNS::PixCopyRun(src, dst, static_cast<size_t>(len));
    return PixStsOk;
}

#if PIX_LEVEL <= 4
PixStatus PIX_VFN(PixCopy32f)(const float* src, float* dst, int len)
{
    if (!src || !dst)
        return PixStsNullPtr;
    if (len <= 0)
        return PixStsBadSize;
    const size_t n = static_cast<size_t>(len) * 4;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    if constexpr (PIX_KNS::kLevel == 0)
        PIX_KNS::copyGeneric(s, d, n);
    else
        PIX_KNS::PixCopyRun(s, d, n);
    return PixStsOk;
}
#endif
