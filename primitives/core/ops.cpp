// Dispatch entries and tables of the core operations.
#include "pix/pix_core.h"

// The table's name is the operation's name with Table appended, as the entry functions below use
// it (PixCopy8u reads PixCopy8uTable).
PIX_DISPATCH_TABLE(PixCopy8u, PixCopy8uFn);

// The four image copies share one function shape, PixCopyImageFn, so their tables differ only in
// the kernels they hold.
PIX_DISPATCH_TABLE(PixCopy8uC4, PixCopyImageFn);
PIX_DISPATCH_TABLE(PixCopy8uC3, PixCopyImageFn);
PIX_DISPATCH_TABLE(PixCopy16uC1, PixCopyImageFn);
PIX_DISPATCH_TABLE(PixCopy8uC1, PixCopyImageFn);
// Written out by hand: the third entry repeats the v1 kernel and the sixth repeats v4, so those
// positions run the same code as the entry before them.
const PixDispatchTable<PixSetImageFn> PixSetChannel8uC4Table = {
    PixSetChannel8uC4_v0, PixSetChannel8uC4_v1, PixSetChannel8uC4_v1,
    PixSetChannel8uC4_v3, PixSetChannel8uC4_v4, PixSetChannel8uC4_v4};
PIX_DISPATCH_TABLE(PixSet8uC1, PixSetImageFn);

PIX_DISPATCH_TABLE(PixMirror16uC1, PixMirrorFn);
PIX_DISPATCH_TABLE(PixMirror8uC3, PixMirrorFn);
PIX_DISPATCH_TABLE(PixMirror8uC4, PixMirrorFn);
// From the fourth entry on, the table holds only the v3 kernel, as does the 8uC3 table below.
const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace16uC1Table = {
    PixMirrorInPlace16uC1_v0, PixMirrorInPlace16uC1_v1, PixMirrorInPlace16uC1_v2,
    PixMirrorInPlace16uC1_v3, PixMirrorInPlace16uC1_v3, PixMirrorInPlace16uC1_v3};
const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace8uC3Table = {
    PixMirrorInPlace8uC3_v0, PixMirrorInPlace8uC3_v1, PixMirrorInPlace8uC3_v2,
    PixMirrorInPlace8uC3_v3, PixMirrorInPlace8uC3_v3, PixMirrorInPlace8uC3_v3};
// This in-place table comes from the macro, unlike the two written out above it.
PIX_DISPATCH_TABLE(PixMirrorInPlace8uC4, PixMirrorInPlaceFn);

// Each entry adds no checks of its own: it passes its arguments in order to PixDispatch and
// returns that status unchanged.
PixStatus PixCopy8u(const uint8_t* src, uint8_t* dst, int len)
{
    return PixDispatch(PixCopy8uTable, src, dst, len);
}

PixStatus PixCopy8uC4(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PixDispatch(PixCopy8uC4Table, src, srcStep, dst, dstStep, size);
}

PixStatus PixCopy8uC3(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PixDispatch(PixCopy8uC3Table, src, srcStep, dst, dstStep, size);
}

PixStatus PixCopy16uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PixDispatch(PixCopy16uC1Table, src, srcStep, dst, dstStep, size);
}

PixStatus PixCopy8uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PixDispatch(PixCopy8uC1Table, src, srcStep, dst, dstStep, size);
}

// The only set entry with a single buffer and step: it writes into dst, with value passed by
// value.
PixStatus PixSetChannel8uC4(uint8_t value, uint8_t* dst, int step, PixSize size)
{
    return PixDispatch(PixSetChannel8uC4Table, value, dst, step, size);
}

// The mirror axis goes last and reaches the chosen kernel unchanged.
PixStatus PixMirror16uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PixDispatch(PixMirror16uC1Table, src, srcStep, dst, dstStep, size, axis);
}

PixStatus PixMirror8uC3(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PixDispatch(PixMirror8uC3Table, src, srcStep, dst, dstStep, size, axis);
}

PixStatus PixMirror8uC4(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PixDispatch(PixMirror8uC4Table, src, srcStep, dst, dstStep, size, axis);
}

// One buffer and one step serve as both source and destination.
PixStatus PixMirrorInPlace16uC1(void* buf, int step, PixSize size, PixAxis axis)
{
    return PixDispatch(PixMirrorInPlace16uC1Table, buf, step, size, axis);
}

PixStatus PixMirrorInPlace8uC3(void* buf, int step, PixSize size, PixAxis axis)
{
    return PixDispatch(PixMirrorInPlace8uC3Table, buf, step, size, axis);
}

PixStatus PixMirrorInPlace8uC4(void* buf, int step, PixSize size, PixAxis axis)
{
    return PixDispatch(PixMirrorInPlace8uC4Table, buf, step, size, axis);
}
