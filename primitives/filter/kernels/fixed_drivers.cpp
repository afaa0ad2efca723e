// The fixed-mask drivers of one SIMD level, its slot tables, and the
// PixFilterBox8uC1 / PixFilterGaussian8uC1 entries of the level. A driver
// takes its kernels from the slot tables by sample type, channel code and
// kernel; a combination without kernels gets PixStsBadMask, nothing done.
#include "pix/pix_kernel.h"

#include <iterator>

#include "filter_level.h"
#include "fixed_math.h"

// The slot tables of this level: the list's PIX_FILTER_SLOT lines of each
// table, in order, with this level's copies of the kernels.
#define PIX_FILTER_SLOT(Table, Kernel) PIX_FILTER_SLOT_IN_##Table(FilterSlotOf(PIX_VFN(Kernel)))
// A combination with no kernel puts a null slot in the table; every driver checks its slots for
// null and returns PixStsBadMask before it allocates or touches a pixel.
#define PIX_FILTER_NO_SLOT(Table) PIX_FILTER_SLOT_IN_##Table(nullptr)

// The list is expanded once per table, and each pass keeps only the lines of one table, so the two
// tables share one source of order.
#define PIX_FILTER_SLOT_IN_BoxFilterSlots(slot) slot,
#define PIX_FILTER_SLOT_IN_GaussFilterSlots(slot)
const FilterSlot PIX_VFN(BoxFilterSlots)[] = {
#define PIX_LIST_FILE "filter/filter_ops.def"
#include "pix_list_expand.h"
};
// The drivers index this table with fixed numbers, so the size check keeps those indices inside
// the table whenever the list changes.
static_assert(std::size(PIX_VFN(BoxFilterSlots)) == BoxFilterSlotsCount);
#undef PIX_FILTER_SLOT_IN_BoxFilterSlots
#undef PIX_FILTER_SLOT_IN_GaussFilterSlots

#if PIX_LEVEL <= 3
// The Gauss table exists only at levels up to 3; from level 4 on, PixFilterGaussian8uC1 goes
// straight to GaussDirect8uC1.
#define PIX_FILTER_SLOT_IN_BoxFilterSlots(slot)
#define PIX_FILTER_SLOT_IN_GaussFilterSlots(slot) slot,
const FilterSlot PIX_VFN(GaussFilterSlots)[] = {
#define PIX_LIST_FILE "filter/filter_ops.def"
#include "pix_list_expand.h"
};
static_assert(std::size(PIX_VFN(GaussFilterSlots)) == GaussFilterSlotsCount);
#undef PIX_FILTER_SLOT_IN_BoxFilterSlots
#undef PIX_FILTER_SLOT_IN_GaussFilterSlots
#endif
#undef PIX_FILTER_SLOT
#undef PIX_FILTER_NO_SLOT

namespace PIX_KNS {
namespace {
using namespace fixed;

// The kernel shapes of the list the slots hold.
using FilterColumnFn = Box3x3ColumnSum8uFn;
using FilterRowFn = Box3x3Row8uC1Fn;
using FilterRowFiltersFn = Gauss5x5RowFilters8uC1Fn;
using FilterCombineFn = Gauss5x5Combine8uFn;

// Round to nearest, ties to even, for the call when `on`: kernels that
// convert through float rely on it; the caller's mode comes back.
class RoundNearest {
public:
    // Bits 0x6000 of MXCSR are the SSE rounding-control field, and 00 there means round to
    // nearest. The mode is rewritten only when it is requested and is not nearest already.
    explicit RoundNearest(bool on) : old_(_mm_getcsr()), changed_(on && (old_ & 0x6000u))
    {
        if (changed_)
            _mm_setcsr(old_ & ~0x6000u);
    }
    // The destructor restores the saved register, so the caller's mode returns when the driver's
    // inner scope closes, before the buffer is freed.
    ~RoundNearest()
    {
        if (changed_)
            _mm_setcsr(old_);
    }
    // Copying is deleted so that the saved mode is restored exactly once.
    RoundNearest(const RoundNearest&) = delete;
    RoundNearest& operator=(const RoundNearest&) = delete;

private:
    unsigned old_;
    bool changed_;
};

// The work buffer of the 3x3 (border 2) and 5x5 (border 4) drivers: rows of
// 16-entry-rounded width plus border, times ch, in entries of 2 or 4 bytes.
uint8_t* ColumnBuffer(int width, int ch, int border, int type)
{
    // Example: width 10, ch 3, border 2, 8u. The row is 16 entries, the entries are ((16 + 6 + 15)
    // & ~15) * 3 = 32 * 3 = 96, and the buffer is 96 * 2 = 192 bytes, or twice that for the other
    // types.
    const int64_t row = (static_cast<int64_t>(width) + 15) & ~int64_t{15};
    const int64_t entries = ((row + border * ch + 15) & ~int64_t{15}) * ch;
    const int64_t bytes = entries * 2 * (type != FilterType8u ? 2 : 1);
    // Sizes beyond int return null, which the drivers report as PixStsNoMemory.
    return bytes <= INT_MAX ? PixMalloc8u(static_cast<int>(bytes)) : nullptr;
}

bool ValidCode(int type, int code, int maxType)
{
    // Channel codes run from 1 to 4, and types from 0 up to the driver's own maximum.
    return type >= 0 && type <= maxType && code >= 1 && code <= 4;
}

// The 3x3 drivers: per destination row a column pass over rows y - 1 .. y + 1
// (slot `columnSlot`) and a row kernel (slot `rowSlot`), ch channels.
PixStatus Run3x3(const FilterSlot* slots, int columnSlot, int rowSlot, const void* pSrc, int srcStep, void* pDst,
                 int dstStep, int width, int height, int type, int ch, bool roundNearest)
{
    auto* column = FilterSlotAs<FilterColumnFn>(slots[columnSlot]);
    auto* row = FilterSlotAs<FilterRowFn>(slots[rowSlot]);
    if (!column || !row)
        return PixStsBadMask;
    uint8_t* buffer = ColumnBuffer(width, ch, 2, type);
    if (!buffer)
        return PixStsNoMemory;
    {
        RoundNearest mode(roundNearest);
        const int n = ch * width;
        // The walk starts one row above and one pixel to the left, taking ch << type as the
        // pixel's byte size. This gives the column pass one border pixel on each side, hence n + 2
        // * ch entries.
        const uint8_t* s = RowOf(pSrc, srcStep, -1) - (ch << type);
        for (int y = 0; y < height; ++y, s = RowOf(s, srcStep, 1)) {
            column(s, buffer, n + 2 * ch, srcStep);
            row(buffer, RowOf(pDst, dstStep, y), n);
        }
    }
    PixFree(buffer);
    PIX_VFN(FilterPassEnd)();
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

PixStatus PIX_VFN(Box3x3Driver)(const void* pSrc, int srcStep, void* pDst, int dstStep, int width, int height, int type,
                                int code)
{
    if (!ValidCode(type, code, FilterType32f))
        return PixStsBadMask;
    // Example: 8u C1 (type 0, code 1) uses column slot 18 and row slot 27. Only 16s data runs
    // under round-to-nearest.
    return Run3x3(PIX_VFN(BoxFilterSlots), 18 + 2 * type, 26 + 4 * type + code, pSrc, srcStep, pDst, dstStep, width,
                  height, type, code, type == FilterType16s);
}

// The 5x5 box builds the five-row column sums once. It then alternates a row kernel with a slide
// that drops the top row and adds the next one.
PixStatus PIX_VFN(Box5x5Driver)(const void* pSrc, int srcStep, void* pDst, int dstStep, int width, int height, int type,
                                int code)
{
    if (!ValidCode(type, code, FilterType32f))
        return PixStsBadMask;
    const FilterSlot* slots = PIX_VFN(BoxFilterSlots);
    auto* column = FilterSlotAs<FilterColumnFn>(slots[type]);
    // Example: type 0, code 1 gives column slot 0, row slot 3 and slide slot 15.
    auto* row = FilterSlotAs<FilterRowFn>(slots[2 + 4 * type + code]);
    auto* slide = FilterSlotAs<FilterColumnFn>(slots[15 + type]);
    if (!column || !row || !slide)
        return PixStsBadMask;
    const int ch = code;
    uint8_t* buffer = ColumnBuffer(width, ch, 4, type);
    if (!buffer)
        return PixStsNoMemory;
    {
        RoundNearest mode(type == FilterType16s);
        const int n = ch * width, m = ch * (width + 4);
        // The source pointer starts two rows up and two pixels left, so the first column sum
        // covers rows -2..2.
        const uint8_t* s = RowOf(pSrc, srcStep, -2) - 2 * (ch << type);
        column(s, buffer, m, srcStep);
        // The slide runs only between outputs, height - 1 times, and the last row is written after
        // the loop. With height 3, the rows read are -2..4, and none lies beyond the last row's
        // window.
        for (int y = 0; y < height - 1; ++y, s = RowOf(s, srcStep, 1)) {
            row(buffer, RowOf(static_cast<uint8_t*>(pDst), dstStep, y), n);
            slide(s, buffer, m, srcStep);
        }
        row(buffer, RowOf(static_cast<uint8_t*>(pDst), dstStep, height - 1), n);
        PIX_VFN(FilterPassEnd)();
    }
    PixFree(buffer);
    return PixStsOk;
}

#if PIX_LEVEL <= 3
PixStatus PIX_VFN(Gauss3x3Driver)(const void* pSrc, int srcStep, void* pDst, int dstStep, int width, int height,
                                  int type, int code)
{
    if (!ValidCode(type, code, FilterType32f))
        return PixStsBadMask;
    // The Gauss 3x3 uses slots 66 + 2 * type and 73 + 4 * type + code, and it never changes the
    // rounding mode.
    return Run3x3(PIX_VFN(GaussFilterSlots), 66 + 2 * type, 73 + 4 * type + code, pSrc, srcStep, pDst, dstStep, width,
                  height, type, code == FilterCodeC4 ? 4 : code, false);
}

PixStatus PIX_VFN(Symmetric5x5Driver)(const void* pSrc, int srcStep, void* pDst, int dstStep, int width, int height,
                                      int kernel, int type, int code)
{
    if (!ValidCode(type, code, FilterType8s16s) || kernel < 0 || kernel > 1)
        return PixStsBadMask;
    const FilterSlot* slots = PIX_VFN(GaussFilterSlots);
    // Example: type 0, kernel 1, code 1 gives filter slot 5 and combine slot 41 + 2 = 43. AC4 adds
    // one to select the combine that keeps the fourth float.
    auto* filter = FilterSlotAs<FilterRowFiltersFn>(slots[8 * type + 4 * kernel + code]);
    auto* combine = FilterSlotAs<FilterCombineFn>(slots[41 + 4 * type + 2 * kernel + (code == FilterCodeAC4)]);
    if (!filter || !combine)
        return PixStsBadMask;
    const int ch = code == FilterCodeC4 ? 4 : code;
    // Only 16s and 32f take wider buffer entries; every other type uses 2-byte entries.
    const int e = (type == FilterType16s || type == FilterType32f) ? type : 0;
    const int64_t n = static_cast<int64_t>(ch) * width;
    // Example: n = 20 on 8u rounds up to 32 entries, so rowBytes = 64 and the 12-row buffer is 768
    // bytes.
    const int64_t rowBytes = ((n + 15) & ~int64_t{15}) * 2 * (e ? 2 : 1);
    // The size is checked in 64 bits before it is narrowed to int. Because 12 * rowBytes is at
    // least n, this check also bounds n for the cast to count.
    if (12 * rowBytes > INT_MAX)
        return PixStsNoMemory;
    uint8_t* buffer = PixMalloc8u(static_cast<int>(12 * rowBytes));
    if (!buffer)
        return PixStsNoMemory;
    {
        // Round-to-nearest applies only to the Gauss kernel with type values up to FilterType16s.
        RoundNearest mode(kernel == FilterKernelGauss && type <= FilterType16s);
        const uint8_t* top = RowOf(pSrc, srcStep, -2) - 2 * (ch << e);
        const int count = static_cast<int>(n);
        // WalkSymmetric receives the row filter and the combine as lambdas that carry count, so it
        // never needs the element count itself.
        WalkSymmetric(
            top, srcStep, static_cast<uint8_t*>(pDst), dstStep, height, buffer, rowBytes,
            [&](const uint8_t* s, void* f1, void* f2, void* f3) { filter(s, f1, f2, f3, count); },
            [&](const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* d) {
                combine(r0, r1, r2, r3, r4, d, count);
            });
        PIX_VFN(FilterPassEnd)();
    }
    PixFree(buffer);
    return PixStsOk;
}
#endif

PixStatus PIX_VFN(PixFilterBox8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                    int mask)
{
    const PixStatus st = CheckFixed(pSrc, srcStep, pDst, dstStep, size, mask);
    if (st != PixStsOk)
        return st;
    // CheckFixed has already vetted the mask, so any mask other than 3x3 here is taken as 5x5.
    auto* driver = mask == PixMask3x3 ? PIX_VFN(Box3x3Driver) : PIX_VFN(Box5x5Driver);
    return driver(pSrc, srcStep, pDst, dstStep, size.width, size.height, FilterType8u, FilterCodeC1);
}

PixStatus PIX_VFN(PixFilterGaussian8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                         int mask)
{
    const PixStatus st = CheckFixed(pSrc, srcStep, pDst, dstStep, size, mask);
    if (st != PixStsOk)
        return st;
#if PIX_LEVEL >= 4
    // From level 4 on, the Gaussian bypasses the slot tables, and once CheckFixed has passed the
    // result is always PixStsOk.
    PIX_VFN(GaussDirect8uC1)(pSrc, srcStep, pDst, dstStep, size.width, size.height, mask == PixMask3x3 ? 3 : 5);
    return PixStsOk;
#else
    // Below level 4, the 3x3 Gaussian uses the column/row driver, and the 5x5 uses the symmetric
    // row-filter/combine walk with the Gauss kernel.
    if (mask == PixMask3x3)
        return PIX_VFN(Gauss3x3Driver)(pSrc, srcStep, pDst, dstStep, size.width, size.height, FilterType8u,
                                       FilterCodeC1);
    return PIX_VFN(Symmetric5x5Driver)(pSrc, srcStep, pDst, dstStep, size.width, size.height, FilterKernelGauss,
                                       FilterType8u, FilterCodeC1);
#endif
}
