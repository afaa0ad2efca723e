// Row kernels of one SIMD level for wider elements: pattern fills, masked
// copies and sets, three-of-four-channel copies, plane/channel copies and the
// reversal and exchange of 8- and 16-byte pixels.
#include "pix/pix_kernel.h"

#include <cstring>

#include "kernel_mem.h"
#include "rowmem.h"

namespace PIX_KNS {
namespace {

// ---- fills ----

// PatLen 16 or 48. Runs of at least 64 (48) bytes align the destination with
// one unaligned store and re-read the pattern from the offset that gave;
// then whole blocks; the tail takes up to three (two) unaligned 16-byte
// stores and then single elements.
template <size_t Elem, size_t PatLen>
void fill(const uint8_t* p, uint8_t* d, size_t n, bool nonTemporal)
{
    constexpr size_t kBlock = PatLen == 16 ? 64 : 48;
    if (n >= kBlock) {
        if (addr(d) & 15) {
            Store16(d, Load16(p));
            const size_t k = 16 - (addr(d) & 15);
            d += k;
            n -= k;
            p += k;
        }
        const __m128i v0 = Load16(p), v1 = Load16(p + (PatLen == 16 ? 0 : 16)),
                      v2 = Load16(p + (PatLen == 16 ? 0 : 32));
        for (; n >= kBlock; n -= kBlock, d += kBlock) {
            StoreBlock16(d, v0, nonTemporal);
            StoreBlock16(d + 16, v1, nonTemporal);
            StoreBlock16(d + 32, v2, nonTemporal);
            if constexpr (PatLen == 16)
                StoreBlock16(d + 48, v0, nonTemporal);
        }
        if (nonTemporal)
            _mm_sfence();
    }
    size_t ph = 0;  // offset into the pattern of the next byte
    for (int k = 0; k < (PatLen == 16 ? 3 : 2) && n >= 16; ++k, n -= 16, d += 16) {
        Store16(d, Load16(p + ph));
        ph = (ph + 16) % PatLen;
    }
    for (; n >= Elem; n -= Elem, d += Elem, ph = (ph + Elem) % PatLen)
        std::memcpy(d, p + ph, Elem);
    std::memcpy(d, p + ph, n);
}

// ---- masked copies and sets ----

// Whole-group stores: non-temporal 8-byte stores where the kernel asks for
// them and the destination allows.
template <size_t Bytes>
inline void storeGroup(uint8_t* d, const uint8_t* s, bool nonTemporal)
{
    if (nonTemporal && !(addr(d) & 7)) {
        for (size_t o = 0; o < Bytes; o += 8) {
            long long v;
            std::memcpy(&v, s + o, 8);
            _mm_stream_si64(reinterpret_cast<long long*>(d + o), v);
        }
    } else {
        std::memcpy(d, s, Bytes);
    }
}

// Elements of `Elem` bytes; `Set` repeats the element at `src` instead of
// walking the source. Single elements until the destination is `Align`ed,
// then groups of `Group` elements (all-zero masks skipped, all-set written
// whole, mixed blended per element), then the last elements singly.
template <size_t Elem, size_t Group, size_t Align, bool Set, bool NonTemporal>
void masked(const uint8_t* src, uint8_t* d, int count, const uint8_t* mask)
{
    const auto one = [&](int i) {
        if (mask[i])
            std::memcpy(d + static_cast<size_t>(i) * Elem, Set ? src : src + static_cast<size_t>(i) * Elem, Elem);
    };
    int i = 0;
    for (; i < count && (addr(d + static_cast<size_t>(i) * Elem) % Align); ++i)
        one(i);
    uint8_t whole[Elem * Group];
    if constexpr (Set)
        for (size_t g = 0; g < Group; ++g)
            std::memcpy(whole + g * Elem, src, Elem);
    bool streamed = false;
    for (; i + static_cast<int>(Group) <= count; i += static_cast<int>(Group)) {
        uint8_t* dg = d + static_cast<size_t>(i) * Elem;
        const uint8_t* sg = Set ? whole : src + static_cast<size_t>(i) * Elem;
        size_t set = 0;
        for (size_t g = 0; g < Group; ++g)
            set += mask[static_cast<size_t>(i) + g] != 0;
        if (set == 0)
            continue;
        if (set == Group) {
            storeGroup<Elem * Group>(dg, sg, NonTemporal);
            streamed = streamed || NonTemporal;
            continue;
        }
        if constexpr (Elem == 1 && Group == 16) {
            const __m128i m = _mm_cmpeq_epi8(Load16(mask + i), _mm_setzero_si128());  // ff: keep
            Store16(dg, _mm_or_si128(_mm_and_si128(m, Load16(dg)), _mm_andnot_si128(m, Load16(sg))));
        } else {
            for (size_t g = 0; g < Group; ++g)
                if (mask[static_cast<size_t>(i) + g])
                    std::memcpy(dg + g * Elem, sg + g * Elem, Elem);
        }
    }
    if (streamed)
        _mm_sfence();
    for (; i < count; ++i)
        one(i);
}

// ---- reversal of wide pixels ----

template <size_t Px>
void reverseWide(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal)
{
    for (int j = 0; j < count; ++j) {
        uint8_t* d = dEnd - static_cast<size_t>(j + 1) * Px;
        const uint8_t* p = s + static_cast<size_t>(j) * Px;
        if constexpr (Px == 8) {
            const __m128i v = Load8(p);
            if (nonTemporal && !(addr(d) & 7))
                _mm_stream_si64(reinterpret_cast<long long*>(d), _mm_cvtsi128_si64(v));
            else
                Store8(d, v);
        } else {
            const __m128i v = Load16(p);
            if (nonTemporal && !(addr(d) & 15))
                Stream16(d, v);
            else
                Store16(d, v);
        }
    }
    if (nonTemporal)
        _mm_sfence();
}

template <size_t Px>
void swapReverseWide(uint8_t* a, uint8_t* bEnd, int count)
{
    for (int j = 0; j < count; ++j) {
        uint8_t* pa = a + static_cast<size_t>(j) * Px;
        uint8_t* pb = bEnd - static_cast<size_t>(j + 1) * Px;
        uint8_t t[Px];
        std::memcpy(t, pa, Px);
        std::memcpy(pa, pb, Px);
        std::memcpy(pb, t, Px);
    }
}

// ---- three of four channels ----

// Pixels of four `Ch`-byte channels; 16-byte groups are blended so that the
// destination's fourth channel stays.
template <size_t Ch>
void copyAC4(const uint8_t* s, uint8_t* d, int pixels)
{
    constexpr size_t kPx = 4 * Ch;
    // 8u: keep byte 3 of each 4; 16u: keep bytes 6 and 7 of each 8.
    alignas(16) uint8_t keep[16];
    for (size_t b = 0; b < 16; ++b)
        keep[b] = (b % kPx) >= 3 * Ch ? 0xff : 0;
    const __m128i m = Load16<true>(keep);
    constexpr int kPer = static_cast<int>(16 / kPx);
    int j = 0;
    for (; j + kPer <= pixels; j += kPer) {
        uint8_t* dp = d + static_cast<size_t>(j) * kPx;
        Store16(dp, _mm_or_si128(_mm_and_si128(m, Load16(dp)),
                                 _mm_andnot_si128(m, Load16(s + static_cast<size_t>(j) * kPx))));
    }
    for (; j < pixels; ++j)
        std::memcpy(d + static_cast<size_t>(j) * kPx, s + static_cast<size_t>(j) * kPx, 3 * Ch);
}

}  // namespace

void PixFillRow16uC1(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<2, 16>(p, d, n, nt);
}
void PixFillRow8uC4(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<4, 16>(p, d, n, nt);
}
void PixFillRow16uC4(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<8, 16>(p, d, n, nt);
}
void PixFillRow32sC4(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<16, 16>(p, d, n, nt);
}
void PixFillRow8uC3(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<3, 48>(p, d, n, nt);
}
void PixFillRow16uC3(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<6, 48>(p, d, n, nt);
}
void PixFillRow32sC3(const uint8_t* p, uint8_t* d, size_t n, bool nt)
{
    fill<12, 48>(p, d, n, nt);
}

// 1-byte elements align to 16 bytes at the SSE2 level, others to 8.
void PixCopyRowMasked8uC1(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask)
{
    masked<1, 16, kLevel == 1 ? 16 : 8, false, false>(s, d, count, mask);
}
void PixCopyRowMasked8uC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask)
{
    masked<3, 8, 8, false, false>(s, d, count, mask);
}
void PixSetRowMasked8uC1(const uint8_t* v, uint8_t* d, int count, const uint8_t* mask)
{
    masked<1, 16, kLevel == 1 ? 16 : 8, true, false>(v, d, count, mask);
}
void PixSetRowMasked8uC3(const uint8_t* v, uint8_t* d, int count, const uint8_t* mask)
{
    masked<3, 8, 8, true, false>(v, d, count, mask);
}
#if PIX_LEVEL <= 2
void PixCopyRowMasked16uC1(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask)
{
    masked<2, 8, 8, false, true>(s, d, count, mask);
}
void PixCopyRowMasked16uC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask)
{
    masked<6, 8, 8, false, true>(s, d, count, mask);
}
void PixCopyRowMasked8uC4(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask)
{
    masked<4, 8, kLevel == 1 ? 16 : 8, false, true>(s, d, count, mask);
}
void PixCopyRowMasked32sC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask)
{
    masked<12, 4, 8, false, true>(s, d, count, mask);
}
void PixSetRowMasked16uC1(const uint8_t* v, uint8_t* d, int count, const uint8_t* mask)
{
    masked<2, 8, 8, true, true>(v, d, count, mask);
}
void PixSetRowMasked16uC3(const uint8_t* v, uint8_t* d, int count, const uint8_t* mask)
{
    masked<6, 8, 8, true, true>(v, d, count, mask);
}
void PixSetRowMasked8uC4(const uint8_t* v, uint8_t* d, int count, const uint8_t* mask)
{
    masked<4, 8, kLevel == 1 ? 16 : 8, true, true>(v, d, count, mask);
}
void PixSetRowMasked32sC3(const uint8_t* v, uint8_t* d, int count, const uint8_t* mask)
{
    masked<12, 4, 8, true, true>(v, d, count, mask);
}
#endif

void PixCopyRow16uAC4(const uint16_t* s, uint16_t* d, int count)
{
    copyAC4<2>(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<uint8_t*>(d), count / 4);
}
void PixCopyRow8uAC4(const uint8_t* s, uint8_t* d, int len)
{
    copyAC4<1>(s, d, len / 4);
}
void PixCopyPixels8uAC4(const uint8_t* s, uint8_t* d, int count)
{
    copyAC4<1>(s, d, count);
}
void PixCopyPixels16uAC4(const uint16_t* s, uint16_t* d, int count)
{
    copyAC4<2>(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<uint8_t*>(d), count);
}

void PixCopyPlaneToChannel8uC4(const uint8_t* s, uint8_t* d, int count)
{
    for (int i = 0; i < count; ++i)
        d[4 * static_cast<size_t>(i)] = s[i];
}

void PixCopyChannelToPlane8uC4(const uint8_t* s, uint8_t* d, int count)
{
    int i = 0;
    // 16 pixels -> 16 bytes: keep byte 0 of each dword and pack twice.
    const __m128i lo = _mm_set1_epi32(0xff);
    for (; i + 16 <= count; i += 16) {
        const uint8_t* p = s + 4 * static_cast<size_t>(i);
        const __m128i a = _mm_and_si128(Load16(p), lo), b = _mm_and_si128(Load16(p + 16), lo);
        const __m128i c = _mm_and_si128(Load16(p + 32), lo);
        // The last pixel's channel byte may be the source's last byte: load
        // the fourth vector ending there and shift it into place.
        const __m128i f = _mm_and_si128(_mm_srli_si128(Load16(p + 45), 3), lo);
        Store16(d + i, _mm_packus_epi16(_mm_packus_epi16(a, b), _mm_packus_epi16(c, f)));
    }
    for (; i < count; ++i)
        d[i] = s[4 * static_cast<size_t>(i)];
}

void PixReverseRow16uC4(const uint8_t* s, uint8_t* dEnd, int count, bool nt)
{
    reverseWide<8>(s, dEnd, count, nt);
}
void PixSwapReverse16uC4(uint8_t* a, uint8_t* bEnd, int count)
{
    swapReverseWide<8>(a, bEnd, count);
}
void PixReverseRow32sC4(const uint8_t* s, uint8_t* dEnd, int count, bool nt)
{
    reverseWide<16>(s, dEnd, count, nt);
}
void PixSwapReverse32sC4(uint8_t* a, uint8_t* bEnd, int count)
{
    swapReverseWide<16>(a, bEnd, count);
}

}  // namespace PIX_KNS
