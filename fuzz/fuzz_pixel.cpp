// The pixel library's public operations, each run on every variant with
// sizes, steps and arguments from the input. What must hold:
// - every operand is an exact heap allocation, so a touch past its last row
//   is caught by AddressSanitizer;
// - nothing is written between rows (the bytes from a row's end to the next
//   step) nor in any source operand;
// - an operation that fails (a negative status; positive ones are warnings
//   about work done) writes nothing at all;
// - every variant gives the same status for the same call.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "pix/pix_alpha.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"

namespace {

constexpr int kVariantCode[PixVariantCount] = {0, 65, 66, 67, 68, 70};

void Fail(const char* what, int op, int variant)
{
    std::fprintf(stderr, "invariant broken: %s (operation %d, variant %d)\n", what, op, variant);
    std::abort();
}

// One operand: `rows` rows of `rowBytes` bytes, `step` apart, in a heap block
// that ends with the last row.
struct Plane {
    int rowBytes = 0, rows = 0, step = 0;
    std::vector<uint8_t> bytes;

    void Make(int rb, int r, int pad, FuzzedDataProvider& in)
    {
        rowBytes = rb < 0 ? 0 : rb;
        rows = r < 0 ? 0 : r;
        step = rowBytes + pad;
        const size_t n = rows > 0 ? size_t(rows - 1) * size_t(step < 0 ? 0 : step) + size_t(rowBytes) : 0;
        bytes.assign(n ? n : 1, 0);
        for (auto& b : bytes)
            b = in.remaining_bytes() ? in.ConsumeIntegral<uint8_t>() : uint8_t(b * 31 + 7);
    }
    uint8_t* data() { return bytes.data(); }
    // True when a byte outside the rows differs between a and b.
    static bool GapChanged(const Plane& p, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        for (size_t i = 0; i < a.size(); ++i) {
            const bool inRow = p.step > 0 ? int(i % size_t(p.step)) < p.rowBytes : true;
            if (!inRow && a[i] != b[i])
                return true;
        }
        return false;
    }
};

enum Shape { Packed, Planar420ToPacked, Planar422ToPacked, PackedToPlanar420, PackedToPlanar422, InPlace, Comp, Line };

using PackedFn = PixStatus(const void*, int, void*, int, PixSize);
using PackedU8Fn = PixStatus(const uint8_t*, int, uint8_t*, int, PixSize);
using PackedU16Fn = PixStatus(const uint8_t*, int, uint16_t*, int, PixSize);
using PackedAlphaFn = PixStatus(const uint8_t*, int, uint8_t*, int, PixSize, int);
using MirrorFn = PixStatus(const void*, int, void*, int, PixSize, PixAxis);
using PlanarInFn = PixStatus(const uint8_t* const[3], const int[3], uint8_t*, int, PixSize);
using PlanarIn16Fn = PixStatus(const uint8_t* const[3], const int[3], uint16_t*, int, PixSize);
using PlanarInAlphaFn = PixStatus(const uint8_t* const[3], const int[3], uint8_t*, int, PixSize, int);
using PlanarOutFn = PixStatus(const uint8_t*, int, uint8_t* const[3], const int[3], PixSize);
using MirrorInPlaceFn = PixStatus(void*, int, PixSize, PixAxis);

enum Kind { kPlain, kU16, kAlpha, kMirror, kInPlaceMirror, kScale, kPremul, kAddConst, kSetChannel };

// Bytes per pixel of the packed operands; a 4:2:2 packed row (bpp 2 with
// pairs) holds whole pixel pairs. Planar operands are 1 byte per sample.
struct Entry {
    Shape shape;
    Kind kind;
    int srcBpp, dstBpp;
    bool srcPairs, dstPairs;
    const void* fn;
};

#define FN(f) reinterpret_cast<const void*>(&f)
const Entry kOps[] = {
    {Packed, kPlain, 4, 4, false, false, FN(PixCopy8uC4)},
    {Packed, kPlain, 3, 3, false, false, FN(PixCopy8uC3)},
    {Packed, kPlain, 2, 2, false, false, FN(PixCopy16uC1)},
    {Packed, kPlain, 1, 1, false, false, FN(PixCopy8uC1)},
    {Packed, kMirror, 2, 2, false, false, FN(PixMirror16uC1)},
    {Packed, kMirror, 3, 3, false, false, FN(PixMirror8uC3)},
    {Packed, kMirror, 4, 4, false, false, FN(PixMirror8uC4)},
    {Packed, kU16, 2, 2, true, false, FN(PixConvertYUY2ToRGB555)},
    {Packed, kU16, 2, 2, true, false, FN(PixConvertYUY2ToRGB565)},
    {Packed, kPlain, 2, 3, true, false, FN(PixConvertYUY2ToRGB24)},
    {Packed, kAlpha, 2, 4, true, false, FN(PixConvertYUY2ToRGB32)},
    {Packed, kAlpha, 2, 4, true, false, FN(PixConvertUYVYToRGB32)},
    {Packed, kPlain, 4, 4, false, false, FN(PixConvertRGBToHLS8uAC4)},
    {Packed, kPlain, 4, 4, false, false, FN(PixConvertHLSToRGB8uAC4)},
    {Packed, kPlain, 4, 4, false, false, FN(PixConvertRGBToYUV8uAC4)},
    {Packed, kPlain, 4, 4, false, false, FN(PixConvertYUVToRGB8uAC4)},
    {Packed, kPlain, 2, 2, true, true, FN(PixConvertYUY2ToYVYU)},
    {Packed, kPlain, 2, 2, true, true, FN(PixConvertYUY2ToUYVY)},
    {Packed, kPlain, 2, 2, true, true, FN(PixConvertUYVYToYUY2)},
    {Packed, kPlain, 3, 2, false, true, FN(PixConvertRGB24ToYUY2)},
    {Packed, kPlain, 4, 2, false, true, FN(PixConvertRGB32ToYUY2)},
    {Packed, kPlain, 4, 2, false, true, FN(PixConvertRGB32ToUYVY)},
    {Planar420ToPacked, kU16, 1, 2, false, false, FN(PixConvertI420ToRGB555)},
    {Planar420ToPacked, kU16, 1, 2, false, false, FN(PixConvertI420ToRGB565)},
    {Planar420ToPacked, kPlain, 1, 3, false, false, FN(PixConvertI420ToRGB24)},
    {Planar420ToPacked, kAlpha, 1, 4, false, false, FN(PixConvertI420ToRGB32)},
    {Planar420ToPacked, kPlain, 1, 2, false, true, FN(PixConvertYV12ToYUY2)},
    {Planar420ToPacked, kPlain, 1, 2, false, true, FN(PixConvertYV12ToUYVY)},
    {Planar422ToPacked, kPlain, 1, 2, false, true, FN(PixConvertPlanar422ToYUY2)},
    {PackedToPlanar420, kPlain, 2, 1, true, false, FN(PixConvertYUY2ToI420)},
    {PackedToPlanar420, kPlain, 2, 1, true, false, FN(PixConvertYUY2ToYV12)},
    {PackedToPlanar420, kPlain, 2, 1, true, false, FN(PixConvertUYVYToI420)},
    {PackedToPlanar420, kPlain, 3, 1, false, false, FN(PixConvertRGB24ToI420)},
    {PackedToPlanar420, kPlain, 4, 1, false, false, FN(PixConvertRGB32ToI420)},
    {PackedToPlanar422, kPlain, 2, 1, true, false, FN(PixConvertYUY2ToPlanar422)},
    {PackedToPlanar422, kPlain, 2, 1, true, false, FN(PixConvertUYVYToPlanar422)},
    {InPlace, kInPlaceMirror, 2, 2, false, false, FN(PixMirrorInPlace16uC1)},
    {InPlace, kInPlaceMirror, 3, 3, false, false, FN(PixMirrorInPlace8uC3)},
    {InPlace, kInPlaceMirror, 4, 4, false, false, FN(PixMirrorInPlace8uC4)},
    {InPlace, kScale, 4, 4, false, false, FN(PixAlphaScale8uC4)},
    {InPlace, kPremul, 4, 4, false, false, FN(PixAlphaPremul8uC4)},
    {InPlace, kAddConst, 1, 1, false, false, FN(PixAddConst8uC1)},
    {InPlace, kSetChannel, 4, 4, false, false, FN(PixSetChannel8uC4)},
    {Comp, kPlain, 4, 4, false, false, FN(PixAlphaComp8uC4)},
    {Line, kPlain, 1, 1, false, false, FN(PixCopy8u)},
};
#undef FN
constexpr int kOpCount = int(sizeof(kOps) / sizeof(kOps[0]));

template <class F>
F* As(const void* p)
{
    return reinterpret_cast<F*>(const_cast<void*>(p));
}

// The call's arguments, drawn once and used for every variant.
struct Call {
    int op = 0;
    PixSize size{0, 0};
    int pad[4] = {0, 0, 0, 0};
    int axis = 0, alpha = 0, scale = 0;
    uint32_t value = 0;
    bool nullDst = false;
};

// Bytes of a row of w pixels; 4:2:2 packed rows hold whole pixel pairs.
int RowBytes(int bpp, int w, bool pairs)
{
    if (w <= 0)
        return 0;
    return pairs ? (w + 1) / 2 * 4 : w * bpp;
}

// RGB555 / RGB565 targets use their step in whole words.
int WordPad(const Entry& e, int pad)
{
    return e.kind == kU16 ? pad & ~1 : pad;
}

struct Operands {
    Plane src[3], dst[3];
    int nSrc = 0, nDst = 0;
};

void Build(const Call& c, const Entry& e, FuzzedDataProvider& in, Operands& o)
{
    const int w = c.size.width, h = c.size.height;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (e.shape) {
    case Packed:
    case InPlace:
        o.nSrc = e.shape == Packed ? 1 : 0;
        o.nDst = 1;
        if (o.nSrc)
            o.src[0].Make(RowBytes(e.srcBpp, w, e.srcPairs), h, c.pad[0], in);
        o.dst[0].Make(RowBytes(e.dstBpp, w, e.dstPairs), h, WordPad(e, c.pad[1]), in);
        break;
    case Planar420ToPacked:
    case Planar422ToPacked:
        o.nSrc = 3;
        o.nDst = 1;
        o.src[0].Make(w, h, c.pad[0], in);
        o.src[1].Make(cw, e.shape == Planar420ToPacked ? ch : h, c.pad[1], in);
        o.src[2].Make(cw, e.shape == Planar420ToPacked ? ch : h, c.pad[2], in);
        o.dst[0].Make(RowBytes(e.dstBpp, w, e.dstPairs), h, WordPad(e, c.pad[3]), in);
        break;
    case PackedToPlanar420:
    case PackedToPlanar422:
        o.nSrc = 1;
        o.nDst = 3;
        o.src[0].Make(RowBytes(e.srcBpp, w, e.srcPairs), h, c.pad[0], in);
        o.dst[0].Make(w, h, c.pad[1], in);
        o.dst[1].Make(cw, e.shape == PackedToPlanar420 ? ch : h, c.pad[2], in);
        o.dst[2].Make(cw, e.shape == PackedToPlanar420 ? ch : h, c.pad[3], in);
        break;
    case Comp:
        o.nSrc = 2;
        o.nDst = 1;
        o.src[0].Make(w * 4, h, c.pad[0], in);
        o.src[1].Make(w * 4, h, c.pad[1], in);
        o.dst[0].Make(w * 4, h, c.pad[2], in);
        break;
    case Line:
        o.nSrc = o.nDst = 1;
        o.src[0].Make(w, 1, 0, in);
        o.dst[0].Make(w, 1, 0, in);
        break;
    }
}

PixStatus Run(const Call& c, const Entry& e, Operands& o)
{
    const PixSize s = c.size;
    uint8_t* d0 = c.nullDst ? nullptr : o.dst[0].data();
    const uint8_t* sp[3] = {o.src[0].data(), o.src[1].data(), o.src[2].data()};
    const int ss[3] = {o.src[0].step, o.src[1].step, o.src[2].step};
    uint8_t* const dp[3] = {d0, o.dst[1].data(), o.dst[2].data()};
    const int ds[3] = {o.dst[0].step, o.dst[1].step, o.dst[2].step};
    switch (e.shape) {
    case Packed:
        switch (e.kind) {
        case kMirror: return As<MirrorFn>(e.fn)(sp[0], ss[0], d0, ds[0], s, PixAxis(c.axis));
        case kU16: return As<PackedU16Fn>(e.fn)(sp[0], ss[0], reinterpret_cast<uint16_t*>(d0), ds[0], s);
        case kAlpha: return As<PackedAlphaFn>(e.fn)(sp[0], ss[0], d0, ds[0], s, c.alpha);
        default:
            if (e.fn == reinterpret_cast<const void*>(&PixCopy8uC4) ||
                e.fn == reinterpret_cast<const void*>(&PixCopy8uC3) ||
                e.fn == reinterpret_cast<const void*>(&PixCopy16uC1) ||
                e.fn == reinterpret_cast<const void*>(&PixCopy8uC1))
                return As<PackedFn>(e.fn)(sp[0], ss[0], d0, ds[0], s);
            return As<PackedU8Fn>(e.fn)(sp[0], ss[0], d0, ds[0], s);
        }
    case Planar420ToPacked:
    case Planar422ToPacked:
        if (e.kind == kU16)
            return As<PlanarIn16Fn>(e.fn)(sp, ss, reinterpret_cast<uint16_t*>(d0), ds[0], s);
        if (e.kind == kAlpha)
            return As<PlanarInAlphaFn>(e.fn)(sp, ss, d0, ds[0], s, c.alpha);
        return As<PlanarInFn>(e.fn)(sp, ss, d0, ds[0], s);
    case PackedToPlanar420:
    case PackedToPlanar422: return As<PlanarOutFn>(e.fn)(sp[0], ss[0], dp, ds, s);
    case InPlace:
        switch (e.kind) {
        case kInPlaceMirror: return As<MirrorInPlaceFn>(e.fn)(d0, ds[0], s, PixAxis(c.axis));
        case kScale: return PixAlphaScale8uC4(d0, ds[0], s, c.value);
        case kPremul: return PixAlphaPremul8uC4(d0, ds[0], s);
        case kAddConst: return PixAddConst8uC1(d0, ds[0], s, c.value, c.scale);
        default: return PixSetChannel8uC4(uint8_t(c.value), d0, ds[0], s);
        }
    case Comp: return PixAlphaComp8uC4(sp[0], ss[0], sp[1], ss[1], d0, ds[0], s, PixCompositeOp(c.value));
    case Line: return PixCopy8u(sp[0], d0, s.width);
    }
    return PixStsOk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Call c;
    c.op = in.ConsumeIntegralInRange<int>(0, kOpCount - 1);
    // Mostly small sizes, now and then an odd, zero or negative one.
    c.size.width = in.ConsumeIntegralInRange<int>(-2, 70);
    c.size.height = in.ConsumeIntegralInRange<int>(-2, 12);
    for (int& p : c.pad)
        p = in.ConsumeIntegralInRange<int>(0, 9);  // steps are trusted, as the library documents
    c.axis = in.ConsumeIntegralInRange<int>(-1, 3);
    c.alpha = in.ConsumeIntegralInRange<int>(-1, 256);
    c.scale = in.ConsumeIntegralInRange<int>(-2, 9);
    c.value = in.ConsumeIntegral<uint32_t>() % 600;
    c.nullDst = in.ConsumeIntegralInRange<int>(0, 31) == 0;
    const Entry& e = kOps[c.op];

    Operands first;
    Build(c, e, in, first);
    PixStatus expected = 0;
    for (int v = 0; v < PixVariantCount; ++v) {
        PixSetCpuVariant(kVariantCode[v]);
        Operands o = first;
        const PixStatus st = Run(c, e, o);
        if (v == 0)
            expected = st;
        else if (st != expected)
            Fail("the variants disagree on the status", c.op, v);
        for (int i = 0; i < o.nSrc; ++i)
            if (o.src[i].bytes != first.src[i].bytes)
                Fail("a source operand was written", c.op, v);
        for (int i = 0; i < o.nDst; ++i) {
            if (st < 0 && o.dst[i].bytes != first.dst[i].bytes)
                Fail("a failed call wrote its destination", c.op, v);
            if (Plane::GapChanged(o.dst[i], first.dst[i].bytes, o.dst[i].bytes))
                Fail("bytes between rows were written", c.op, v);
        }
    }
    PixSetCpuVariant(0);
    return 0;
}
