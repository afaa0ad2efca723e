// Processor setup: detects the processor once and selects the matching
// variant of every dispatched pixel operation.
#pragma once

// PixGetCpuCode when non-zero, else the CPUID leaf-1 ladder (69 SSE4.2, 68
// SSE4.1, 67 SSSE3, 66 SSE3, 65 SSE2, 64 SSE, 0).
int DetectCpuLevel();
// Sets the variant once per process (every time with force); false when the
// processor code is refused, and the next call tries again.
bool SetPixelDispatchOnce(bool force);
// DetectCpuLevel, then SetPixelDispatchOnce(true); returns the detected level.
int InitPixelDispatch();
