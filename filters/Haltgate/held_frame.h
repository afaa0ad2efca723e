// The pause filter's own copy of the frame it repeats: a media sample over
// memory of its own. It is never delivered itself; every delivery is a copy
// in a buffer of the output pin's allocator.
#pragma once

#include "framework/heap_buffer.h"
#include "framework/media_sample.h"

namespace haltgate {

class CHeldFrame final : public CMediaSample {
public:
    // A new sample of `size` bytes (empty, no times) with one reference.
    static HRESULT Create(LONG size, IMediaSample** out);

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return QuerySampleInterface(riid, ppv); }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override
    {
        const ULONG n = --m_cRef;
        if (n == 0)
            delete this;
        return n;
    }

private:
    CHeldFrame() = default;
    ~CHeldFrame() override = default;

    CVirtualBuffer m_memory;
};

// The times a delivered input carried, kept with the held input so that its
// copy repeats from them.
struct HeldTimes {
    bool known = false;
    HRESULT time = VFW_E_SAMPLE_TIME_NOT_SET;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT media = VFW_E_MEDIA_TIME_NOT_SET;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
};

// A held frame of the filter's own from `source`: its data (a packet's
// linked frame put inline), properties and, when known, the given times.
HRESULT CopyHeldFrame(IMediaSample* source, const HeldTimes& times, IMediaSample** out);

}  // namespace haltgate
