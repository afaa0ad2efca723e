// Shared types of the pixel library: status codes, sizes, planar operands and
// the variant dispatch.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

typedef int PixStatus;

enum : int {
    PixStsOk = 0,
    PixStsCoeffRange = -4,
    PixStsBadSize = -6,
    PixStsNullPtr = -8,
    PixStsNoMemory = -9,
    PixStsBadStep = -14,
    PixStsBadAxis = -21,
    PixStsBadInterpolation = -22,
    PixStsBadFactor = -23,
    PixStsBadMask = -33,
    PixStsBadCompositeOp = -50,
    PixStsZeroDivisor = -51,
    PixStsTooSmall = -201,
    PixStsUnknownCpu = 21,
    PixStsRoiOutside = 29,
    PixStsOddSize = 35,
    PixStsNoCpuInfo = 36,
    PixStsNoCacheInfo = 37,
};

enum PixCpuVariant : int {
    PixCpuGeneric = 0,
    PixCpuSse2 = 1,
    PixCpuSse3 = 2,
    PixCpuSsse3 = 3,
    PixCpuSse41 = 4,
    PixCpuAvx = 5,
};

inline constexpr int PixVariantCount = 6;

struct PixSize {
    int width;
    int height;
};

struct PixRect {
    int x;
    int y;
    int width;
    int height;
};

// A planar operand: the array of its three plane pointers (Y, U, V; Y, V, U
// where the operation's name says YV12), passed beside an array of the three
// row steps in bytes in the same order. PixPlanes<const uint8_t> is a source,
// PixPlanes<uint8_t> a destination.
template <class T>
using PixPlanes = T* const[3];

// The process-wide (per shared object) variant index: 0 at load, written only
// by PixSetCpuVariant, read by every dispatch entry without a lock.
extern std::atomic<int> PixDispatchIndex;

// Nonzero while variant 5 is selected on a processor that has AVX2 with its
// register state saved by the operating system: the variant-5 entries of the
// paths that have 256-bit kernels run them (they write the bytes variant 5
// defines). Decided once, by PixSetCpuVariant; read by those entries.
extern std::atomic<int> PixWideKernels;
// 1 when the running processor has AVX2 and its operating system saves the
// 256-bit register state (asked of the processor once).
int PixCpuHasAvx2();
// Test and benchmark switch, as libyuv's MaskCpuFlags: 0 keeps variant 5 on
// its 128-bit code where the processor has AVX2, 1 (the default) lets it run
// the 256-bit kernels. Takes effect at once and for every later selection.
void PixAllowWideKernels(int allow);

// Six entry points of one operation; slot k runs for PixDispatchIndex == k.
template <class Fn>
using PixDispatchTable = std::array<Fn*, PixVariantCount>;

template <class Fn, class... Args>
inline PixStatus PixDispatch(const PixDispatchTable<Fn>& table, Args&&... args)
{
    return table[PixDispatchIndex.load(std::memory_order_relaxed)](static_cast<Args&&>(args)...);
}

// A processor class: the result of PixGetCpuCode, the argument of
// PixSetCpuVariant.
typedef int PixCpuCode;

// The processor codes callers name: one per instruction-set class.
enum : PixCpuCode {
    PixCpuCodeGeneric = 0,  // selects the generic variant
    PixCpuCodeSse = 64,
    PixCpuCodeSse2 = 65,
    PixCpuCodeSse3 = 66,
    PixCpuCodeSsse3 = 67,
    PixCpuCodeSse41 = 68,
    PixCpuCodeSse42 = 69,
    PixCpuCodeAvx = 70,
};

// The processor code that selects each variant (tests and benchmarks force
// a variant with PixSetCpuVariant(PixVariantCpuCode[v])).
inline constexpr PixCpuCode PixVariantCpuCode[PixVariantCount] = {
    PixCpuCodeGeneric, PixCpuCodeSse2, PixCpuCodeSse3, PixCpuCodeSsse3, PixCpuCodeSse41, PixCpuCodeAvx,
};

// Maps a processor code onto a variant and stores it in PixDispatchIndex;
// PixStsUnknownCpu (index unchanged) for a code it does not know.
PixStatus PixSetCpuVariant(PixCpuCode code);
// The processor code of the running processor.
PixCpuCode PixGetCpuCode();
