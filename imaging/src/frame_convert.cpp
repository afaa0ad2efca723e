// Frame conversion between the formats of the frame layer.
#include <cstddef>

#include "framework/heap_buffer.h"
#include "frame_planes.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_rows.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"

namespace {

// A failing pixel status as an HRESULT: negative codes unchanged, warnings as
// 0x80070000 + code.
HRESULT MapStatus(PixStatus s)
{
    if (s < 0)
        return static_cast<HRESULT>(s);
    return static_cast<HRESULT>(0x80070000u + (static_cast<uint32_t>(s) & 0xFFFFu));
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
            st = CombineStatus(st, run(P, zero, d, 0, PixSize{size.width, 2}));
        } else {
            st = CombineStatus(st, run(P, S.s, d, ds, PixSize{size.width, 1}));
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
        st = CombineStatus(st, run(src + static_cast<ptrdiff_t>(he) * ss, 0, P, zero, PixSize{size.width, 2}));
    }
    return st;
}

uint16_t* Words(uint8_t* p)
{
    return reinterpret_cast<uint16_t*>(p);
}

// What the conversion of one pair works on: the source's first plane after
// any pre-flip or byte-order pre-pass, the target's first plane, both frames'
// planes and format rows, and the transfer size.
struct PairArgs {
    const uint8_t* src;
    int ss;
    uint8_t* dst;
    int ds;
    const FramePlanes& S;
    const FramePlanes& D;
    PixSize size;
    uint8_t* discard;  // chroma of an odd last row a planar target cannot hold
};

using PairAction = PixStatus (*)(const PairArgs& a);

// One cell of the conversion matrix: source, target (the formats whose
// conversions the rows share), what converts it.
struct ConversionRow {
    DWORD source;
    DWORD target;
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

// The matrix of the frame layer, by the formats whose conversions the rows
// share (convertAs). Pairs with a copy-only format, or out of a format
// converted into only, are refused before it is read; a pair without a cell
// converts nothing, with status 0.
const ConversionRow kConversions[] = {
    {kFrameRGB24, kFrameYUY2, Packed<PixConvertRGB24ToYUY2>},
    {kFrameRGB24, kFrameUYVY, PackedThen<PixConvertRGB24ToYUY2, SwapLumaChromaRowsInPlace>},
    {kFrameRGB24, kFrameYVYU, PackedThen<PixConvertRGB24ToYUY2, SwapChromaRowsInPlace>},
    {kFrameRGB24, kFrameI420, ToI420<PixConvertRGB24ToI420>},
    {kFrameRGB24, kFrameRGB32, RowsOf<ConvertRGB24ToRGB32Rows>},
    {kFrameRGB24, kFrameRGB24, Copy<PixCopy8uC3>},
    {kFrameRGB24, kFrameRGB565, RowsOf<ConvertRGB24ToRGB565Rows>},
    {kFrameRGB24, kFrameRGB555, RowsOf<ConvertRGB24ToRGB555Rows>},

    {kFrameRGB32, kFrameYUY2, Packed<PixConvertRGB32ToYUY2>},
    {kFrameRGB32, kFrameUYVY, Packed<PixConvertRGB32ToUYVY>},
    {kFrameRGB32, kFrameYVYU, PackedThen<PixConvertRGB32ToYUY2, SwapChromaRowsInPlace>},
    {kFrameRGB32, kFrameI420, ToI420<PixConvertRGB32ToI420>},
    // Only from a format without alpha into one with alpha (RGB32 to ARGB32)
    // the alpha bytes are then set, the status of that pass unused.
    {kFrameRGB32, kFrameRGB32,
     [](const PairArgs& a) {
         const PixStatus st = PixCopy8uC4(a.src, a.ss, a.dst, a.ds, a.size);
         if (st == PixStsOk && !a.S.format->alpha && a.D.format->alpha)
             PixSetChannel8uC4(255, a.dst + 3, a.ds, a.size);
         return st;
     }},
    {kFrameRGB32, kFrameRGB24, RowsOf<ConvertRGB32ToRGB24Rows>},
    {kFrameRGB32, kFrameRGB565, RowsOf<ConvertRGB32ToRGB565Rows>},
    {kFrameRGB32, kFrameRGB555, RowsOf<ConvertRGB32ToRGB555Rows>},

    {kFrameYUY2, kFrameYUY2, Copy<PixCopy16uC1>},
    {kFrameYUY2, kFrameUYVY, Packed<PixConvertYUY2ToUYVY>},
    {kFrameYUY2, kFrameYVYU, Packed<PixConvertYUY2ToYVYU>},
    {kFrameYUY2, kFrameI420, ToI420<PixConvertYUY2ToI420>},
    {kFrameYUY2, kFrameRGB32, PackedOpaque<PixConvertYUY2ToRGB32>},
    {kFrameYUY2, kFrameRGB24, Packed<PixConvertYUY2ToRGB24>},
    {kFrameYUY2, kFrameRGB565, ToWords<PixConvertYUY2ToRGB565>},
    {kFrameYUY2, kFrameRGB555, ToWords<PixConvertYUY2ToRGB555>},

    {kFrameUYVY, kFrameUYVY, Copy<PixCopy16uC1>},
    {kFrameUYVY, kFrameYUY2, Packed<PixConvertUYVYToYUY2>},
    {kFrameUYVY, kFrameYVYU, Rows2Of<RotateToYVYURows>},
    {kFrameUYVY, kFrameI420, ToI420<PixConvertUYVYToI420>},
    {kFrameUYVY, kFrameRGB32, PackedOpaque<PixConvertUYVYToRGB32>},
    // UYVY to RGB24 / RGB565 / RGB555 runs as YUY2 after the pre-pass.

    {kFrameYVYU, kFrameYVYU, Copy<PixCopy16uC1>},
    {kFrameYVYU, kFrameUYVY, Rows2Of<RotateToUYVYRows>},
    {kFrameYVYU, kFrameYUY2, Rows2Of<SwapChromaRows>},
    {kFrameYVYU, kFrameI420, ToI420<PixConvertYUY2ToYV12>},
    // YVYU to RGB runs as YUY2 after the pre-pass.

    {kFrameI420, kFrameI420, [](const PairArgs& a) { return CopyPlanes(a.S, a.D, a.size); }},
    {kFrameI420, kFrameYUY2, FromI420<PixConvertYV12ToYUY2, true>},
    {kFrameI420, kFrameUYVY, FromI420<PixConvertYV12ToUYVY, true>},
    {kFrameI420, kFrameYVYU, FromI420<PixConvertYV12ToYUY2, false>},
    {kFrameI420, kFrameRGB32,
     [](const PairArgs& a) {
         return FromPlanar(a.S, a.dst, a.ds, a.size, true,
                           [](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                               return PixConvertI420ToRGB32(P, S_, d, dstep, z, 255);
                           });
     }},
    {kFrameI420, kFrameRGB24, FromI420<PixConvertI420ToRGB24, false>},
    {kFrameI420, kFrameRGB565, FromI420ToWords<PixConvertI420ToRGB565>},
    {kFrameI420, kFrameRGB555, FromI420ToWords<PixConvertI420ToRGB555>},
};

// The cell of a pair, or null: no conversion.
PairAction FindConversion(DWORD source, DWORD target)
{
    for (const ConversionRow& row : kConversions)
        if (row.source == source && row.target == target)
            return row.action;
    return nullptr;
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
    const FrameFormatInfo &sf = *S.format, &df = *D.format;
    // Copy-only formats, and formats converted into only, go into their own
    // format as a plain copy; any other pair with them is refused before
    // anything is touched.
    const bool sameFormat = sf.convertAs == df.convertAs && sf.conversions != FrameConversions::Any;
    if (!sameFormat && (sf.conversions != FrameConversions::Any || df.conversions == FrameConversions::CopyOnly))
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
        // Rows reversed when exactly one frame is bottom-up.
        if (S.bottomUp != D.bottomUp)
            S.ReverseRows(size.height);
        const PixStatus st = CopyPlanes(S, D, size);
        return st != PixStsOk ? MapStatus(st) : S_OK;
    }

    const bool planarSource = sf.cls == FrameClass::Planar420, planarTarget = df.cls == FrameClass::Planar420;
    // A planar source row without any chroma row (a frame of one row).
    if (planarSource && !planarTarget && S.chromaRows == 0)
        return E_INVALIDARG;
    // An odd last row of a planar target whose chroma row the frame lacks.
    const bool needsDiscard =
        planarTarget && !planarSource && (size.height & 1) && D.top / 2 + (size.height & ~1) / 2 >= D.chromaRows;

    // A format with a byte-order pre-pass converts as its alias where the
    // matrix has no cell of its own.
    PairAction convert = FindConversion(sf.convertAs, df.convertAs);
    const bool prepass = !convert && sf.prepass && (convert = FindConversion(sf.prepassAs, df.convertAs)) != nullptr;

    CVirtualBuffer internal;
    uint8_t* scr = static_cast<uint8_t*>(scratch);
    const int scratchSize = GetFrameScratchSize(srcProps, dstProps);
    // The discarded chroma is placed by the scratch size, which must be known.
    if (needsDiscard && scratchSize < size.width)
        return E_OUTOFMEMORY;
    if (!scr && (((S.bottomUp || prepass) && preserveSource) || needsDiscard)) {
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
            st = sf.mirror(sp, ss, scr, ss, size, PixAxisHorizontal);
            sp = scr;
        } else {
            st = sf.mirrorInPlace(S.p[0], ss, size, PixAxisHorizontal);
        }
        if (st != PixStsOk)
            return E_FAIL;
    }

    // Byte-order pre-pass into the alias's order, into the scratch or in place.
    if (prepass) {
        uint8_t* out = preserveSource ? scr : S.p[0];
        sf.prepass(sp, out, &size, static_cast<int>(sf.raw->bits / 8), ss, ss);
        sp = out;
    }

    const PairArgs args{sp, ss, D.p[0], D.s[0], S, D, size, discard};
    const PixStatus st = convert ? convert(args) : PixStsOk;
    if (st < 0)
        return MapStatus(st);
    // A warning still leaves a converted frame: it is turned upright before
    // the warning is reported.
    if (D.bottomUp && size.height > 1) {
        const PixStatus fl = df.mirrorInPlace(D.p[0], D.s[0], size, PixAxisHorizontal);
        if (fl != PixStsOk)
            return MapStatus(fl);
    }
    return st != PixStsOk ? MapStatus(st) : S_OK;
}
