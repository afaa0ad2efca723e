// Frame conversion between the formats of the frame layer.
#include <cstddef>

#include "framework/heap_buffer.h"
#include "frame_planes.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_rows.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"

namespace {

enum class Fmt { I420, YUY2, UYVY, YVYU, RGB32, RGB24, RGB555, RGB565, RGB8 };

Fmt Classify(DWORD fcc)
{
    switch (fcc) {
    case kFrameI420:
    case kFrameYV12: return Fmt::I420;
    case kFrameYUY2: return Fmt::YUY2;
    case kFrameUYVY:
    case kFrameHDYC: return Fmt::UYVY;
    case kFrameYVYU: return Fmt::YVYU;
    case kFrameRGB32:
    case kFrameARGB32: return Fmt::RGB32;
    case kFrameRGB24: return Fmt::RGB24;
    case kFrameRGB555: return Fmt::RGB555;
    case kFrameRGB565: return Fmt::RGB565;
    default: return Fmt::RGB8;
    }
}

bool IsRgb16(Fmt f)
{
    return f == Fmt::RGB555 || f == Fmt::RGB565;
}

// A failing pixel status as an HRESULT: negative codes unchanged, warnings as
// 0x80070000 + code.
HRESULT MapStatus(PixStatus s)
{
    if (s < 0)
        return static_cast<HRESULT>(s);
    return static_cast<HRESULT>(0x80070000u + (static_cast<uint32_t>(s) & 0xFFFFu));
}

// The first failure, else the first warning, else success.
PixStatus Combine(PixStatus a, PixStatus b)
{
    if (a < 0)
        return a;
    if (b < 0)
        return b;
    return a != PixStsOk ? a : b;
}

bool NeedsConversionScratch(bool preserveSource, Fmt s, Fmt d)
{
    if (!preserveSource)
        return false;
    if (s == Fmt::UYVY)
        return d == Fmt::RGB24 || IsRgb16(d);
    if (s == Fmt::YVYU)
        return d == Fmt::RGB32 || d == Fmt::RGB24 || IsRgb16(d);
    return false;
}

// Planar 4:2:0 source. The primitives convert row pairs; an odd last row is
// converted as a pair of two copies of itself, written onto one target row,
// with the nearest chroma row the frame holds. rowPairs false: the primitive
// converts single rows itself (then only its chroma row is redirected).
template <class Run>
PixStatus FromPlanar(const FramePlanes& S, uint8_t* dst, int ds, PixSize size, bool rowPairs, Run run)
{
    const int he = size.height & ~1;
    PixStatus st = PixStsOk;
    if (he > 0) {
        const uint8_t* const P[3] = {S.p[0], S.p[1], S.p[2]};
        st = run(P, S.s, dst, ds, PixSize{size.width, he});
        if (st < 0)
            return st;
    }
    if (size.height & 1) {
        int c = S.top / 2 + he / 2;
        if (c > S.chromaRows - 1)
            c = S.chromaRows - 1;
        const uint8_t* const P[3] = {S.p[0] + static_cast<ptrdiff_t>(he) * S.s[0], S.ChromaRow(1, c),
                                     S.ChromaRow(2, c)};
        uint8_t* d = dst + static_cast<ptrdiff_t>(he) * ds;
        if (rowPairs) {
            const int zero[3] = {0, 0, 0};
            st = Combine(st, run(P, zero, d, 0, PixSize{size.width, 2}));
        } else {
            st = Combine(st, run(P, S.s, d, ds, PixSize{size.width, 1}));
        }
    }
    return st;
}

// Planar 4:2:0 target: row pairs, then an odd last row as a pair of two
// copies of the source row onto one luma row; its chroma goes to the chroma
// row of its pair, or to `discard` when the frame holds no such row.
template <class Run>
PixStatus ToPlanar(const uint8_t* src, int ss, const FramePlanes& D, PixSize size, uint8_t* discard, Run run)
{
    const int he = size.height & ~1;
    PixStatus st = PixStsOk;
    if (he > 0) {
        uint8_t* const P[3] = {D.p[0], D.p[1], D.p[2]};
        st = run(src, ss, P, D.s, PixSize{size.width, he});
        if (st < 0)
            return st;
    }
    if (size.height & 1) {
        const int c = D.top / 2 + he / 2;
        const bool held = c < D.chromaRows;
        uint8_t* const P[3] = {D.p[0] + static_cast<ptrdiff_t>(he) * D.s[0], held ? D.ChromaRow(1, c) : discard,
                               held ? D.ChromaRow(2, c) : discard + size.width / 2};
        const int zero[3] = {0, 0, 0};
        st = Combine(st, run(src + static_cast<ptrdiff_t>(he) * ss, 0, P, zero, PixSize{size.width, 2}));
    }
    return st;
}

PixStatus MirrorInPlace(Fmt f, uint8_t* p, int step, PixSize size)
{
    switch (f) {
    case Fmt::RGB24: return PixMirrorInPlace8uC3(p, step, size, PixAxisHorizontal);
    case Fmt::RGB32: return PixMirrorInPlace8uC4(p, step, size, PixAxisHorizontal);
    default: return PixMirrorInPlace16uC1(p, step, size, PixAxisHorizontal);
    }
}

PixStatus MirrorCopy(Fmt f, const uint8_t* p, uint8_t* q, int step, PixSize size)
{
    switch (f) {
    case Fmt::RGB24: return PixMirror8uC3(p, step, q, step, size, PixAxisHorizontal);
    case Fmt::RGB32: return PixMirror8uC4(p, step, q, step, size, PixAxisHorizontal);
    default: return PixMirror16uC1(p, step, q, step, size, PixAxisHorizontal);
    }
}

uint16_t* Words(uint8_t* p)
{
    return reinterpret_cast<uint16_t*>(p);
}

// What the conversion of one pair works on: the source's first plane after
// any pre-flip or byte-order pre-pass, the target's first plane, both frames'
// planes, the transfer size and the two formats as given.
struct PairArgs {
    const uint8_t* src;
    int ss;
    uint8_t* dst;
    int ds;
    const FramePlanes& S;
    const FramePlanes& D;
    PixSize size;
    DWORD srcFcc, dstFcc;
    uint8_t* discard;  // chroma of an odd last row a planar target cannot hold
};

using PairAction = PixStatus (*)(const PairArgs& a);

// One cell of the conversion matrix: source, target, what converts it.
struct ConversionRow {
    Fmt source;
    Fmt target;
    PairAction action;
};

// Packed 4:2:2 to planar 4:2:0 through a primitive of that shape.
template <PixStatus (*Op)(const uint8_t*, int, uint8_t* const*, const int*, PixSize)>
PixStatus ToI420(const PairArgs& a)
{
    return ToPlanar(a.src, a.ss, a.D, a.size, a.discard, Op);
}

// The YV12-named joins take (Y, V, U): the U and V pointers are exchanged,
// except for YVYU, whose byte order the unswapped planes give.
template <PixStatus (*Op)(const uint8_t* const*, const int*, uint8_t*, int, PixSize), bool kSwapUV>
PixStatus FromI420(const PairArgs& a)
{
    return FromPlanar(a.S, a.dst, a.ds, a.size, true,
                      [](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                          const uint8_t* Q[3] = {P[0], P[1], P[2]};
                          if (kSwapUV)
                              SwapPointers(&Q[1], &Q[2]);
                          return Op(Q, S_, d, dstep, z);
                      });
}

// Planar 4:2:0 to 16-bit RGB: the primitive converts single rows itself.
template <PixStatus (*Op)(const uint8_t* const*, const int*, uint16_t*, int, PixSize)>
PixStatus FromI420ToWords(const PairArgs& a)
{
    return FromPlanar(a.S, a.dst, a.ds, a.size, false,
                      [](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                          return Op(P, S_, Words(d), dstep, z);
                      });
}

// A row routine that reports nothing.
template <void (*Rows)(const uint8_t*, uint8_t*, const PixSize*, int, int)>
PixStatus RowsOf(const PairArgs& a)
{
    Rows(a.src, a.dst, &a.size, a.ss, a.ds);
    return PixStsOk;
}
template <void (*Rows)(const uint8_t*, uint8_t*, const PixSize*, int, int, int)>
PixStatus Rows2Of(const PairArgs& a)
{
    Rows(a.src, a.dst, &a.size, 2, a.ss, a.ds);
    return PixStsOk;
}

template <PixStatus (*Op)(const uint8_t*, int, uint8_t*, int, PixSize)>
PixStatus Packed(const PairArgs& a)
{
    return Op(a.src, a.ss, a.dst, a.ds, a.size);
}
// Packed 4:2:2 to RGB32 with the alpha byte 255.
template <PixStatus (*Op)(const uint8_t*, int, uint8_t*, int, PixSize, int)>
PixStatus PackedOpaque(const PairArgs& a)
{
    return Op(a.src, a.ss, a.dst, a.ds, a.size, 255);
}
template <PixStatus (*Op)(const uint8_t*, int, uint16_t*, int, PixSize)>
PixStatus ToWords(const PairArgs& a)
{
    return Op(a.src, a.ss, Words(a.dst), a.ds, a.size);
}
template <PixStatus (*Op)(const void*, int, void*, int, PixSize)>
PixStatus Copy(const PairArgs& a)
{
    return Op(a.src, a.ss, a.dst, a.ds, a.size);
}
// RGB to packed 4:2:2 in YUY2 order, then, whatever its status, a byte-order
// pass of the target rows.
template <PixStatus (*Op)(const uint8_t*, int, uint8_t*, int, PixSize),
          void (*Pass)(uint8_t*, const PixSize*, int, int)>
PixStatus PackedThen(const PairArgs& a)
{
    const PixStatus st = Op(a.src, a.ss, a.dst, a.ds, a.size);
    Pass(a.dst, &a.size, 2, a.ds);
    return st;
}

// The matrix of the frame layer. Missing pairs (any format into RGB8, RGB555,
// RGB565 and RGB8 into any other) convert nothing, with status 0.
const ConversionRow kConversions[] = {
    {Fmt::RGB24, Fmt::YUY2, Packed<PixConvertRGB24ToYUY2>},
    {Fmt::RGB24, Fmt::UYVY, PackedThen<PixConvertRGB24ToYUY2, SwapLumaChromaRowsInPlace>},
    {Fmt::RGB24, Fmt::YVYU, PackedThen<PixConvertRGB24ToYUY2, SwapChromaRowsInPlace>},
    {Fmt::RGB24, Fmt::I420, ToI420<PixConvertRGB24ToI420>},
    {Fmt::RGB24, Fmt::RGB32, RowsOf<ConvertRGB24ToRGB32Rows>},
    {Fmt::RGB24, Fmt::RGB24, Copy<PixCopy8uC3>},
    {Fmt::RGB24, Fmt::RGB565, RowsOf<ConvertRGB24ToRGB565Rows>},
    {Fmt::RGB24, Fmt::RGB555, RowsOf<ConvertRGB24ToRGB555Rows>},

    {Fmt::RGB32, Fmt::YUY2, Packed<PixConvertRGB32ToYUY2>},
    {Fmt::RGB32, Fmt::UYVY, Packed<PixConvertRGB32ToUYVY>},
    {Fmt::RGB32, Fmt::YVYU, PackedThen<PixConvertRGB32ToYUY2, SwapChromaRowsInPlace>},
    {Fmt::RGB32, Fmt::I420, ToI420<PixConvertRGB32ToI420>},
    // Only from RGB32 to ARGB32 the alpha bytes are then set, the status of
    // that pass unused.
    {Fmt::RGB32, Fmt::RGB32,
     [](const PairArgs& a) {
         const PixStatus st = PixCopy8uC4(a.src, a.ss, a.dst, a.ds, a.size);
         if (st == PixStsOk && a.srcFcc == kFrameRGB32 && a.dstFcc == kFrameARGB32)
             PixSetChannel8uC4(255, a.dst + 3, a.ds, a.size);
         return st;
     }},
    {Fmt::RGB32, Fmt::RGB24, RowsOf<ConvertRGB32ToRGB24Rows>},
    {Fmt::RGB32, Fmt::RGB565, RowsOf<ConvertRGB32ToRGB565Rows>},
    {Fmt::RGB32, Fmt::RGB555, RowsOf<ConvertRGB32ToRGB555Rows>},

    {Fmt::YUY2, Fmt::YUY2, Copy<PixCopy16uC1>},
    {Fmt::YUY2, Fmt::UYVY, Packed<PixConvertYUY2ToUYVY>},
    {Fmt::YUY2, Fmt::YVYU, Packed<PixConvertYUY2ToYVYU>},
    {Fmt::YUY2, Fmt::I420, ToI420<PixConvertYUY2ToI420>},
    {Fmt::YUY2, Fmt::RGB32, PackedOpaque<PixConvertYUY2ToRGB32>},
    {Fmt::YUY2, Fmt::RGB24, Packed<PixConvertYUY2ToRGB24>},
    {Fmt::YUY2, Fmt::RGB565, ToWords<PixConvertYUY2ToRGB565>},
    {Fmt::YUY2, Fmt::RGB555, ToWords<PixConvertYUY2ToRGB555>},

    {Fmt::UYVY, Fmt::UYVY, Copy<PixCopy16uC1>},
    {Fmt::UYVY, Fmt::YUY2, Packed<PixConvertUYVYToYUY2>},
    {Fmt::UYVY, Fmt::YVYU, Rows2Of<RotateToYVYURows>},
    {Fmt::UYVY, Fmt::I420, ToI420<PixConvertUYVYToI420>},
    {Fmt::UYVY, Fmt::RGB32, PackedOpaque<PixConvertUYVYToRGB32>},
    // UYVY to RGB24 / RGB565 / RGB555 runs as YUY2 after the pre-pass.

    {Fmt::YVYU, Fmt::YVYU, Copy<PixCopy16uC1>},
    {Fmt::YVYU, Fmt::UYVY, Rows2Of<RotateToUYVYRows>},
    {Fmt::YVYU, Fmt::YUY2, Rows2Of<SwapChromaRows>},
    {Fmt::YVYU, Fmt::I420, ToI420<PixConvertYUY2ToYV12>},
    // YVYU to RGB runs as YUY2 after the pre-pass.

    {Fmt::I420, Fmt::I420,
     [](const PairArgs& a) {
         const FramePlanes &S = a.S, &D = a.D;
         const PixStatus y = PixCopy8uC1(S.p[0], S.s[0], D.p[0], D.s[0], a.size);
         const PixSize chroma{a.size.width / 2, ChromaRowsOfTransfer(S, D, a.size.height)};
         PixStatus u = PixStsOk, v = PixStsOk;
         if (chroma.height > 0) {
             u = PixCopy8uC1(S.p[1], S.s[1], D.p[1], D.s[1], chroma);
             v = PixCopy8uC1(S.p[2], S.s[2], D.p[2], D.s[2], chroma);
         }
         return Combine(y, Combine(u, v));
     }},
    {Fmt::I420, Fmt::YUY2, FromI420<PixConvertYV12ToYUY2, true>},
    {Fmt::I420, Fmt::UYVY, FromI420<PixConvertYV12ToUYVY, true>},
    {Fmt::I420, Fmt::YVYU, FromI420<PixConvertYV12ToYUY2, false>},
    {Fmt::I420, Fmt::RGB32,
     [](const PairArgs& a) {
         return FromPlanar(a.S, a.dst, a.ds, a.size, true,
                           [](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                               return PixConvertI420ToRGB32(P, S_, d, dstep, z, 255);
                           });
     }},
    {Fmt::I420, Fmt::RGB24, FromI420<PixConvertI420ToRGB24, false>},
    {Fmt::I420, Fmt::RGB565, FromI420ToWords<PixConvertI420ToRGB565>},
    {Fmt::I420, Fmt::RGB555, FromI420ToWords<PixConvertI420ToRGB555>},
};

// The conversion of one pair, by the matrix.
PixStatus ConvertPair(Fmt sf, Fmt df, const PairArgs& a)
{
    for (const ConversionRow& row : kConversions)
        if (row.source == sf && row.target == df)
            return row.action(a);
    return PixStsOk;
}

}  // namespace

HRESULT ConvertFrame(BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
                     const RECT* srcRect, const RECT* dstRect, bool preserveSource, void* scratch)
{
    if (!srcProps || !dstProps || !src || !dst)
        return E_INVALIDARG;
    FramePlanes S, D;
    if (!S.Layout(srcProps) || !D.Layout(dstProps))
        return E_INVALIDARG;
    const Fmt sf = Classify(srcProps->fccType), df = Classify(dstProps->fccType);
    const bool sameFormat = sf == df && (sf == Fmt::RGB8 || IsRgb16(sf));
    // No conversion exists into or out of 8-bit palette frames, nor out of
    // 16-bit RGB: refused before anything is touched.
    if (!sameFormat && (sf == Fmt::RGB8 || df == Fmt::RGB8 || IsRgb16(sf)))
        return E_NOTIMPL;

    RECT rs, rd;
    const HRESULT hr = ComputeFrameRects(srcProps, dstProps, &rs, &rd, false, srcRect, dstRect);
    if (hr != S_OK)
        return hr;
    const PixSize size = TransferSize(rs, rd);
    if (!S.Locate(src, rs, size.height) || !D.Locate(dst, rd, size.height))
        return E_FAIL;
    if (S.bottomUp && D.bottomUp)
        S.bottomUp = D.bottomUp = false;

    if (sameFormat) {
        // RGB8, RGB555, RGB565 into their own format: a plain copy, rows
        // reversed when exactly one frame is bottom-up.
        if (S.bottomUp != D.bottomUp)
            S.ReverseRows(size.height);
        const PixStatus st = sf == Fmt::RGB8 ? PixCopy8uC1(S.p[0], S.s[0], D.p[0], D.s[0], size)
                                             : PixCopy16uC1(S.p[0], S.s[0], D.p[0], D.s[0], size);
        return st != PixStsOk ? MapStatus(st) : S_OK;
    }

    // A planar source row without any chroma row (a frame of one row).
    if (sf == Fmt::I420 && df != Fmt::I420 && S.chromaRows == 0)
        return E_INVALIDARG;
    // An odd last row of a planar target whose chroma row the frame lacks.
    const bool needsDiscard =
        df == Fmt::I420 && sf != Fmt::I420 && (size.height & 1) && D.top / 2 + (size.height & ~1) / 2 >= D.chromaRows;

    CVirtualBuffer internal;
    uint8_t* scr = static_cast<uint8_t*>(scratch);
    const int scratchSize = GetFrameScratchSize(srcProps, dstProps);
    // The discarded chroma is placed by the scratch size, which must be known.
    if (needsDiscard && scratchSize < size.width)
        return E_OUTOFMEMORY;
    if (!scr && ((S.bottomUp && preserveSource) || NeedsConversionScratch(preserveSource, sf, df) || needsDiscard)) {
        if (scratchSize <= 0 || FAILED(internal.Resize(static_cast<DWORD>(scratchSize), FALSE, 0)))
            return E_OUTOFMEMORY;
        scr = internal.Data();
    }
    // Chroma of a discarded row goes to the end of the scratch, clear of the
    // rows a pre-flip puts at its start.
    uint8_t* discard = needsDiscard ? scr + scratchSize - size.width : nullptr;

    const uint8_t* sp = S.p[0];
    const int ss = S.s[0];
    // A region of one row reads the same either way up: it is not flipped
    // (the mirror operations refuse a single row).
    if (S.bottomUp && size.height > 1) {
        PixStatus st;
        if (preserveSource) {
            st = MirrorCopy(sf, sp, scr, ss, size);
            sp = scr;
        } else {
            st = MirrorInPlace(sf, S.p[0], ss, size);
        }
        if (st != PixStsOk)
            return E_FAIL;
    }

    // Byte-order pre-pass into YUY2 where only a YUY2 primitive exists.
    Fmt convertFrom = sf;
    const bool rgbTarget = df == Fmt::RGB24 || df == Fmt::RGB32 || IsRgb16(df);
    if (rgbTarget && ((sf == Fmt::UYVY && df != Fmt::RGB32) || sf == Fmt::YVYU)) {
        uint8_t* out = preserveSource ? scr : S.p[0];
        if (sf == Fmt::UYVY)
            SwapLumaChromaRows(sp, out, &size, 2, ss, ss);
        else
            SwapChromaRows(sp, out, &size, 2, ss, ss);
        sp = out;
        convertFrom = Fmt::YUY2;
    }

    const PairArgs args{sp, ss, D.p[0], D.s[0], S, D, size, srcProps->fccType, dstProps->fccType, discard};
    const PixStatus st = ConvertPair(convertFrom, df, args);
    if (st < 0)
        return MapStatus(st);
    // A warning still leaves a converted frame: it is turned upright before
    // the warning is reported.
    if (D.bottomUp && size.height > 1) {
        const PixStatus fl = MirrorInPlace(df, D.p[0], D.s[0], size);
        if (fl != PixStsOk)
            return MapStatus(fl);
    }
    return st != PixStsOk ? MapStatus(st) : S_OK;
}
