// The rate keeper's PCM arithmetic: a sample's length in milliseconds and in
// sample frames, and a frame count as a time.
#pragma once

#include "platform/dshow.h"

namespace paceward {

// 0 for a null sample or format, nAvgBytesPerSec 0 or an empty sample; else
// the length in milliseconds, truncated or rounded up.
DWORD GetAudioSampleMilliseconds(IMediaSample* sample, const WAVEFORMATEX* wfx, bool roundUp);
// 0 for a null sample or format or nBlockAlign 0; else the whole frames held.
DWORD GetAudioSampleFrames(IMediaSample* sample, const WAVEFORMATEX* wfx);
// 0 for a null format or nSamplesPerSec 0; else frames / rate in 100 ns,
// the remainder truncated or rounded up. Out-of-range products wrap.
REFERENCE_TIME AudioFramesToTime(LONGLONG frames, const WAVEFORMATEX* wfx, bool roundUp);

}  // namespace paceward
