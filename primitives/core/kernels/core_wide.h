// The 256-bit kernels of the core family that variant 5 runs where
// PixWideKernels is set (mirror_wide.cpp, compiled with -mavx2). Each does
// the whole blocks at the start of a run and returns what it did; the caller
// continues with variant 5's own code for the rest.
#pragma once

#include <cstdint>

namespace pixwide {

// Target pixel j = source pixel w - 1 - j of a row of 16-bit pixels ending
// at se, for the whole blocks of 32 pixels; with nonTemporal the stores are
// streamed (the target is 16-byte aligned then; the caller fences).
int MirrorRow16Blocks(const uint8_t* se, uint8_t* d, int w, bool nonTemporal);

} // namespace pixwide
