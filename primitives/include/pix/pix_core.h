// Pixel library core: processor detection, cache size, aligned allocation,
// linear zero and copy, image copy / set / set-channel and mirror.
#pragma once

#include <cstdint>

#include "pix/pix_types.h"

// ---- Processor identification ----

// What PixReadCpuInfo reads from CPUID; flags are 0 or 1.
struct PixCpuInfo {
    int family;
    int model;
    int sse;
    int sse2;
    int multiThread;
    int sse3;
    int is64Bit;
    int ssse3;
    int coreCount;
    int sse41;
    int sse42;
    int extFamily;
    int extModel;
    int movbe;
    int avx;
};

int PixHasCpuid();
int PixGetMaxCpuidLeaf();
int PixIsGenuineIntel();
void PixReadCpuInfo(PixCpuInfo* info);
// Runs CPUID(leaf, subleaf) and stores EAX, EBX, ECX, EDX in regs[0..3].
void PixCpuid(int regs[4], int leaf, int subleaf);

int PixHasTsc();
int PixHasMmx();
int PixHasSse();
int PixHasSse2();
int PixHasHtt();
int PixHasSse3();
int PixHasSsse3();
int PixHasSse41();
int PixHasSse42();
int PixHasMovbe();
int PixHasAvx();
int PixHas64Bit();
int PixGetCoreCount();
uint64_t PixReadTsc();

// Where the helpers above get their answers: the processor itself, or a
// stand-in (tests describe processors with it). PixSetCpuidSource(nullptr)
// returns to the processor. The stand-in must outlive its use.
struct PixCpuidSource {
    int (*hasCpuid)();                               // the ID flag toggles
    void (*cpuid)(int regs[4], int leaf, int subleaf);
    uint64_t (*xgetbv0)();                           // XCR0
};
void PixSetCpuidSource(const PixCpuidSource* source);

// ---- Cache size ----

struct PixCacheDescriptor {
    uint32_t descriptor;
    uint32_t size;
};
// CPUID leaf-2 descriptors of second- and third-level caches, largest first,
// ended by a row with descriptor 0.
extern const PixCacheDescriptor PixCacheDescriptorTable[56];
// The memory kernels' short form: (descriptor, size code) byte pairs, size
// (code >> 4) << ((code & 15) + 18); ended by descriptor 0.
extern const uint8_t PixCacheCodeTable[44][2];

// Size of the largest data or unified cache; computed once per process.
PixStatus PixGetCacheSize(int* size);
// First row of `table` whose descriptor CPUID leaf 2 reports, or -1.
int PixLookupCacheDescriptor(const PixCacheDescriptor* table);
// The kernels' estimate from PixCacheCodeTable (GenuineIntel only), or -1.
int PixLeaf2CacheSize();
// Forgets the result of PixGetCacheSize so that the next call computes again
// (for tests that change the CPUID source).
void PixResetCacheSizeQuery();

// ---- Aligned allocation (32-byte aligned blocks) ----

void* PixAlignedMalloc(int bytes);
void PixAlignedFree(void* block);
uint8_t* PixMalloc8u(int count);
uint16_t* PixMalloc16u(int count);
int32_t* PixMalloc32s(int count);
void PixFree(void* block);
// Test hook: the n-th aligned allocation from this call on (n >= 1) fails;
// 0 turns the hook off. The hook turns itself off once it has fired.
void PixFailNthAllocation(int n);

// ---- Linear zero and copy ----

typedef PixStatus PixZero8uFn(uint8_t* dst, int len);
typedef PixStatus PixCopy8uFn(const uint8_t* src, uint8_t* dst, int len);
typedef PixStatus PixCopy32fFn(const float* src, float* dst, int len);

PixStatus PixCopy8u(const uint8_t* src, uint8_t* dst, int len);
extern const PixDispatchTable<PixCopy8uFn> PixCopy8uTable;

PixZero8uFn PixZero8u_v0, PixZero8u_v1, PixZero8u_v2, PixZero8u_v3, PixZero8u_v4, PixZero8u_v5;
PixCopy8uFn PixCopy8u_v0, PixCopy8u_v1, PixCopy8u_v2, PixCopy8u_v3, PixCopy8u_v4, PixCopy8u_v5;
// No variant 5 of its own: variant-5 code calls PixCopy32f_v4.
PixCopy32fFn PixCopy32f_v0, PixCopy32f_v1, PixCopy32f_v2, PixCopy32f_v3, PixCopy32f_v4;

// ---- Image copy, set and set-channel ----

typedef PixStatus PixCopyImageFn(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
typedef PixStatus PixSetImageFn(uint8_t value, uint8_t* dst, int step, PixSize size);

PixStatus PixCopy8uC4(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
PixStatus PixCopy8uC3(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
PixStatus PixCopy16uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
PixStatus PixCopy8uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
// Writes byte 0 of every 4-byte pixel counted from dst (dst + 3: the fourth channel).
PixStatus PixSetChannel8uC4(uint8_t value, uint8_t* dst, int step, PixSize size);
// PixSet8uC1 has no dispatch entry: callers call the variant of their level.

extern const PixDispatchTable<PixCopyImageFn> PixCopy8uC4Table;
extern const PixDispatchTable<PixCopyImageFn> PixCopy8uC3Table;
extern const PixDispatchTable<PixCopyImageFn> PixCopy16uC1Table;
extern const PixDispatchTable<PixCopyImageFn> PixCopy8uC1Table;
extern const PixDispatchTable<PixSetImageFn> PixSetChannel8uC4Table;
extern const PixDispatchTable<PixSetImageFn> PixSet8uC1Table;

PixCopyImageFn PixCopy8uC4_v0, PixCopy8uC4_v1, PixCopy8uC4_v2, PixCopy8uC4_v3, PixCopy8uC4_v4, PixCopy8uC4_v5;
PixCopyImageFn PixCopy8uC3_v0, PixCopy8uC3_v1, PixCopy8uC3_v2, PixCopy8uC3_v3, PixCopy8uC3_v4, PixCopy8uC3_v5;
PixCopyImageFn PixCopy16uC1_v0, PixCopy16uC1_v1, PixCopy16uC1_v2, PixCopy16uC1_v3, PixCopy16uC1_v4,
    PixCopy16uC1_v5;
PixCopyImageFn PixCopy8uC1_v0, PixCopy8uC1_v1, PixCopy8uC1_v2, PixCopy8uC1_v3, PixCopy8uC1_v4, PixCopy8uC1_v5;
// Variants 0, 1, 3 and 4 (slot 2 runs variant 1, slot 5 variant 4).
PixSetImageFn PixSetChannel8uC4_v0, PixSetChannel8uC4_v1, PixSetChannel8uC4_v3, PixSetChannel8uC4_v4;
PixSetImageFn PixSet8uC1_v0, PixSet8uC1_v1, PixSet8uC1_v2, PixSet8uC1_v3, PixSet8uC1_v4, PixSet8uC1_v5;

// ---- Image mirror ----

typedef int PixAxis;
enum : int {
    PixAxisHorizontal = 0, // rows reversed (upside down)
    PixAxisVertical = 1,   // pixels of each row reversed
    PixAxisBoth = 2,
};

typedef PixStatus PixMirrorFn(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
typedef PixStatus PixMirrorInPlaceFn(void* buf, int step, PixSize size, PixAxis axis);

// Source and destination must not overlap.
PixStatus PixMirror16uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
PixStatus PixMirror8uC3(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
PixStatus PixMirror8uC4(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
PixStatus PixMirrorInPlace16uC1(void* buf, int step, PixSize size, PixAxis axis);
PixStatus PixMirrorInPlace8uC3(void* buf, int step, PixSize size, PixAxis axis);
PixStatus PixMirrorInPlace8uC4(void* buf, int step, PixSize size, PixAxis axis);

extern const PixDispatchTable<PixMirrorFn> PixMirror16uC1Table;
extern const PixDispatchTable<PixMirrorFn> PixMirror8uC3Table;
extern const PixDispatchTable<PixMirrorFn> PixMirror8uC4Table;
extern const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace16uC1Table;
extern const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace8uC3Table;
extern const PixDispatchTable<PixMirrorInPlaceFn> PixMirrorInPlace8uC4Table;

PixMirrorFn PixMirror16uC1_v0, PixMirror16uC1_v1, PixMirror16uC1_v2, PixMirror16uC1_v3, PixMirror16uC1_v4,
    PixMirror16uC1_v5;
PixMirrorFn PixMirror8uC3_v0, PixMirror8uC3_v1, PixMirror8uC3_v2, PixMirror8uC3_v3, PixMirror8uC3_v4,
    PixMirror8uC3_v5;
PixMirrorFn PixMirror8uC4_v0, PixMirror8uC4_v1, PixMirror8uC4_v2, PixMirror8uC4_v3, PixMirror8uC4_v4,
    PixMirror8uC4_v5;
// Variants 0 to 3 (slots 4 and 5 run variant 3).
PixMirrorInPlaceFn PixMirrorInPlace16uC1_v0, PixMirrorInPlace16uC1_v1, PixMirrorInPlace16uC1_v2,
    PixMirrorInPlace16uC1_v3;
PixMirrorInPlaceFn PixMirrorInPlace8uC3_v0, PixMirrorInPlace8uC3_v1, PixMirrorInPlace8uC3_v2,
    PixMirrorInPlace8uC3_v3;
PixMirrorInPlaceFn PixMirrorInPlace8uC4_v0, PixMirrorInPlace8uC4_v1, PixMirrorInPlace8uC4_v2,
    PixMirrorInPlace8uC4_v3, PixMirrorInPlace8uC4_v4, PixMirrorInPlace8uC4_v5;
