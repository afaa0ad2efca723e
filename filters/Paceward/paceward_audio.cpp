// PCM arithmetic of the rate keeper.
#include "paceward_audio.h"

#include <cstdint>

namespace paceward {

namespace {
DWORD ActualLength(IMediaSample* sample)
{
    const LONG n = sample->GetActualDataLength();
    return n > 0 ? static_cast<DWORD>(n) : 0;
}
}  // namespace

DWORD GetAudioSampleMilliseconds(IMediaSample* sample, const WAVEFORMATEX* wfx, bool roundUp)
{
    if (!sample || !wfx || wfx->nAvgBytesPerSec == 0)
        return 0;
    const uint64_t length = ActualLength(sample);
    if (length == 0)
        return 0;
    uint64_t n = length * 1000;
    if (roundUp)
        n += wfx->nAvgBytesPerSec - 1;
    return static_cast<DWORD>(n / wfx->nAvgBytesPerSec);
}

DWORD GetAudioSampleFrames(IMediaSample* sample, const WAVEFORMATEX* wfx)
{
    if (!sample || !wfx || wfx->nBlockAlign == 0)
        return 0;
    return ActualLength(sample) / wfx->nBlockAlign;
}

REFERENCE_TIME AudioFramesToTime(LONGLONG frames, const WAVEFORMATEX* wfx, bool roundUp)
{
    if (!wfx || wfx->nSamplesPerSec == 0)
        return 0;
    const LONGLONG rate = wfx->nSamplesPerSec;
    const LONGLONG q = frames / rate;
    const LONGLONG r = frames % rate;
    LONGLONG part = r * 10000000;
    if (roundUp)
        part += rate - 1;
    part /= rate;
    // q * 10^7 + part in two's complement: frames near the ends of the range
    // give a wrapped time, never an undefined one.
    return static_cast<LONGLONG>(static_cast<uint64_t>(q) * 10000000u + static_cast<uint64_t>(part));
}

}  // namespace paceward
