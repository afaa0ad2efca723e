// The sample forms and per-sample arithmetic of the fixed-mask kernels, as
// templates over the sample type, the layout and the mask; the kernel
// sources instantiate them once per kernel of the list. Included after
// filter_level.h.
#pragma once

namespace PIX_KNS {
namespace fixed {

// How a sample enters the column sums: 8u zero-extended into 16-bit entries,
// 16s with bit 15 inverted (x + 32768) into unsigned 32-bit entries, 8s
// sign-extended into signed 16-bit entries.
struct U8 {
    using Sample = uint8_t;
    using Entry = uint16_t;
    static int32_t In(uint8_t x) { return x; }
    static constexpr int32_t kBias = 0;
};
struct S16 {
    using Sample = int16_t;
    using Entry = uint32_t;
    static int32_t In(int16_t x) { return static_cast<uint16_t>(x) ^ 0x8000; }
    static constexpr int32_t kBias = 32768;
};
struct S8 {
    using Sample = int8_t;
    using Entry = int16_t;
    static int32_t In(int8_t x) { return x; }
    static constexpr int32_t kBias = 0;
};

// Entry i = w0 * a + w1 * b + w2 * d (+ ...) over `rows` rows at src,
// src + step, ..., i < m.
template <class T, int Rows, int W1>
inline void Columns(const void* src, void* sums, int m, int step)
{
    const auto* r = static_cast<const typename T::Sample*>(src);
    auto* e = static_cast<typename T::Entry*>(sums);
    const typename T::Sample* row[Rows];
    for (int k = 0; k < Rows; ++k)
        row[k] = RowOf(r, step, k);
    for (int i = 0; i < m; ++i) {
        int32_t s = 0;
        for (int k = 0; k < Rows; ++k)
            s += (k == 1 ? W1 : 1) * T::In(row[k][i]);
        e[i] = static_cast<typename T::Entry>(s);
    }
}

// Entry i += sample i of the row 5 steps down - sample i of the leaving row,
// wrapping in the entry's width.
template <class T>
inline void Slide5(const void* src, void* sums, int m, int step)
{
    const auto* out = static_cast<const typename T::Sample*>(src);
    const auto* in = RowOf(out, step, 5);
    auto* e = static_cast<typename T::Entry*>(sums);
    for (int i = 0; i < m; ++i)
        e[i] = static_cast<typename T::Entry>(static_cast<uint32_t>(e[i]) + static_cast<uint32_t>(T::In(in[i])) -
                                              static_cast<uint32_t>(T::In(out[i])));
}

// Weights of the entries that make one output: i, i + ch, i + 2ch, ...
struct Box3 {
    static constexpr int kTaps = 3, kW1 = 1, kColumnWeight = 3, kRowWeight = 3;
};
struct Gauss3 {
    static constexpr int kTaps = 3, kW1 = 2, kColumnWeight = 4, kRowWeight = 4;
};
struct Box5 {
    static constexpr int kTaps = 5, kW1 = 1, kColumnWeight = 5, kRowWeight = 5;
};

// The true (unbiased) weighted window sum of output i.
template <class T, class M, int CH>
inline int32_t WindowSum(const typename T::Entry* e, int i)
{
    int32_t s = 0;
    for (int k = 0; k < M::kTaps; ++k)
        s += (k == 1 ? M::kW1 : 1) * static_cast<int32_t>(e[i + k * CH]);
    return s - T::kBias * M::kColumnWeight * M::kRowWeight;
}

// n destination samples, f(i, S) each; AC4 leaves every fourth sample alone.
template <class T, class M, int CH, bool AC4, class D, class F>
inline void Rows(const void* sums, void* dst, int n, F f)
{
    const auto* e = static_cast<const typename T::Entry*>(sums);
    D* d = static_cast<D*>(dst);
    for (int i = 0; i < n; ++i) {
        if (AC4 && (i & 3) == 3)
            continue;
        d[i] = f(i, WindowSum<T, M, CH>(e, i));
    }
}

// Roundings of the masks' divisions.
inline int32_t RoundGauss16(int32_t t)
{
    return (t + 7 + ((t >> 4) & 1)) >> 4;
}
inline int32_t RoundSharpen8(int32_t v)
{
    return (v + 3 + ((v >> 3) & 1)) >> 3;
}

}  // namespace fixed
}  // namespace PIX_KNS

namespace PIX_KNS {
namespace fixed {

// The rings of the symmetric 5x5 filters: five outer (F1), four inner (F2)
// and three centre (F3) rows of `rowBytes` each from `buffer`. Source rows
// -2 .. +1 are filtered first, then per destination row y the source row
// y + 2 into the rows of entries no longer needed, and the combine of
// F1(y - 2), F2(y - 1), F3(y), F2(y + 1), F1(y + 2) into row y.
template <class Filter, class Comb>
inline void WalkSymmetric(const uint8_t* top, int srcStep, uint8_t* pDst, int dstStep, int height, uint8_t* buffer,
                          int64_t rowBytes, Filter filter, Comb combine)
{
    auto f1 = [&](int r) { return buffer + ((r % 5 + 5) % 5) * rowBytes; };
    auto f2 = [&](int r) { return buffer + (5 + ((r + 1) % 4 + 4) % 4) * rowBytes; };
    auto f3 = [&](int r) { return buffer + (9 + (r % 3 + 3) % 3) * rowBytes; };
    auto filterRow = [&](int r) { filter(RowOf(top, srcStep, r + 2), f1(r), f2(r), f3(r)); };
    for (int r = -2; r <= 1; ++r)
        filterRow(r);
    for (int y = 0; y < height; ++y) {
        filterRow(y + 2);
        combine(f1(y - 2), f2(y - 1), f3(y), f2(y + 1), f1(y + 2), RowOf(pDst, dstStep, y));
    }
}

// The operations' checks, in their order: null, size, step, mask.
inline PixStatus CheckFixed(const void* pSrc, int srcStep, const void* pDst, int dstStep, PixSize size, int mask)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    if (srcStep <= 0 || dstStep <= 0)
        return PixStsBadStep;
    if (mask != PixMask3x3 && mask != PixMask5x5)
        return PixStsBadMask;
    return PixStsOk;
}

}  // namespace fixed
}  // namespace PIX_KNS
