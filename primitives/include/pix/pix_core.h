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
    int (*hasCpuid)();  // the ID flag toggles
    void (*cpuid)(int regs[4], int leaf, int subleaf);
    uint64_t (*xgetbv0)();  // XCR0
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

// ---- Linear zero and copy ----

PixStatus PixCopy8u(const uint8_t* src, uint8_t* dst, int len);

// ---- Image copy, set and set-channel ----

PixStatus PixCopy8uC4(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
PixStatus PixCopy8uC3(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
PixStatus PixCopy16uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
PixStatus PixCopy8uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
// Writes byte 0 of every 4-byte pixel counted from dst (dst + 3: the fourth channel).
PixStatus PixSetChannel8uC4(uint8_t value, uint8_t* dst, int step, PixSize size);

// ---- Image mirror ----

typedef int PixAxis;
enum : int {
    PixAxisHorizontal = 0,  // rows reversed (upside down)
    PixAxisVertical = 1,    // pixels of each row reversed
    PixAxisBoth = 2,
};

// Source and destination must not overlap.
PixStatus PixMirror16uC1(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
PixStatus PixMirror8uC3(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
PixStatus PixMirror8uC4(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
PixStatus PixMirrorInPlace16uC1(void* buf, int step, PixSize size, PixAxis axis);
PixStatus PixMirrorInPlace8uC3(void* buf, int step, PixSize size, PixAxis axis);
PixStatus PixMirrorInPlace8uC4(void* buf, int step, PixSize size, PixAxis axis);
