// The pixel library's public operations, every PIX_OP line of the families'
// lists (primitives/<family>/<family>_ops.def), each run on every variant with
// sizes, steps and arguments from the input. What must hold:
// - every operand is an exact heap allocation, so a touch past its last row
//   (or before the first, for the sources read with a border) is caught by
//   AddressSanitizer;
// - nothing is written between rows (the bytes from a row's end to the next
//   step) nor in any source operand;
// - an operation that fails (a negative status; positive ones are warnings
//   about work done) writes nothing at all;
// - every variant gives the same status for the same call.
//
// The lists give the operations and their signatures; kLayouts gives, per
// operation, the shape and pixel sizes of its operands. The arguments are
// handed out by type in the signature's order (see Cursor), so an operation
// is called through its own type.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "pix/pix_alpha.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"
#include "pix/pix_filter.h"
#include "pix/pix_resize.h"

namespace {

// How an operation's operands are laid out.
enum class Shape {
    Line,          // one row of `width` bytes each way; the length is a scalar
    Packed,        // one source image, one destination image
    InPlace,       // one image, read and written
    Planar420In,   // Y, U, V planes (chroma halved both ways) to a packed image
    Planar422In,   // Y, U, V planes (chroma halved across) to a packed image
    Planar420Out,  // a packed image to Y, U, V planes
    Planar422Out,
    Two,       // two source images, one destination image
    Bordered,  // a source read with a 3x3 or 5x5 border (the mask scalar)
    Convolve,  // a source read with the kernel's border; kernel scalars
    Resize,    // source size, ROI, destination size, factors, kind
};

// Bytes per pixel of the source and destination images; a 4:2:2 packed row
// (pairs) holds whole pixel pairs. Planes are one byte per sample.
struct Layout {
    std::string_view name;
    Shape shape;
    int srcBpp, dstBpp;
    bool srcPairs = false, dstPairs = false;
};

constexpr Layout kLayouts[] = {
    {"PixCopy8u", Shape::Line, 1, 1},
    {"PixCopy8uC4", Shape::Packed, 4, 4},
    {"PixCopy8uC3", Shape::Packed, 3, 3},
    {"PixCopy16uC1", Shape::Packed, 2, 2},
    {"PixCopy8uC1", Shape::Packed, 1, 1},
    {"PixSetChannel8uC4", Shape::InPlace, 4, 4},
    {"PixMirror16uC1", Shape::Packed, 2, 2},
    {"PixMirror8uC3", Shape::Packed, 3, 3},
    {"PixMirror8uC4", Shape::Packed, 4, 4},
    {"PixMirrorInPlace16uC1", Shape::InPlace, 2, 2},
    {"PixMirrorInPlace8uC3", Shape::InPlace, 3, 3},
    {"PixMirrorInPlace8uC4", Shape::InPlace, 4, 4},
    {"PixConvertI420ToRGB555", Shape::Planar420In, 1, 2},
    {"PixConvertI420ToRGB565", Shape::Planar420In, 1, 2},
    {"PixConvertI420ToRGB24", Shape::Planar420In, 1, 3},
    {"PixConvertI420ToRGB32", Shape::Planar420In, 1, 4},
    {"PixConvertUYVYToRGB32", Shape::Packed, 2, 4, true, false},
    {"PixConvertYUY2ToRGB555", Shape::Packed, 2, 2, true, false},
    {"PixConvertYUY2ToRGB565", Shape::Packed, 2, 2, true, false},
    {"PixConvertYUY2ToRGB24", Shape::Packed, 2, 3, true, false},
    {"PixConvertYUY2ToRGB32", Shape::Packed, 2, 4, true, false},
    {"PixConvertRGBToHLS8uAC4", Shape::Packed, 4, 4},
    {"PixConvertHLSToRGB8uAC4", Shape::Packed, 4, 4},
    {"PixConvertRGBToYUV8uAC4", Shape::Packed, 4, 4},
    {"PixConvertYUVToRGB8uAC4", Shape::Packed, 4, 4},
    {"PixConvertYUY2ToYVYU", Shape::Packed, 2, 2, true, true},
    {"PixConvertYUY2ToUYVY", Shape::Packed, 2, 2, true, true},
    {"PixConvertUYVYToYUY2", Shape::Packed, 2, 2, true, true},
    {"PixConvertYUY2ToI420", Shape::Planar420Out, 2, 1, true, false},
    {"PixConvertYUY2ToYV12", Shape::Planar420Out, 2, 1, true, false},
    {"PixConvertUYVYToI420", Shape::Planar420Out, 2, 1, true, false},
    {"PixConvertYV12ToYUY2", Shape::Planar420In, 1, 2, false, true},
    {"PixConvertYV12ToUYVY", Shape::Planar420In, 1, 2, false, true},
    {"PixConvertPlanar422ToYUY2", Shape::Planar422In, 1, 2, false, true},
    {"PixConvertYUY2ToPlanar422", Shape::Planar422Out, 2, 1, true, false},
    {"PixConvertUYVYToPlanar422", Shape::Planar422Out, 2, 1, true, false},
    {"PixConvertRGB24ToYUY2", Shape::Packed, 3, 2, false, true},
    {"PixConvertRGB32ToYUY2", Shape::Packed, 4, 2, false, true},
    {"PixConvertRGB32ToUYVY", Shape::Packed, 4, 2, false, true},
    {"PixConvertRGB24ToI420", Shape::Planar420Out, 3, 1},
    {"PixConvertRGB32ToI420", Shape::Planar420Out, 4, 1},
    {"PixResize8uC1", Shape::Resize, 1, 1},
    {"PixResize8uC3", Shape::Resize, 3, 3},
    {"PixResize8uC4", Shape::Resize, 4, 4},
    {"PixResizeYUV422", Shape::Resize, 2, 2},
    {"PixConvolve8uC1", Shape::Convolve, 1, 1},
    {"PixConvolve8uC3", Shape::Convolve, 3, 3},
    {"PixConvolve8uC4", Shape::Convolve, 4, 4},
    {"PixFilterBox8uC1", Shape::Bordered, 1, 1},
    {"PixFilterGaussian8uC1", Shape::Bordered, 1, 1},
    {"PixAlphaComp8uC4", Shape::Two, 4, 4},
    {"PixAlphaScale8uC4", Shape::InPlace, 4, 4},
    {"PixAlphaPremul8uC4", Shape::InPlace, 4, 4},
    {"PixAddConst8uC1", Shape::InPlace, 1, 1},
};

// The row of an operation of the lists; an operation without one does not
// compile.
consteval Layout LayoutOf(std::string_view name)
{
    for (const Layout& l : kLayouts)
        if (l.name == name)
            return l;
    throw "an operation of the lists has no row in kLayouts";
}

[[noreturn]] void Fail(const char* what, std::string_view op, int variant)
{
    std::fprintf(stderr, "invariant broken: %s (%.*s, variant %d)\n", what, int(op.size()), op.data(), variant);
    std::abort();
}

// One operand: `rows` rows of `rowBytes` bytes, `step` apart, in a heap block
// that ends with the last row. The operation gets the address `origin` bytes
// into the block (past the border of a bordered source).
struct Plane {
    int rowBytes = 0, rows = 0, step = 0;
    size_t origin = 0;
    bool hasStep = true;
    std::vector<uint8_t> bytes;

    void Make(int rb, int r, int pad, FuzzedDataProvider& in)
    {
        rowBytes = rb < 0 ? 0 : rb;
        rows = r < 0 ? 0 : r;
        step = rowBytes + pad;
        const size_t n = rows > 0 ? size_t(rows - 1) * size_t(step) + size_t(rowBytes) : 0;
        bytes.assign(n ? n : 1, 0);
        for (auto& b : bytes)
            b = in.remaining_bytes() ? in.ConsumeIntegral<uint8_t>() : uint8_t(b * 31 + 7);
    }
    uint8_t* at() { return bytes.data() + (origin < bytes.size() ? origin : 0); }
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

// Every argument of one call, drawn once and handed to every variant.
struct Call {
    Plane src[3], dst[3];
    int nSrc = 0, nDst = 0;
    std::vector<int> scalars;  // the integer arguments that are not steps, in order
    double factors[2] = {1.0, 1.0};
    PixSize sizes[2] = {};
    int nSizes = 1;
    PixRect roi = {};
    std::vector<int32_t> kernel;
    bool nullDst = false;
};

// Bytes of a row of w pixels; 4:2:2 packed rows hold whole pixel pairs.
int RowBytes(int bpp, int w, bool pairs)
{
    if (w <= 0)
        return 0;
    return pairs ? (w + 1) / 2 * 4 : w * bpp;
}

// Mostly values a parameter of these operations means something at (sizes,
// masks, alphas, axes, kinds, composite operators, scale factors), now and
// then any value.
int Scalar(FuzzedDataProvider& in)
{
    static constexpr int kTelling[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 33, 55, 128, 255, 256, 600};
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
        return in.ConsumeIntegral<int>();
    return kTelling[in.ConsumeIntegralInRange<int>(0, int(std::size(kTelling)) - 1)];
}

double Factor(FuzzedDataProvider& in)
{
    static constexpr double kOdd[] = {0.0, -1.0, NAN, INFINITY, 1e-9};
    const int pick = in.ConsumeIntegralInRange<int>(0, 15);
    if (pick < int(std::size(kOdd)))
        return kOdd[pick];
    return in.ConsumeFloatingPointInRange<double>(0.05, 6.0);
}

// Makes the operands and scalars of a call; with `words` the destination
// steps are whole 16-bit words.
void Build(const Layout& l, bool words, FuzzedDataProvider& in, Call& c)
{
    // Mostly small sizes, now and then an odd, zero or negative one; steps
    // are trusted, as the library documents.
    const int w = in.ConsumeIntegralInRange<int>(-2, 70);
    const int h = in.ConsumeIntegralInRange<int>(-2, 12);
    int pad[4];
    for (int& p : pad)
        p = in.ConsumeIntegralInRange<int>(0, 9) & (words ? ~1 : ~0);
    c.nullDst = in.ConsumeIntegralInRange<int>(0, 31) == 0;
    c.sizes[0] = {w, h};
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const bool half = l.shape == Shape::Planar420In || l.shape == Shape::Planar420Out;
    switch (l.shape) {
    case Shape::Line:
        c.nSrc = c.nDst = 1;
        c.src[0].Make(w, 1, 0, in);
        c.dst[0].Make(w, 1, 0, in);
        c.src[0].hasStep = c.dst[0].hasStep = false;
        c.nSizes = 0;
        c.scalars.push_back(w);
        break;
    case Shape::Packed:
    case Shape::Two:
    case Shape::InPlace:
        c.nSrc = l.shape == Shape::Two ? 2 : l.shape == Shape::Packed ? 1 : 0;
        c.nDst = 1;
        for (int i = 0; i < c.nSrc; ++i)
            c.src[i].Make(RowBytes(l.srcBpp, w, l.srcPairs), h, pad[i], in);
        c.dst[0].Make(RowBytes(l.dstBpp, w, l.dstPairs), h, pad[3], in);
        break;
    case Shape::Planar420In:
    case Shape::Planar422In:
        c.nSrc = 3;
        c.nDst = 1;
        c.src[0].Make(w, h, pad[0], in);
        c.src[1].Make(cw, half ? ch : h, pad[1], in);
        c.src[2].Make(cw, half ? ch : h, pad[2], in);
        c.dst[0].Make(RowBytes(l.dstBpp, w, l.dstPairs), h, pad[3], in);
        break;
    case Shape::Planar420Out:
    case Shape::Planar422Out:
        c.nSrc = 1;
        c.nDst = 3;
        c.src[0].Make(RowBytes(l.srcBpp, w, l.srcPairs), h, pad[0], in);
        c.dst[0].Make(w, h, pad[1], in);
        c.dst[1].Make(cw, half ? ch : h, pad[2], in);
        c.dst[2].Make(cw, half ? ch : h, pad[3], in);
        break;
    case Shape::Bordered: {
        const int mask = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? Scalar(in) : in.ConsumeBool() ? 33 : 55;
        const int b = mask == PixMask3x3 ? 1 : 2;
        c.nSrc = c.nDst = 1;
        c.src[0].Make((w + 2 * b) * l.srcBpp, h + 2 * b, pad[0], in);
        c.src[0].origin = size_t(b) * size_t(c.src[0].step) + size_t(b * l.srcBpp);
        c.dst[0].Make(w * l.dstBpp, h, pad[1], in);
        c.scalars.push_back(mask);
        break;
    }
    case Shape::Convolve: {
        // True convolution: the window of (x, y) spans kw - 1 - ax pixels
        // left of x to ax right of it, and likewise rows.
        const int kw = in.ConsumeIntegralInRange<int>(1, 7), kh = in.ConsumeIntegralInRange<int>(1, 7);
        const int ax = in.ConsumeIntegralInRange<int>(0, kw - 1), ay = in.ConsumeIntegralInRange<int>(0, kh - 1);
        static constexpr int kDivisors[] = {1, 2, 3, 7, 9, 14, 16, 0, -3, 1000};
        const int divisor = kDivisors[in.ConsumeIntegralInRange<int>(0, int(std::size(kDivisors)) - 1)];
        for (int i = 0; i < kw * kh; ++i)
            c.kernel.push_back(in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-9, 9)
                                                : in.ConsumeIntegral<int32_t>());
        c.nSrc = c.nDst = 1;
        c.src[0].Make((w + kw - 1) * l.srcBpp, h + kh - 1, pad[0], in);
        c.src[0].origin = size_t(kh - 1 - ay) * size_t(c.src[0].step) + size_t((kw - 1 - ax) * l.srcBpp);
        c.dst[0].Make(w * l.dstBpp, h, pad[1], in);
        c.scalars.insert(c.scalars.end(), {kw, kh, ax, ay, divisor});
        break;
    }
    case Shape::Resize: {
        const PixSize srcSize = {in.ConsumeIntegralInRange<int>(-1, 40), in.ConsumeIntegralInRange<int>(-1, 20)};
        c.roi = {in.ConsumeIntegralInRange<int>(-1, 41), in.ConsumeIntegralInRange<int>(-1, 21),
                 in.ConsumeIntegralInRange<int>(-1, 42), in.ConsumeIntegralInRange<int>(-1, 22)};
        c.sizes[0] = srcSize;
        c.sizes[1] = {w, h};
        c.nSizes = 2;
        c.factors[0] = Factor(in);
        c.factors[1] = Factor(in);
        c.nSrc = c.nDst = 1;
        c.src[0].Make(srcSize.width * l.srcBpp, srcSize.height, pad[0], in);
        c.dst[0].Make(w * l.dstBpp, h, pad[1], in);
        static constexpr int kKinds[] = {
            ResizeKindNearest, ResizeKindLinear, ResizeKindCubic, ResizeKindArea, ResizeKindLanczos, 0, 3};
        c.scalars.push_back(kKinds[in.ConsumeIntegralInRange<int>(0, int(std::size(kKinds)) - 1)]);
        break;
    }
    }
    for (int i = 0; i < 4; ++i)
        c.scalars.push_back(Scalar(in));
}

// Hands out a call's arguments by parameter type, in the signature's order:
// a source pointer (const) takes the next source, a destination pointer the
// next destination, a plane array the next three; an int right after an
// image (or plane array) is its step, any other int (or 8- and 32-bit
// value) the next scalar; sizes, ROI and factors in order; a const int*
// that is not a plane array's steps is the convolution kernel.
class Cursor {
public:
    explicit Cursor(Call& c) : c_(c) {}

    template <class T>
    T Next()
    {
        if constexpr (std::is_same_v<T, const uint8_t*> || std::is_same_v<T, const void*>) {
            return Image<T>(SourcePlane());
        } else if constexpr (std::is_same_v<T, uint8_t*> || std::is_same_v<T, void*> || std::is_same_v<T, uint16_t*>) {
            Plane& p = DestPlane();
            return &p == &c_.dst[0] && c_.nullDst ? nullptr : Image<T>(p);
        } else if constexpr (std::is_same_v<T, const uint8_t* const*>) {
            for (int i = 0; i < 3; ++i) {
                Plane& p = SourcePlane();
                srcPlanes_[i] = p.at();
                planeSteps_[i] = p.step;
            }
            planeStepsNext_ = true;
            return srcPlanes_;
        } else if constexpr (std::is_same_v<T, uint8_t* const*>) {
            for (int i = 0; i < 3; ++i) {
                Plane& p = DestPlane();
                dstPlanes_[i] = &p == &c_.dst[0] && c_.nullDst ? nullptr : p.at();
                planeSteps_[i] = p.step;
            }
            planeStepsNext_ = true;
            return dstPlanes_;
        } else if constexpr (std::is_same_v<T, const int*>) {
            if (planeStepsNext_) {
                planeStepsNext_ = false;
                return planeSteps_;
            }
            return c_.kernel.data();
        } else if constexpr (std::is_same_v<T, int>) {
            if (stepOf_) {
                const int step = stepOf_->step;
                stepOf_ = nullptr;
                return step;
            }
            return NextScalar();
        } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint32_t>) {
            return T(NextScalar());
        } else if constexpr (std::is_same_v<T, double>) {
            if (factor_ == 2)
                Misfit();
            return c_.factors[factor_++];
        } else if constexpr (std::is_same_v<T, PixSize>) {
            if (size_ == c_.nSizes)
                Misfit();
            return c_.sizes[size_++];
        } else if constexpr (std::is_same_v<T, PixRect>) {
            return c_.roi;
        } else {
            static_assert(!sizeof(T), "a parameter type the fuzz target does not know");
        }
    }

    // True when the call took every operand and size the layout made.
    bool TookAll() const { return src_ == c_.nSrc && dst_ == c_.nDst && size_ == c_.nSizes; }

private:
    template <class T>
    T Image(Plane& p)
    {
        stepOf_ = p.hasStep ? &p : nullptr;
        return reinterpret_cast<T>(p.at());
    }
    Plane& SourcePlane()
    {
        if (src_ == c_.nSrc)
            Misfit();
        return c_.src[src_++];
    }
    Plane& DestPlane()
    {
        if (dst_ == c_.nDst)
            Misfit();
        return c_.dst[dst_++];
    }
    int NextScalar()
    {
        if (scalar_ == c_.scalars.size())
            Misfit();
        return c_.scalars[scalar_++];
    }
    [[noreturn]] static void Misfit()
    {
        std::fprintf(stderr, "an operation's signature does not fit its row in kLayouts\n");
        std::abort();
    }

    Call& c_;
    int src_ = 0, dst_ = 0, size_ = 0, factor_ = 0;
    size_t scalar_ = 0;
    const Plane* stepOf_ = nullptr;
    bool planeStepsNext_ = false;
    const uint8_t* srcPlanes_[3] = {};
    uint8_t* dstPlanes_[3] = {};
    int planeSteps_[3] = {};
};

// The arguments are drawn in the signature's order (a braced list is
// evaluated left to right), then the operation is called.
template <class... A>
PixStatus Invoke(PixStatus (*fn)(A...), Cursor& cursor)
{
    std::tuple<A...> args{cursor.Next<A>()...};
    return std::apply(fn, args);
}

// A destination of 16-bit words takes its step in whole words.
template <class... A>
constexpr bool WritesWords(PixStatus (*)(A...))
{
    return (std::is_same_v<A, uint16_t*> || ...);
}

struct Operation {
    std::string_view name;
    Layout layout;
    PixStatus (*run)(Call&, bool* tookAll);
    bool words;
};

template <auto Fn>
PixStatus Run(Call& c, bool* tookAll)
{
    Cursor cursor(c);
    const PixStatus st = Invoke(Fn, cursor);
    *tookAll = cursor.TookAll();
    return st;
}

#define PIX_OP(Name, Params, ...) {#Name, LayoutOf(#Name), &Run<&Name>, WritesWords(&Name)},
#define PIX_INTERNAL_OP(...)
#define PIX_KERNEL(...)
#define PIX_SET_KERNEL(...)
#define PIX_SET_TABLE(...)
constexpr Operation kOperations[] = {
#include "core/core_ops.def"
#include "colour/colour_ops.def"
#include "resize/resize_ops.def"
#include "filter/filter_ops.def"
#include "alpha/alpha_ops.def"
};
#undef PIX_OP
#undef PIX_INTERNAL_OP
#undef PIX_KERNEL
#undef PIX_SET_KERNEL
#undef PIX_SET_TABLE
constexpr int kOperationCount = int(std::size(kOperations));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const Operation& op = kOperations[in.ConsumeIntegralInRange<int>(0, kOperationCount - 1)];
    Call first;
    Build(op.layout, op.words, in, first);

    PixStatus expected = 0;
    for (int v = 0; v < PixVariantCount; ++v) {
        PixSetCpuVariant(PixVariantCpuCode[v]);
        Call c = first;
        bool tookAll = false;
        const PixStatus st = op.run(c, &tookAll);
        if (!tookAll)
            Fail("the call left operands of its layout unused", op.name, v);
        if (v == 0)
            expected = st;
        else if (st != expected)
            Fail("the variants disagree on the status", op.name, v);
        for (int i = 0; i < c.nSrc; ++i)
            if (c.src[i].bytes != first.src[i].bytes)
                Fail("a source operand was written", op.name, v);
        for (int i = 0; i < c.nDst; ++i) {
            if (st < 0 && c.dst[i].bytes != first.dst[i].bytes)
                Fail("a failed call wrote its destination", op.name, v);
            if (Plane::GapChanged(c.dst[i], first.dst[i].bytes, c.dst[i].bytes))
                Fail("bytes between rows were written", op.name, v);
        }
    }
    PixSetCpuVariant(PixVariantCpuCode[0]);
    return 0;
}
