// Byte arithmetic of the alpha kernels, scalar and (from level 1) on 16-byte
// vectors, plus the row walkers the kernels share. Included by the alpha
// kernel sources after pix/pix_kernel.h; everything lives in PIX_KNS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace PIX_KNS {
namespace alpha {

// d(x) = (x + (x >> 8) + 1) >> 8: x / 255 rounded down, exact for x <= 65025.
static inline unsigned Div255(unsigned x)
{
    return (x + (x >> 8) + 1) >> 8;
}
static inline unsigned Mul(unsigned u, unsigned v)
{
    return Div255(u * v);
}
static inline unsigned AddSat(unsigned a, unsigned b)
{
    unsigned s = a + b;
    return s > 255 ? 255 : s;
}
static inline unsigned Cpl(unsigned a)
{
    return 255 - a;
}

static inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
static inline void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

#if PIX_LEVEL >= 1
// m(u, v) on 16 byte pairs, exact: with the bytes widened to 16-bit lanes
// as 257u (u in both bytes) and 256v + 1 (v above a 1),
//   floor(257u (256v + 1) / 2^24) = floor(uv / 255)
// for all bytes u, v (257u (256v + 1) = (2^24 - 256) k + 65792 r + 257u with
// uv = 255k + r, and 0 <= 65792 r + 257u - 256k < 2^24). So one high-half
// multiply and a shift give each product already divided by 255.
static inline __m128i Mul(__m128i x, __m128i m)
{
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(x, x), _mm_unpacklo_epi8(ones, m));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(x, x), _mm_unpackhi_epi8(ones, m));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}
static inline __m128i AddSat(__m128i a, __m128i b)
{
    return _mm_adds_epu8(a, b);
}
static inline __m128i Cpl(__m128i a)
{
    return _mm_xor_si128(a, _mm_set1_epi32(-1));
}

#endif

// The colour formulas of the six operators, written once for a scalar byte
// and for a vector of 16 bytes. A, B: colour; aA, aB: their alphas.
template <class T>
static inline T OverS(T A, T aA, T B, T aB)
{
    return AddSat(Mul(A, aA), Mul(Mul(B, aB), Cpl(aA)));
}
template <class T>
static inline T OverP(T A, T aA, T B, T)
{
    return AddSat(A, Mul(B, Cpl(aA)));
}
template <class T>
static inline T InS(T A, T aA, T, T aB)
{
    return Mul(Mul(A, aA), aB);
}
template <class T>
static inline T InP(T A, T, T, T aB)
{
    return Mul(A, aB);
}
template <class T>
static inline T OutS(T A, T aA, T, T aB)
{
    return Mul(Mul(A, aA), Cpl(aB));
}
template <class T>
static inline T OutP(T A, T, T, T aB)
{
    return Mul(A, Cpl(aB));
}
template <class T>
static inline T AtopS(T A, T aA, T B, T aB)
{
    return AddSat(Mul(Mul(A, aA), aB), Mul(Mul(B, aB), Cpl(aA)));
}
template <class T>
static inline T AtopP(T A, T aA, T B, T aB)
{
    return AddSat(Mul(A, aB), Mul(B, Cpl(aA)));
}
template <class T>
static inline T XorS(T A, T aA, T B, T aB)
{
    return AddSat(Mul(Mul(A, aA), Cpl(aB)), Mul(Mul(B, aB), Cpl(aA)));
}
template <class T>
static inline T XorP(T A, T aA, T B, T aB)
{
    return AddSat(Mul(A, Cpl(aB)), Mul(B, Cpl(aA)));
}
template <class T>
static inline T PlusS(T A, T aA, T B, T aB)
{
    return AddSat(Mul(A, aA), Mul(B, aB));
}
template <class T>
static inline T PlusP(T A, T, T B, T)
{
    return AddSat(A, B);
}

// The alpha each operator yields from the alphas a (of A) and b (of B).
template <class T>
static inline T AlphaOver(T a, T b)
{
    return AddSat(a, Mul(b, Cpl(a)));
}
template <class T>
static inline T AlphaIn(T a, T b)
{
    return Mul(a, b);
}
template <class T>
static inline T AlphaOut(T a, T b)
{
    return Mul(a, Cpl(b));
}
template <class T>
static inline T AlphaAtop(T, T b)
{
    return b;
}
template <class T>
static inline T AlphaXor(T a, T b)
{
    return AddSat(Mul(Cpl(a), b), Mul(Cpl(b), a));
}
template <class T>
static inline T AlphaPlus(T a, T b)
{
    return AddSat(a, b);
}

#if PIX_LEVEL >= 1

static inline __m128i AlphaMask()
{
    return _mm_set1_epi32(static_cast<int>(0xFF000000u));
}
static inline __m128i ColourMask()
{
    return _mm_set1_epi32(0x00FFFFFF);
}

// Each pixel's alpha copied into all four of its bytes.
static inline __m128i Alpha4(__m128i x)
{
#if PIX_LEVEL >= 3
    return _mm_shuffle_epi8(x, _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
#else
    __m128i t = _mm_srli_epi32(x, 24);
    t = _mm_or_si128(t, _mm_slli_epi32(t, 8));
    return _mm_or_si128(t, _mm_slli_epi32(t, 16));
#endif
}
// A multiplier held as 16-bit lanes of 257v: `e` for the even bytes of the
// data (byte 0 of each lane), `o` for the odd bytes. With the data byte u
// placed as 256u + 1, floor((256u + 1) 257v / 2^24) = m(u, v) (the identity
// above, u and v swapped), so a high-half multiply leaves m(u, v) in the
// lane's high byte: shifted down for the even bytes, masked for the odd.
struct Mult {
    __m128i e, o;
};
static inline __m128i MulM(__m128i x, Mult m)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i hi = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i pe = _mm_mulhi_epu16(_mm_or_si128(_mm_slli_epi16(x, 8), one), m.e);
    const __m128i po = _mm_mulhi_epu16(_mm_or_si128(_mm_and_si128(x, hi), one), m.o);
    return _mm_or_si128(_mm_srli_epi16(pe, 8), _mm_and_si128(po, hi));
}
// MulM(MulM(x, m1), m2) without joining and re-splitting the lanes between
// the two products: the first products stay in the high bytes of their lanes.
static inline __m128i MulM2(__m128i x, Mult m1, Mult m2)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i hi = _mm_set1_epi16(static_cast<short>(0xFF00));
    __m128i pe = _mm_mulhi_epu16(_mm_or_si128(_mm_slli_epi16(x, 8), one), m1.e);
    __m128i po = _mm_mulhi_epu16(_mm_or_si128(_mm_and_si128(x, hi), one), m1.o);
    pe = _mm_mulhi_epu16(_mm_or_si128(_mm_and_si128(pe, hi), one), m2.e);
    po = _mm_mulhi_epu16(_mm_or_si128(_mm_and_si128(po, hi), one), m2.o);
    return _mm_or_si128(_mm_srli_epi16(pe, 8), _mm_and_si128(po, hi));
}
// From each pixel's alpha in all four bytes (= 257 alpha in both lanes):
// alpha in all four bytes,
static inline Mult MultA4(__m128i a4)
{
    return {a4, a4};
}
// alpha in the colour bytes and 255 in the alpha byte,
static inline Mult MultA3(__m128i a4)
{
    return {a4, _mm_or_si128(a4, _mm_set1_epi32(static_cast<int>(0xFFFF0000u)))};
}
// alpha in the colour bytes and 0 in the alpha byte,
static inline Mult MultA3z(__m128i a4)
{
    return {a4, _mm_and_si128(a4, _mm_set1_epi32(0x0000FFFF))};
}
// and 255 - alpha in the colour bytes with 255 in the alpha byte.
static inline Mult MultCplA3z(__m128i a4)
{
    return MultA3(Cpl(a4));
}

// Options of the pixel-wise row walker.
struct PixelRowOpts {
    bool readsB;    // the operation reads the second source
    bool mergeDst;  // the destination's own alpha bytes are kept
    bool stream;    // non-temporal block stores, fenced after the loop
    bool prefetch;  // prefetch the sources 128 bytes ahead of each block
};

// One row of 4-byte pixels: op(A, B) gives 16 (or the low 4) result bytes.
// dst not 4-byte aligned: unaligned blocks from the start; otherwise single
// pixels up to 16-byte alignment, aligned blocks, then the last 0 to 3
// pixels singly. Single pixels are 4-byte loads and stores.
template <PixelRowOpts kO, class Op>
static inline void PixelRow(const uint8_t* a, const uint8_t* b, uint8_t* d, int width, Op op)
{
    // One block of 4 pixels (or one pixel in the low lane) at byte offset o.
    auto compute = [&](__m128i va, __m128i vb, __m128i old) {
        const __m128i r = op(va, vb);
        if constexpr (kO.mergeDst)
            return _mm_or_si128(_mm_and_si128(r, ColourMask()), _mm_and_si128(old, AlphaMask()));
        else
            return r;
    };
    auto single = [&](ptrdiff_t o) {
        const __m128i va = _mm_cvtsi32_si128(static_cast<int>(Load32(a + o)));
        __m128i vb = _mm_setzero_si128(), old = _mm_setzero_si128();
        if constexpr (kO.readsB)
            vb = _mm_cvtsi32_si128(static_cast<int>(Load32(b + o)));
        if constexpr (kO.mergeDst)
            old = _mm_cvtsi32_si128(static_cast<int>(Load32(d + o)));
        Store32(d + o, static_cast<uint32_t>(_mm_cvtsi128_si32(compute(va, vb, old))));
    };
    const ptrdiff_t end = 4 * static_cast<ptrdiff_t>(width);
    ptrdiff_t o = 0;
    if (reinterpret_cast<uintptr_t>(d) & 3) {
        // Never 16-byte aligned: unaligned blocks from the first pixel on.
        for (; end - o >= 16; o += 16) {
            const __m128i va = Load16<false>(a + o);
            __m128i vb = _mm_setzero_si128(), old = _mm_setzero_si128();
            if constexpr (kO.readsB)
                vb = Load16<false>(b + o);
            if constexpr (kO.mergeDst)
                old = Load16<false>(d + o);
            Store16(d + o, compute(va, vb, old));
        }
    } else {
        for (; o < end && !Aligned16(d + o); o += 4)
            single(o);
        if (end - o >= 16) {
            auto blocks = [&](auto alignedTag) {
                constexpr bool kAl = decltype(alignedTag)::value;
                auto block = [&](ptrdiff_t q) {
                    if constexpr (kO.prefetch) {
                        _mm_prefetch(reinterpret_cast<const char*>(a + q + 128), _MM_HINT_T0);
                        if constexpr (kO.readsB)
                            _mm_prefetch(reinterpret_cast<const char*>(b + q + 128), _MM_HINT_T0);
                    }
                    const __m128i va = Load16<kAl>(a + q);
                    __m128i vb = _mm_setzero_si128(), old = _mm_setzero_si128();
                    if constexpr (kO.readsB)
                        vb = Load16<kAl>(b + q);
                    if constexpr (kO.mergeDst)
                        old = Load16<true>(d + q);
                    StoreBlock16<kO.stream>(d + q, compute(va, vb, old));
                };
                // Two blocks per turn, then the odd one.
                for (; end - o >= 32; o += 32) {
                    block(o);
                    block(o + 16);
                }
                if (end - o >= 16) {
                    block(o);
                    o += 16;
                }
            };
            if (Aligned16(a + o) && (!kO.readsB || Aligned16(b + o)))
                blocks(std::true_type{});
            else
                blocks(std::false_type{});
            if constexpr (kO.stream)
                _mm_sfence();
        }
    }
    for (; o < end; o += 4)
        single(o);
}

// Options of the byte-wise row walker.
struct ByteRowOpts {
    unsigned reads;  // bit k set: source k is read
    bool stream;     // non-temporal block stores, fenced after the loop
    bool prefetch;   // prefetch the sources read 128 bytes ahead
};

// One row of bytes from up to four sources: op(s0, s1, s2, s3) on scalars
// and on vectors; the sources not read hold the values given in c / vc.
// Single bytes up to 16-byte alignment of dst, aligned blocks of 16, then the
// last 0 to 15 bytes singly.
template <ByteRowOpts kO, class Op>
static inline void ByteRow(const uint8_t* const src[4], const unsigned c[4], uint8_t* d, int count, Op op)
{
    int i = 0;
    auto single = [&](int k) {
        unsigned s[4];
        for (int j = 0; j < 4; ++j)
            s[j] = (kO.reads >> j) & 1 ? src[j][k] : c[j];
        d[k] = static_cast<uint8_t>(op(s[0], s[1], s[2], s[3]));
    };
    for (; i < count && !Aligned16(d + i); ++i)
        single(i);
    if (count - i >= 16) {
        __m128i vc[4];
        for (int j = 0; j < 4; ++j)
            vc[j] = _mm_set1_epi8(static_cast<char>(c[j]));
        auto blocks = [&](auto alignedTag) {
            constexpr bool kAl = decltype(alignedTag)::value;
            for (; count - i >= 16; i += 16) {
                __m128i v[4] = {vc[0], vc[1], vc[2], vc[3]};
                for (int j = 0; j < 4; ++j) {
                    if ((kO.reads >> j) & 1) {
                        if constexpr (kO.prefetch)
                            _mm_prefetch(reinterpret_cast<const char*>(src[j] + i + 128), _MM_HINT_T0);
                        v[j] = Load16<kAl>(src[j] + i);
                    }
                }
                StoreBlock16<kO.stream>(d + i, op(v[0], v[1], v[2], v[3]));
            }
        };
        bool srcAligned = true;
        for (int j = 0; j < 4; ++j)
            if ((kO.reads >> j) & 1)
                srcAligned = srcAligned && Aligned16(src[j] + i);
        if (srcAligned)
            blocks(std::true_type{});
        else
            blocks(std::false_type{});
        if constexpr (kO.stream)
            _mm_sfence();
    }
    for (; i < count; ++i)
        single(i);
}

#else  // generic

template <class Op>
static inline void ByteRowGeneric(const uint8_t* const src[4], const unsigned c[4], unsigned reads, uint8_t* d,
                                  int count, Op op)
{
    for (int k = 0; k < count; ++k) {
        unsigned s[4];
        for (int j = 0; j < 4; ++j)
            s[j] = (reads >> j) & 1 ? src[j][k] : c[j];
        d[k] = static_cast<uint8_t>(op(s[0], s[1], s[2], s[3]));
    }
}

#endif

}  // namespace alpha
}  // namespace PIX_KNS
