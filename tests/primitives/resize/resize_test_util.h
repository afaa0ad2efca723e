// Shared pieces of the resize tests: one request run through a variant's
// driver (or its public 8-bit entry) and through the reference model, on
// images against guard pages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pix/pix_resize.h"
#include "pix_operand.h"
#include "pix_ref_resize.h"
#include "pix_variants.h"
#include "resize/resize_variants.h"

namespace vgtest {

inline const PixDispatchTable<ResizeDriverFn>& kResizeDrivers = ResizeDriverTable;

inline int ResizeElementSize(ResizeElementType t)
{
    return t == ResizeType8u ? 1 : (t == ResizeType32f ? 4 : 2);
}

// A layout of the resize tests: pixel step and channels, or planes.
struct ResizeLayout {
    int pixelStep;
    int channels;
    bool planar;
};
// C1, C3, C4, AC4 (three of four channels), planar 3 and 4.
inline constexpr ResizeLayout kResizeLayouts[] = {{1, 1, false}, {3, 3, false}, {4, 4, false},
                                                  {4, 3, false}, {1, 3, true},  {1, 4, true}};

// Fills an operand with values of its element type: any bit pattern for
// the integer types, finite floats for 32f.
inline void FillElements(PixOperand& img, ResizeElementType t, std::mt19937& rng)
{
    if (t != ResizeType32f) {
        img.fillRandom(rng);
        return;
    }
    std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
    for (int k = 0; k < img.planeCount(); ++k)
        for (size_t i = 0; i + 4 <= img.plane(k).bytes(); i += 4) {
            const float v = d(rng);
            std::memcpy(img.plane(k).data() + i, &v, 4);
        }
}

// A one-plane image of `rows` rows of `rowBytes` bytes.
inline std::unique_ptr<PixOperand> Image(int rowBytes, int rows, const Placement& at = {})
{
    return std::make_unique<PixOperand>(std::initializer_list<PixOperand::Shape>{{rowBytes, rows}}, at);
}

// A resize case: the request plus how the images lie in memory.
struct ResizeCase {
    RefResizeRequest rq;
    bool planar = false;
    bool negativeStep = false;  // source rows stored bottom-up (step < 0)
    bool zeroStep = false;      // every source row is the same memory
    int dstPad = 0;             // extra elements at the end of each destination row (unaligned rows)
    int srcOffset = 0;          // bytes before the source in its buffer (its alignment, guard before)
    int dstOffset = 0;          // the same for the destination, beside the padding's offset
    GuardSide srcSide = GuardSide::After;
    GuardSide dstSide = GuardSide::After;
    bool viaPublicEntry = false;  // 8u interleaved: PixResize8uC1/C3/C4 under the forced variant
};

inline std::string Describe(const ResizeCase& c)
{
    const RefResizeRequest& r = c.rq;
    return "src " + std::to_string(r.srcSize.width) + "x" + std::to_string(r.srcSize.height) + " roi {" +
           std::to_string(r.roi.x) + "," + std::to_string(r.roi.y) + "," + std::to_string(r.roi.width) + "," +
           std::to_string(r.roi.height) + "} dst " + std::to_string(r.dstSize.width) + "x" +
           std::to_string(r.dstSize.height) + " f " + std::to_string(r.xFactor) + "," + std::to_string(r.yFactor) +
           " kind " + std::to_string(r.kind) + " type " + std::to_string(r.type) + " ps/ch " +
           std::to_string(r.pixelStep) + "/" + std::to_string(r.channels) + (c.planar ? " planar" : "") +
           (c.negativeStep ? " step<0" : "") + (c.zeroStep ? " step=0" : "");
}

// Runs the case on `variant` and on the reference; expects the same status
// and identical destination bytes (those outside the written block
// included). Returns the status.
inline PixStatus CheckAgainstReference(int variant, const ResizeCase& c, std::mt19937& rng)
{
    const RefResizeRequest& rq = c.rq;
    const int es = ResizeElementSize(rq.type);
    const int planes = c.planar ? (rq.channels == 4 ? 4 : 3) : 1;
    const int ps = c.planar ? 1 : rq.pixelStep;
    const int srcRow = rq.srcSize.width * ps * es;
    // Planes are separate operands: a planar call may take four.
    std::vector<std::unique_ptr<PixOperand>> src, dst;
    std::vector<std::vector<uint8_t>> expect;
    std::vector<const void*> srcPtr;
    std::vector<void*> dstPtr;
    Placement srcAt, dstAt;
    srcAt.side = c.srcSide;
    srcAt.flip = c.negativeStep;
    srcAt.offset = c.srcOffset;
    dstAt.side = c.dstSide;
    dstAt.pad = c.dstPad * es;
    dstAt.offset = (c.dstSide == GuardSide::Before ? c.dstPad * es : 0) + c.dstOffset;  // unaligned first row
    for (int p = 0; p < planes; ++p) {
        src.push_back(Image(srcRow, c.zeroStep ? 1 : rq.srcSize.height, srcAt));
        dst.push_back(Image(rq.dstSize.width * ps * es, rq.dstSize.height, dstAt));
        FillElements(*src.back(), rq.type, rng);
        dst.back()->fillRandom(rng);
        const PixPlane& plane = dst.back()->plane(0);
        expect.emplace_back(plane.data(), plane.data() + plane.bytes());
        srcPtr.push_back(src.back()->data());
        dstPtr.push_back(dst.back()->data());
    }
    const int srcStep = c.zeroStep ? 0 : src[0]->step();
    const int dstRow = dst[0]->step();

    RefResizeRequest perPlane = rq;
    perPlane.floatMath = variant != PixCpuGeneric;  // the SIMD sets compute 32f in float
    perPlane.areaOrder = variant == 0 ? 0 : (variant == 1 ? 1 : 2);
    if (c.planar) {
        perPlane.pixelStep = 1;
        perPlane.channels = 1;
    }
    RefResizePlan plan{};
    for (int p = 0; p < planes; ++p)
        plan = RefResize(perPlane, srcPtr[p], srcStep, expect[p].data(), dstRow);

    PixStatus st;
    if (c.viaPublicEntry) {
        ScopedVariant sv(variant);
        PixResize8uC1Fn* op = rq.channels == 1 ? PixResize8uC1 : (rq.channels == 3 ? PixResize8uC3 : PixResize8uC4);
        st = op(static_cast<const uint8_t*>(srcPtr[0]), rq.srcSize, srcStep, rq.roi, static_cast<uint8_t*>(dstPtr[0]),
                dstRow, rq.dstSize, rq.xFactor, rq.yFactor, rq.kind);
    } else if (RefAreaRoute(rq)) {
        const void* s = c.planar ? static_cast<const void*>(srcPtr.data()) : srcPtr[0];
        void* d = c.planar ? static_cast<void*>(dstPtr.data()) : dstPtr[0];
        st = ResizeAreaDriverTable[variant](s, rq.srcSize, srcStep, rq.roi, d, dstRow, rq.dstSize, rq.xFactor,
                                            rq.yFactor, rq.pixelStep, rq.channels, rq.type, c.planar ? 1 : 0);
    } else {
        const void* s = c.planar ? static_cast<const void*>(srcPtr.data()) : srcPtr[0];
        void* d = c.planar ? static_cast<void*>(dstPtr.data()) : dstPtr[0];
        st = kResizeDrivers[variant](s, rq.srcSize, srcStep, rq.roi, d, dstRow, rq.dstSize, rq.xFactor, rq.yFactor,
                                     rq.xShift, rq.yShift, rq.pixelStep, rq.channels, rq.type, c.planar ? 1 : 0,
                                     rq.kind, rq.sizeMode);
    }
    EXPECT_EQ(st, plan.status) << "v" << variant << " " << Describe(c);
    for (int p = 0; p < planes; ++p) {
        const bool same = std::memcmp(expect[p].data(), dst[p]->plane(0).data(), expect[p].size()) == 0;
        EXPECT_TRUE(same) << "v" << variant << " plane " << p << " " << Describe(c);
        if (!same)
            break;
    }
    return st;
}

// A row of a check table: a request that fails (or passes) the checks.
struct ResizeCheckRow {
    const char* what;
    bool nullSrc, nullDst;
    PixSize src;
    PixRect roi;
    PixSize dst;
    double xf, yf;
    ResizeKind kind;
    PixStatus expect;
};

// Runs call(row, source, destination) for each row on random images of
// eight rows of srcRow and dstRow bytes: the row's status, and the
// destination as it was.
template <class Row, class Call>
void ExpectChecksWriteNothing(const Row* rows, size_t count, int srcRow, int dstRow, Call call)
{
    std::mt19937 rng(5);
    for (size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        auto src = Image(srcRow, 8);
        auto dst = Image(dstRow, 8);
        src->fillRandom(rng);
        dst->fillRandom(rng);
        const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
        EXPECT_EQ(r.expect, call(r, src->data(), dst->data())) << r.what;
        EXPECT_EQ(0, std::memcmp(before.data(), dst->data(), before.size())) << r.what;
    }
}

}  // namespace vgtest
