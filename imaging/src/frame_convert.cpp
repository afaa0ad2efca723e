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
    case kFrameYV12:
        return Fmt::I420;
    case kFrameYUY2:
        return Fmt::YUY2;
    case kFrameUYVY:
    case kFrameHDYC:
        return Fmt::UYVY;
    case kFrameYVYU:
        return Fmt::YVYU;
    case kFrameRGB32:
    case kFrameARGB32:
        return Fmt::RGB32;
    case kFrameRGB24:
        return Fmt::RGB24;
    case kFrameRGB555:
        return Fmt::RGB555;
    case kFrameRGB565:
        return Fmt::RGB565;
    default:
        return Fmt::RGB8;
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
        const uint8_t* const P[3] = {S.p[0] + static_cast<ptrdiff_t>(he) * S.s[0], S.ChromaRow(1, c), S.ChromaRow(2, c)};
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
    case Fmt::RGB24:
        return PixMirrorInPlace8uC3(p, step, size, PixAxisHorizontal);
    case Fmt::RGB32:
        return PixMirrorInPlace8uC4(p, step, size, PixAxisHorizontal);
    default:
        return PixMirrorInPlace16uC1(p, step, size, PixAxisHorizontal);
    }
}

PixStatus MirrorCopy(Fmt f, const uint8_t* p, uint8_t* q, int step, PixSize size)
{
    switch (f) {
    case Fmt::RGB24:
        return PixMirror8uC3(p, step, q, step, size, PixAxisHorizontal);
    case Fmt::RGB32:
        return PixMirror8uC4(p, step, q, step, size, PixAxisHorizontal);
    default:
        return PixMirror16uC1(p, step, q, step, size, PixAxisHorizontal);
    }
}

uint16_t* Words(uint8_t* p)
{
    return reinterpret_cast<uint16_t*>(p);
}

// The conversion of one pair (matrix of the frame layer); src is the source's
// first plane after any pre-flip or byte-order pre-pass.
PixStatus ConvertPair(Fmt sf, Fmt df, DWORD srcFcc, DWORD dstFcc, const FramePlanes& S, const uint8_t* src, int ss,
                      const FramePlanes& D, PixSize size, uint8_t* discard)
{
    uint8_t* dst = D.p[0];
    const int ds = D.s[0];
    const PixSize* sz = &size;
    switch (sf) {
    case Fmt::RGB24:
    case Fmt::RGB32: {
        const bool c3 = sf == Fmt::RGB24;
        switch (df) {
        case Fmt::YUY2:
            return c3 ? PixConvertRGB24ToYUY2(src, ss, dst, ds, size) : PixConvertRGB32ToYUY2(src, ss, dst, ds, size);
        case Fmt::UYVY: {
            if (!c3)
                return PixConvertRGB32ToUYVY(src, ss, dst, ds, size);
            const PixStatus st = PixConvertRGB24ToYUY2(src, ss, dst, ds, size);
            SwapLumaChromaRowsInPlace(dst, sz, 2, ds);
            return st;
        }
        case Fmt::YVYU: {
            const PixStatus st =
                c3 ? PixConvertRGB24ToYUY2(src, ss, dst, ds, size) : PixConvertRGB32ToYUY2(src, ss, dst, ds, size);
            SwapChromaRowsInPlace(dst, sz, 2, ds);
            return st;
        }
        case Fmt::I420:
            return ToPlanar(src, ss, D, size, discard,
                            [c3](const uint8_t* s, int st, uint8_t* const* P, const int* S_, PixSize z) {
                                return c3 ? PixConvertRGB24ToI420(s, st, P, S_, z) : PixConvertRGB32ToI420(s, st, P, S_, z);
                            });
        case Fmt::RGB32:
            if (c3) {
                ConvertRGB24ToRGB32Rows(src, dst, sz, ss, ds);
                return PixStsOk;
            } else {
                const PixStatus st = PixCopy8uC4(src, ss, dst, ds, size);
                if (st == PixStsOk && srcFcc == kFrameRGB32 && dstFcc == kFrameARGB32)
                    PixSetChannel8uC4(255, dst + 3, ds, size);
                return st;
            }
        case Fmt::RGB24:
            if (c3)
                return PixCopy8uC3(src, ss, dst, ds, size);
            ConvertRGB32ToRGB24Rows(src, dst, sz, ss, ds);
            return PixStsOk;
        case Fmt::RGB565:
            (c3 ? ConvertRGB24ToRGB565Rows : ConvertRGB32ToRGB565Rows)(src, dst, sz, ss, ds);
            return PixStsOk;
        case Fmt::RGB555:
            (c3 ? ConvertRGB24ToRGB555Rows : ConvertRGB32ToRGB555Rows)(src, dst, sz, ss, ds);
            return PixStsOk;
        default:
            return PixStsOk;
        }
    }
    case Fmt::YUY2:
    case Fmt::UYVY:
    case Fmt::YVYU: {
        // src is in YUY2 order here when the target is RGB and the source was
        // UYVY / YVYU without a primitive of its own (the pre-pass).
        switch (df) {
        case Fmt::YUY2:
            if (sf == Fmt::YUY2)
                return PixCopy16uC1(src, ss, dst, ds, size);
            if (sf == Fmt::UYVY)
                return PixConvertUYVYToYUY2(src, ss, dst, ds, size);
            SwapChromaRows(src, dst, sz, 2, ss, ds);
            return PixStsOk;
        case Fmt::UYVY:
            if (sf == Fmt::UYVY)
                return PixCopy16uC1(src, ss, dst, ds, size);
            if (sf == Fmt::YUY2)
                return PixConvertYUY2ToUYVY(src, ss, dst, ds, size);
            RotateToUYVYRows(src, dst, sz, 2, ss, ds);
            return PixStsOk;
        case Fmt::YVYU:
            if (sf == Fmt::YVYU)
                return PixCopy16uC1(src, ss, dst, ds, size);
            if (sf == Fmt::YUY2)
                return PixConvertYUY2ToYVYU(src, ss, dst, ds, size);
            RotateToYVYURows(src, dst, sz, 2, ss, ds);
            return PixStsOk;
        case Fmt::I420:
            return ToPlanar(src, ss, D, size, discard,
                            [sf](const uint8_t* s, int st, uint8_t* const* P, const int* S_, PixSize z) {
                                if (sf == Fmt::YUY2)
                                    return PixConvertYUY2ToI420(s, st, P, S_, z);
                                if (sf == Fmt::UYVY)
                                    return PixConvertUYVYToI420(s, st, P, S_, z);
                                return PixConvertYUY2ToYV12(s, st, P, S_, z);
                            });
        case Fmt::RGB32:
            if (sf == Fmt::UYVY)
                return PixConvertUYVYToRGB32(src, ss, dst, ds, size, 255);
            return PixConvertYUY2ToRGB32(src, ss, dst, ds, size, 255);
        case Fmt::RGB24:
            return PixConvertYUY2ToRGB24(src, ss, dst, ds, size);
        case Fmt::RGB565:
            return PixConvertYUY2ToRGB565(src, ss, Words(dst), ds, size);
        case Fmt::RGB555:
            return PixConvertYUY2ToRGB555(src, ss, Words(dst), ds, size);
        default:
            return PixStsOk;
        }
    }
    case Fmt::I420: {
        switch (df) {
        case Fmt::I420: {
            const PixStatus y = PixCopy8uC1(S.p[0], S.s[0], D.p[0], D.s[0], size);
            const PixSize chroma{size.width / 2, ChromaRowsOfTransfer(S, D, size.height)};
            PixStatus u = PixStsOk, v = PixStsOk;
            if (chroma.height > 0) {
                u = PixCopy8uC1(S.p[1], S.s[1], D.p[1], D.s[1], chroma);
                v = PixCopy8uC1(S.p[2], S.s[2], D.p[2], D.s[2], chroma);
            }
            return Combine(y, Combine(u, v));
        }
        case Fmt::YUY2:
        case Fmt::UYVY:
        case Fmt::YVYU:
            // The YV12-named primitives take (Y, V, U): the U and V pointers
            // are exchanged, except for YVYU, whose byte order the unswapped
            // planes give.
            return FromPlanar(S, dst, ds, size, true,
                              [df](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                                  const uint8_t* Q[3] = {P[0], P[1], P[2]};
                                  if (df != Fmt::YVYU)
                                      SwapPointers(&Q[1], &Q[2]);
                                  return df == Fmt::UYVY ? PixConvertYV12ToUYVY(Q, S_, d, dstep, z)
                                                         : PixConvertYV12ToYUY2(Q, S_, d, dstep, z);
                              });
        case Fmt::RGB32:
            return FromPlanar(S, dst, ds, size, true,
                              [](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                                  return PixConvertI420ToRGB32(P, S_, d, dstep, z, 255);
                              });
        case Fmt::RGB24:
            return FromPlanar(S, dst, ds, size, true,
                              [](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                                  return PixConvertI420ToRGB24(P, S_, d, dstep, z);
                              });
        case Fmt::RGB565:
        case Fmt::RGB555:
            return FromPlanar(S, dst, ds, size, false,
                              [df](const uint8_t* const* P, const int* S_, uint8_t* d, int dstep, PixSize z) {
                                  return df == Fmt::RGB565 ? PixConvertI420ToRGB565(P, S_, Words(d), dstep, z)
                                                           : PixConvertI420ToRGB555(P, S_, Words(d), dstep, z);
                              });
        default:
            return PixStsOk;
        }
    }
    default:
        return PixStsOk;
    }
}

} // namespace

HRESULT ConvertFrame(const BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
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
    if (!S.Locate(const_cast<BYTE*>(src), rs, size.height) || !D.Locate(dst, rd, size.height))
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
    const bool needsDiscard = df == Fmt::I420 && sf != Fmt::I420 && (size.height & 1) &&
                              D.top / 2 + (size.height & ~1) / 2 >= D.chromaRows;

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

    const PixStatus st = ConvertPair(convertFrom, df, srcProps->fccType, dstProps->fccType, S, sp, ss, D, size, discard);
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
