// The 256-bit kernels of the core family that variant 5 runs where
// PixWideKernels is set (mirror_wide.cpp, compiled with -mavx2). Each does
// the whole blocks at the start of a run and returns what it did; the caller
// continues with variant 5's own code for the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixwide {

// Target pixel j = source pixel w - 1 - j of a row of 16-bit pixels ending
// at se, for the whole blocks of 32 pixels; with nonTemporal the stores are
// streamed (the target is 16-byte aligned then; the caller fences).
int MirrorRow16Blocks(const uint8_t* se, uint8_t* d, int w, bool nonTemporal);

// The start of the row copy of n bytes: with ordinary stores a head up to
// d's next 32-byte boundary, then whole 128-byte blocks; with nonTemporal an
// ordinary head up to d's next 16-byte boundary (as the row copy does), then
// streamed stores up to the last whole 64 bytes, not fenced (the caller
// fences once after its last row). Returns the bytes copied (0 for rows
// below 256 bytes); the caller's row copy does the rest.
size_t CopyRowBlocks(const uint8_t* s, uint8_t* d, size_t n, bool nonTemporal);

// Target pixel count - 1 - j, counted back from dEnd, = source pixel j for
// the whole blocks of 32 four-byte pixels; with nonTemporal the stores are
// streamed when dEnd is 16-byte aligned (nothing is done otherwise; the
// caller fences).
int ReverseRow32Blocks(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal);

// In place: pixel j of a exchanged with pixel count - 1 - j counted back
// from bEnd (the two runs do not overlap), for the whole blocks of 8
// four-byte or 16 two-byte pixels; ordinary stores. Return the pixels done.
int SwapReverse32Blocks(uint8_t* a, uint8_t* bEnd, int count);
int SwapReverse16Blocks(uint8_t* a, uint8_t* bEnd, int count);

}  // namespace pixwide
