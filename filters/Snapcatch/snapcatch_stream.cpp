// The grabber's Receive: event, data callback, overlays, delivery.
#include <cmath>
#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "framework/sample_props.h"
#include "snapcatch.h"

namespace snapcatch {

namespace {

// +1 field 1 first, -1 field 2 first, 0 progressive.
int InterlaceMode(const AM_MEDIA_TYPE* mt)
{
    // A media type without a VIDEOINFOHEADER2, or one whose flags lack AMINTERLACE_IsInterlaced,
    // counts as progressive whatever its other flags say.
    const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(mt);
    if (!v2 || !(v2->dwInterlaceFlags & AMINTERLACE_IsInterlaced))
        return 0;
    return (v2->dwInterlaceFlags & AMINTERLACE_Field1First) ? 1 : -1;
}

}  // namespace

// Each sample takes one fixed path: snapshot the callbacks, read its properties, record the last
// frame and media time, fire the event and wait, call the sample callback, get the sample to
// deliver, draw the overlays into it, hold a reference to it, deliver it.
HRESULT CCoSnapcatch::Receive(int, IMediaSample* sample)
{
    CCoSnapcatchIn* in = InputPin();
    CCoSnapcatchOut* out = OutputPin();
    const AM_MEDIA_TYPE* inType = &in->MediaType().m_mt;
    const bool video = IsVideoMediaType(inType);
    const int interlace = InterlaceMode(inType);
    // Only video has a frame duration here; other types pass 0 to the overlays.
    const REFERENCE_TIME duration = video ? GetAvgTimePerFrame(inType) : 0;

    ComPtr<IGrabberSampleCallback> sampleCallback;
    ComPtr<IGrabberOverlayCallback> overlayCallback;
    {
        // The callbacks are copied under the lock, so the calls below run on these copies without
        // holding it.
        std::lock_guard<std::mutex> lock(m_callbackLock);
        sampleCallback = m_pSampleCallback;
        overlayCallback = m_pOverlayCallback;
    }

    LONGLONG mediaStart, mediaStop;
    REFERENCE_TIME start, stop;
    WORD present;
    LONG length;
    {
        CSampleProps props;
        props.Reset();
        props.Read(sample, SPF_ALL);
        start = props.tStart, stop = props.tStop;
        mediaStart = props.tMediaStart, mediaStop = props.tMediaStop;
        present = props.present;
        length = props.lActual;
    }
    const REFERENCE_TIME segmentStart = m_segmentStart.load();
    const double segmentRate = m_segmentRate.load();
    {
        std::lock_guard<std::mutex> lock(m_timeLock);
        // The frame time is mapped into the segment as start × rate + segmentStart, truncated:
        // start 400000, rate 2.0 and segmentStart 10000000 give 10800000.
        m_lastFrameTime = static_cast<REFERENCE_TIME>(
            std::trunc(static_cast<double>(start) * segmentRate + static_cast<double>(segmentStart)));
        m_lastMediaTime = mediaStart;
    }

    // The event, fired on the event window's thread while this one waits.
    // The buffer's address does not fit the event's 32-bit argument: 0.
    ResetEvent(m_hDone);
    CProxyIGrabberEvents_VB::Ticket ticket;
    // The start is turned into seconds at 10,000,000 units per second (15000000 gives 1.5), and
    // the media start is cut to 32 bits; the wait happens only when the event was queued.
    if (m_events.QueueSampleEvent(static_cast<double>(start) / 10000000.0, static_cast<int32_t>(mediaStart), present,
                                  length, 0, m_hDone, &ticket))
        m_events.WaitForSampleEvent(m_hDone, ticket);

    // Unlike m_lastFrameTime, these times are shifted by the segment start but not scaled by the
    // rate.
    if (sampleCallback)
        sampleCallback->OnSample(start + segmentStart, stop + segmentStart, mediaStart, mediaStop, present, sample);

    // A copy that did not take is no sample to deliver.
    ComPtr<IMediaSample> delivered;
    const HRESULT hr = OutputSampleFor(sample, &delivered, FailedCopy::Refused);
    if (FAILED(hr))
        return hr;

    // The overlays go into the sample that is delivered: in copy mode the
    // copy, never the upstream's buffer.
    if (overlayCallback && video) {
        BYTE* bits = nullptr;
        delivered->GetPointer(&bits);
        OverlayFrame frame{bits,
                           static_cast<DWORD>(std::max<LONG>(delivered->GetSize(), 0)),
                           IsCopyMode() ? out->MediaType().m_props : in->MediaType().m_props,
                           interlace,
                           duration,
                           start,
                           mediaStart,
                           segmentStart,
                           segmentRate};
        // No overlay pass runs without a buffer pointer.
        if (bits)
            RunOverlayPasses(overlayCallback.Get(), frame, m_overlay);
    }

    {
        // While running, one reference to the last delivered sample is kept; the same sample again
        // takes no second AddRef. Once stopped, the held sample is dropped.
        std::lock_guard<std::mutex> lock(m_heldLock);
        IMediaSample* old = nullptr;
        if (!IsStopped()) {
            if (m_pHeld != delivered) {
                delivered->AddRef();
                old = std::exchange(m_pHeld, delivered);
            }
        } else {
            old = std::exchange(m_pHeld, nullptr);
        }
        if (old)
            old->Release();
    }

    // Receive returns whatever the delivery returns.
    return DeliverOutputSample(delivered);
}

}  // namespace snapcatch
