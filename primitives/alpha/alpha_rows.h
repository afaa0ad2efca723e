// Row kernels of the alpha family, one copy per variant (Name_v0 .. Name_v5;
// _v0 is the generic reference the SIMD copies match byte for byte). They
// check nothing: callers pass valid rows.
#pragma once

#include <cstdint>

// Per-pixel-alpha compositing of 4-byte pixels (byte 3 alpha).
using AlphaCompRow8uC4Fn = void(const uint8_t* srcA, const uint8_t* srcB, uint8_t* dst, int width, int premultiplied);
// Every byte times a constant alpha.
using AlphaScaleRow8uC4Fn = void(const uint8_t* src, uint8_t* dst, uint8_t alpha, int count);
// Colour bytes times the pixel's own alpha; alpha kept.
using PremultiplyRow8uAC4Fn = void(const uint8_t* src, uint8_t* dst, int width);
// Colour bytes times a constant alpha; alpha byte set to it.
using PremultiplyConstRow8uC4Fn = void(const uint8_t* src, uint8_t* dst, uint8_t alpha, int width);
// Constant-alpha compositing: of RGBA rows (destination alpha kept) or of
// single planes.
using AlphaCompConstRowFn = void(const uint8_t* srcA, uint8_t alphaA, const uint8_t* srcB, uint8_t alphaB,
                                 uint8_t* dst, int count, int premultiplied);
using PremultiplyPlaneRow8uC1Fn = void(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int count);
using ResultAlphaRow8uC1Fn = void(const uint8_t* alphaA, const uint8_t* alphaB, uint8_t* dst, int count);
using AlphaCompPlaneRow8uC1Fn = void(const uint8_t* srcA, const uint8_t* alphaA, const uint8_t* srcB,
                                     const uint8_t* alphaB, uint8_t* dst, int count, int premultiplied);
// Add-constant rows, in place.
using AddConstRow8uC1Fn = void(uint8_t value, uint8_t* row, int length);
using AddConstShiftRow8uC1Fn = void(uint8_t value, uint8_t* row, int length, int shift);
using NonzeroToMaxRow8uC1Fn = void(uint8_t* row, int length);

// Each line gives a kernel's base name, its function type and the level L, which is passed through
// unchanged so that one list serves every variant. The struct members, the declarations below and
// the brace lists that fill kSets all expand this list. Its order is therefore the member order. A
// line added here needs definitions of Name_v0 to Name_v5, because every set takes each kernel's
// address. Several kernels share a type: the six per-pixel operators use AlphaCompRow8uC4Fn, and
// the constant-alpha type serves both the AC4 and the C1 rows.
#define PIX_ALPHA_ROWS_OF_LEVEL(X, L)                                                                        \
    X(PremultiplyRow8uAC4, PremultiplyRow8uAC4Fn, L)                                                         \
    X(PremultiplyConstRow8uC4, PremultiplyConstRow8uC4Fn, L)                                                 \
    X(AlphaScaleRow8uC4, AlphaScaleRow8uC4Fn, L)                                                             \
    X(AlphaCompRowOver8uC4, AlphaCompRow8uC4Fn, L)                                                           \
    X(AlphaCompRowIn8uC4, AlphaCompRow8uC4Fn, L)                                                             \
    X(AlphaCompRowOut8uC4, AlphaCompRow8uC4Fn, L)                                                            \
    X(AlphaCompRowAtop8uC4, AlphaCompRow8uC4Fn, L)                                                           \
    X(AlphaCompRowXor8uC4, AlphaCompRow8uC4Fn, L)                                                            \
    X(AlphaCompRowPlus8uC4, AlphaCompRow8uC4Fn, L)                                                           \
    X(AlphaCompConstRowOver8uAC4, AlphaCompConstRowFn, L)                                                    \
    X(AlphaCompConstRowIn8uAC4, AlphaCompConstRowFn, L)                                                      \
    X(AlphaCompConstRowOut8uAC4, AlphaCompConstRowFn, L)                                                     \
    X(AlphaCompConstRowAtop8uAC4, AlphaCompConstRowFn, L)                                                    \
    X(AlphaCompConstRowXor8uAC4, AlphaCompConstRowFn, L)                                                     \
    X(AlphaCompConstRowPlus8uAC4, AlphaCompConstRowFn, L)                                                    \
    X(AlphaCompConstRowOver8uC1, AlphaCompConstRowFn, L)                                                     \
    X(AlphaCompConstRowIn8uC1, AlphaCompConstRowFn, L)                                                       \
    X(AlphaCompConstRowOut8uC1, AlphaCompConstRowFn, L)                                                      \
    X(AlphaCompConstRowAtop8uC1, AlphaCompConstRowFn, L)                                                     \
    X(AlphaCompConstRowXor8uC1, AlphaCompConstRowFn, L)                                                      \
    X(AlphaCompConstRowPlus8uC1, AlphaCompConstRowFn, L)                                                     \
    X(PremultiplyPlaneRow8uC1, PremultiplyPlaneRow8uC1Fn, L)                                                 \
    X(ResultAlphaRowOver8uC1, ResultAlphaRow8uC1Fn, L)                                                       \
    X(ResultAlphaRowIn8uC1, ResultAlphaRow8uC1Fn, L)                                                         \
    X(ResultAlphaRowOut8uC1, ResultAlphaRow8uC1Fn, L)                                                        \
    X(ResultAlphaRowAtop8uC1, ResultAlphaRow8uC1Fn, L)                                                       \
    X(ResultAlphaRowXor8uC1, ResultAlphaRow8uC1Fn, L)                                                        \
    X(ResultAlphaRowPlus8uC1, ResultAlphaRow8uC1Fn, L)                                                       \
    X(AlphaCompRowOver8uC1, AlphaCompPlaneRow8uC1Fn, L)                                                      \
    X(AlphaCompRowIn8uC1, AlphaCompPlaneRow8uC1Fn, L)                                                        \
    X(AlphaCompRowOut8uC1, AlphaCompPlaneRow8uC1Fn, L)                                                       \
    X(AlphaCompRowAtop8uC1, AlphaCompPlaneRow8uC1Fn, L)                                                      \
    X(AlphaCompRowXor8uC1, AlphaCompPlaneRow8uC1Fn, L)                                                       \
    X(AlphaCompRowPlus8uC1, AlphaCompPlaneRow8uC1Fn, L)                                                      \
    X(AddConstRow8uC1, AddConstRow8uC1Fn, L)                                                                 \
    X(AddConstHalfRow8uC1, AddConstRow8uC1Fn, L)                                                             \
    X(AddConstShrRow8uC1, AddConstShiftRow8uC1Fn, L)                                                         \
    X(AddConstShlRow8uC1, AddConstShiftRow8uC1Fn, L)                                                         \
    X(NonzeroToMaxRow8uC1, NonzeroToMaxRow8uC1Fn, L)

// Declares a function through its type alias. For instance, AlphaScaleRow8uC4Fn
// AlphaScaleRow8uC4_v3; declares void AlphaScaleRow8uC4_v3(const uint8_t*, uint8_t*, uint8_t,
// int). A function type can declare a function but cannot define one, so each body stands
// elsewhere with exactly the signature of its alias.
#define PIX_ALPHA_DECLARE_ROW(name, fn, L) fn name##_v##L;
// Six expansions, one per level, declare 39 kernels each, 234 in all. Every one must exist at link
// time, because the per-variant sets take the address of each kernel at each level. The level is
// only pasted into the name, so _v0 to _v5 of one kernel share a single signature.
PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_DECLARE_ROW, 0)
PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_DECLARE_ROW, 1)
PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_DECLARE_ROW, 2)
PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_DECLARE_ROW, 3)
PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_DECLARE_ROW, 4)
PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_DECLARE_ROW, 5)
#undef PIX_ALPHA_DECLARE_ROW

// The row-kernel set of one variant. The first 34 members stand in the
// order of the set (premultiply, alpha scale, per-pixel-alpha compositing,
// constant-alpha RGBA compositing, then the single-plane kernels); the
// add-constant rows follow.
struct AlphaRowKernels {
// Adds a pointer-to-function member named by the base name without a level suffix, for instance
// AlphaScaleRow8uC4Fn* AlphaScaleRow8uC4;. Callers then write set.AlphaScaleRow8uC4(...) whichever
// variant the set came from.
#define PIX_ALPHA_ROW_MEMBER(name, fn, L) fn* name;
    // The member macro ignores L, so any level gives the same 39 members; level 0 only fills the
    // argument. Aggregate initialization from a level's name list depends on this member order
    // matching the list exactly, with one pointer per line.
    PIX_ALPHA_ROWS_OF_LEVEL(PIX_ALPHA_ROW_MEMBER, 0)
#undef PIX_ALPHA_ROW_MEMBER
};

// The set of variant 0 .. 5.
const AlphaRowKernels& AlphaRowKernelSet(int variant);
