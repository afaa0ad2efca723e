// Dispatch entries of the alpha family and the per-variant row-kernel sets.
#include "pix/pix_alpha.h"

#include "alpha_rows.h"

// The entries below reach these tables by the given name plus Table, such as
// PixAlphaComp8uC4Table.
PIX_DISPATCH_TABLE(PixAlphaComp8uC4, PixAlphaComp8uC4Fn);
PIX_DISPATCH_TABLE(PixAlphaScale8uC4, PixAlphaScale8uC4Fn);
PIX_DISPATCH_TABLE(PixAlphaPremul8uC4, PixAlphaPremul8uC4Fn);
PIX_DISPATCH_TABLE(PixAddConst8uC1, PixAddConst8uC1Fn);

PixStatus PixAlphaComp8uC4(const uint8_t* srcA, int stepA, const uint8_t* srcB, int stepB, uint8_t* dst,
                           int dstStep, PixSize size, PixCompositeOp op)
{
    // Passes every argument through unchanged and in order, after the table, and returns the
    // status of PixDispatch as it is; the other three entries work the same way.
    return PixDispatch(PixAlphaComp8uC4Table, srcA, stepA, srcB, stepB, dst, dstStep, size, op);
}

PixStatus PixAlphaScale8uC4(uint8_t* pSrcDst, int step, PixSize size, uint32_t alpha)
{
    return PixDispatch(PixAlphaScale8uC4Table, pSrcDst, step, size, alpha);
}

PixStatus PixAlphaPremul8uC4(uint8_t* pSrcDst, int step, PixSize size)
{
    return PixDispatch(PixAlphaPremul8uC4Table, pSrcDst, step, size);
}

PixStatus PixAddConst8uC1(uint8_t* pSrcDst, int step, PixSize size, uint32_t value, int scaleFactor)
{
    return PixDispatch(PixAddConst8uC1Table, pSrcDst, step, size, value, scaleFactor);
}

namespace {
// Yields one kernel name at level L followed by a comma, so (AlphaScaleRow8uC4, ..., 2) gives
// AlphaScaleRow8uC4_v2, ready for a brace list.
#define PIX_ALPHA_ROW_ENTRY(name, fn, L) name##_v##L,
#define PIX_ALPHA_SET(L) AlphaRowKernels{PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_ROW_ENTRY, L)}
// Index i holds the kernels of variant i, and AlphaRowKernelSet does not check the index. Each
// brace list fills AlphaRowKernels in member order, and the shared list keeps that order aligned.
const AlphaRowKernels kSets[PixVariantCount] = {PIX_ALPHA_SET(0), PIX_ALPHA_SET(1), PIX_ALPHA_SET(2),
                                                PIX_ALPHA_SET(3), PIX_ALPHA_SET(4), PIX_ALPHA_SET(5)};
#undef PIX_ALPHA_SET
#undef PIX_ALPHA_ROW_ENTRY
} // namespace

const AlphaRowKernels& AlphaRowKernelSet(int variant)
{
    return kSets[variant];
}
