// Dispatch entries and tables of the core operations.
#include "pix/pix_core.h"

const PixDispatchTable<PixCopy8uFn> PixCopy8uTable = {
    PixCopy8u_v0, PixCopy8u_v1, PixCopy8u_v2, PixCopy8u_v3, PixCopy8u_v4, PixCopy8u_v5};

const PixDispatchTable<PixCopyImageFn> PixCopy8uC4Table = {
    PixCopy8uC4_v0, PixCopy8uC4_v1, PixCopy8uC4_v2, PixCopy8uC4_v3, PixCopy8uC4_v4, PixCopy8uC4_v5};
const PixDispatchTable<PixCopyImageFn> PixCopy8uC3Table = {
    PixCopy8uC3_v0, PixCopy8uC3_v1, PixCopy8uC3_v2, PixCopy8uC3_v3, PixCopy8uC3_v4, PixCopy8uC3_v5};
const PixDispatchTable<PixCopyImageFn> PixCopy16uC1Table = {
    PixCopy16uC1_v0, PixCopy16uC1_v1, PixCopy16uC1_v2, PixCopy16uC1_v3, PixCopy16uC1_v4, PixCopy16uC1_v5};
const PixDispatchTable<PixCopyImageFn> PixCopy8uC1Table = {
    PixCopy8uC1_v0, PixCopy8uC1_v1, PixCopy8uC1_v2, PixCopy8uC1_v3, PixCopy8uC1_v4, PixCopy8uC1_v5};
const PixDispatchTable<PixSetImageFn> PixSetChannel8uC4Table = {
    PixSetChannel8uC4_v0, PixSetChannel8uC4_v1, PixSetChannel8uC4_v1,
    PixSetChannel8uC4_v3, PixSetChannel8uC4_v4, PixSetChannel8uC4_v4};
const PixDispatchTable<PixSetImageFn> PixSet8uC1Table = {
    PixSet8uC1_v0, PixSet8uC1_v1, PixSet8uC1_v2, PixSet8uC1_v3, PixSet8uC1_v4, PixSet8uC1_v5};

const PixDispatchTable<PixMirrorFn> PixMirror16uC1Table = {
    PixMirror16uC1_v0, PixMirror16uC1_v1, PixMirror16uC1_v2, PixMirror16uC1_v3, PixMirror16uC1_v4, PixMirror16uC1_v5};
const PixDispatchTable<PixMirrorFn> PixMirror8uC3Table = {
    PixMirror8uC3_v0, PixMirror8uC3_v1, PixMirror8uC3_v2, PixMirror8uC3_v3, PixMirror8uC3_v4, PixMirror8uC3_v5};
const PixDispatchTable<PixMirrorFn> PixMirror8uC4Table = {
    PixMirror8uC4_v0, PixMirror8uC4_v1, PixMirror8uC4_v2, PixMirror8uC4_v3, PixMirror8uC4_v4, PixMirror8uC4_v5};
const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace16uC1Table = {
    PixMirrorInPlace16uC1_v0, PixMirrorInPlace16uC1_v1, PixMirrorInPlace16uC1_v2,
    PixMirrorInPlace16uC1_v3, PixMirrorInPlace16uC1_v3, PixMirrorInPlace16uC1_v3};
const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace8uC3Table = {
    PixMirrorInPlace8uC3_v0, PixMirrorInPlace8uC3_v1, PixMirrorInPlace8uC3_v2,
    PixMirrorInPlace8uC3_v3, PixMirrorInPlace8uC3_v3, PixMirrorInPlace8uC3_v3};
const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace8uC4Table = {
    PixMirrorInPlace8uC4_v0, PixMirrorInPlace8uC4_v1, PixMirrorInPlace8uC4_v2,
    PixMirrorInPlace8uC4_v3, PixMirrorInPlace8uC4_v4, PixMirrorInPlace8uC4_v5};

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

PixStatus PixSetChannel8uC4(uint8_t value, uint8_t* dst, int step, PixSize size)
{
    return PixDispatch(PixSetChannel8uC4Table, value, dst, step, size);
}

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
