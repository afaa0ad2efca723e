// The streaming thread of a source's output pin: it pushes one frame after
// another downstream as fast as downstream takes them, blocking only in the
// allocator's GetBuffer and the peer's Receive. Pacing is the renderer's.
//
// Positions are frame numbers: llFrame is the index of the next frame (and
// its media time), llStopFrame the frame at which the stream ends (0 or less:
// no end). Sample times restart at 0 after each start and seek; the segment
// announced before the first sample carries the position.
//
// Pin is the concrete output pin (a COutputPin with an allocator policy); it
// supplies
//   HRESULT FillFrame(LONGLONG frame, BYTE* buffer, LONG cbBuffer, LONG* actual)
//       the frame's bytes into the sample buffer (called under csStream);
//   bool IsStreamStopped()   true while its filter is stopped or absent;
//   REFERENCE_TIME TypeFrameDuration()   AvgTimePerFrame of its type (may be 0).
//
// Locks: the pin lock guards bActive (read by the thread, written by
// StartThread and StopThread); csStream guards llFrame, llStopFrame and
// rtNextStart and is held while a sample is filled. Neither is held across
// GetBuffer or Receive.
#pragma once

#include <atomic>
#include <climits>
#include "framework/comobject.h"
#include "framework/guards.h"
#include "framework/sample_props.h"
#include "framework/worker_thread.h"
#include "platform/com.h"
#include "platform/dshow.h"

// frame × duration, held at the 64-bit range instead of wrapping.
inline LONGLONG SaturatedFrameTime(LONGLONG frame, REFERENCE_TIME duration)
{
    LONGLONG product = 0;
    if (__builtin_mul_overflow(frame, duration, &product))
        return (frame < 0) != (duration < 0) ? LLONG_MIN : LLONG_MAX;
    return product;
}

template <class Pin>
class CSourceStream {
public:
    // 2147483647 × 90000: in practice no end.
    static constexpr LONGLONG kDefaultStopFrame = 193273528230000LL;
    // The frame duration used when the type carries none.
    static constexpr REFERENCE_TIME kDefaultFrameDuration = 400000;

    CSourceStream() = default;
    ~CSourceStream() { EndStreamThread(); }
    CSourceStream(const CSourceStream&) = delete;
    CSourceStream& operator=(const CSourceStream&) = delete;

    // Starts the (idle) thread; the pin's set-up calls it once.
    HRESULT BeginStreamThread()
    {
        if (!m_evIdle) {
            m_evIdle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (!m_evIdle)
                return E_OUTOFMEMORY;
        }
        return m_thread.Start(Self(), &ThreadRoutine);
    }

    // Ends the thread; the pin's final release calls it.
    void EndStreamThread()
    {
        m_thread.Stop(INFINITE, FALSE);
        if (m_evIdle) {
            CloseHandle(m_evIdle);
            m_evIdle = nullptr;
        }
    }

    // Activates delivery: the next sample opens a new segment; the position
    // is kept, so a restarted stream goes on where it stopped.
    HRESULT StartThread()
    {
        {
            CSectionGuard stream(&m_csStream);
            m_rtNextStart = 0;
        }
        Pin* pin = Self();
        {
            CAutoLock lock(pin->ObjectLock());
            if (!pin->IsConnected())
                return VFW_E_NOT_CONNECTED;
            m_bActive = true;
        }
        m_thread.Signal();
        return S_OK;
    }

    // Deactivates delivery and waits until the thread is idle.
    void StopThread()
    {
        {
            CAutoLock lock(Self()->ObjectLock());
            ResetEvent(m_evIdle);
            m_bActive = false;
        }
        if (!m_thread.IsRunning())
            return;
        m_thread.Signal();
        WaitForSingleObject(m_evIdle, INFINITE);
    }

    // Wakes the thread: an active one resumes delivery (after an end of
    // stream or a refused sample), an idle one goes back to sleep.
    void WakeStreamThread()
    {
        if (m_thread.IsRunning())
            m_thread.Signal();
    }

    // The duration frames are stamped and positioned with.
    REFERENCE_TIME StreamFrameDuration()
    {
        const REFERENCE_TIME d = Self()->TypeFrameDuration();
        return d ? d : kDefaultFrameDuration;
    }

    // ---- the thread
    static unsigned ThreadRoutine(void* owner)
    {
        Pin* pin = static_cast<Pin*>(owner);
        CSourceStream& s = *pin;
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        DWORD wait = INFINITE;
        while (s.m_thread.IsRunning()) {
            WaitForSingleObject(s.m_thread.WakeEvent(), wait);
            if (!s.m_thread.IsRunning())
                break;
            bool active;
            {
                CAutoLock lock(pin->ObjectLock());
                active = s.m_bActive;
                if (!active) {
                    wait = INFINITE;
                    SetEvent(s.m_evIdle);
                }
            }
            if (active)
                wait = s.DeliverFrame();
        }
        if (SUCCEEDED(com))
            CoUninitialize();
        return 0;
    }

    // One sample: 0 to go on at once, INFINITE to sleep until woken.
    DWORD DeliverFrame()
    {
        Pin* pin = Self();
        IMemAllocator* allocator = pin->GetAllocator();
        if (pin->IsStreamStopped() || !allocator)
            return INFINITE;
        IMediaSample* sample = nullptr;
        HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        if (hr != S_OK) {
            if (sample)
                sample->Release();
            return INFINITE;
        }
        {
            CSectionGuard stream(&m_csStream);
            if (m_rtNextStart == 0) {
                const REFERENCE_TIME d = StreamFrameDuration();
                if (IPin* peer = pin->GetConnected())
                    peer->NewSegment(SaturatedFrameTime(m_llFrame, d), SaturatedFrameTime(m_llStopFrame, d), 1.0);
            }
            hr = FillSample(sample);
        }
        if (hr != S_OK) {
            sample->Release();
            return INFINITE;
        }
        hr = DeliverSample(pin->GetPeerMemInput(), sample);
        sample->Release();
        return hr == S_OK ? 0 : INFINITE;
    }

    // Fills one sample (csStream held): S_FALSE at the end of the stream,
    // after EndOfStream went downstream.
    HRESULT FillSample(IMediaSample* sample)
    {
        if (!sample)
            return E_INVALIDARG;
        Pin* pin = Self();
        if (pin->IsStreamStopped())
            return VFW_E_WRONG_STATE;
        CSampleProps buffer;
        HRESULT hr = buffer.Read(sample, SPF_BUFFER);
        if (FAILED(hr))
            return hr;
        // A format change asked for by the downstream allocator; a refused
        // one leaves the current type.
        pin->AcceptSampleMediaType(sample);
        if (m_llStopFrame > 0 && m_llFrame >= m_llStopFrame) {
            if (IPin* peer = pin->GetConnected())
                peer->EndOfStream();
            return S_FALSE;
        }
        const REFERENCE_TIME d = StreamFrameDuration();
        LONG actual = 0;
        hr = pin->FillFrame(m_llFrame, buffer.pBuffer, buffer.cbBuffer, &actual);
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;

        CSampleProps props;
        props.present =
            SPF_DATA_LENGTH | SPF_TIME_START | SPF_TIME_STOP | SPF_MEDIA_TIME | SPF_SYNC_POINT | SPF_DISCONTINUITY;
        props.lActual = actual;
        props.tStart = m_rtNextStart;
        props.tStop = m_rtNextStart + d;
        props.tMediaStart = m_llFrame;
        props.tMediaStop = m_llFrame + 1;
        props.bSyncPoint = TRUE;
        props.bDiscontinuity = m_rtNextStart == 0 ? TRUE : FALSE;
        hr = props.Write(sample, SPF_ALL);
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;
        ++m_llFrame;
        m_rtNextStart += d;
        return S_OK;
    }

    // ---- positions (the seeking interface works on these)
    CRITICAL_SECTION& StreamLock() { return m_csStream; }
    LONGLONG m_llFrame = 0;                      // (S) the next frame
    LONGLONG m_llStopFrame = kDefaultStopFrame;  // (S) the end of the stream
    REFERENCE_TIME m_rtNextStart = 0;            // (S) 0: the next sample opens a segment

private:
    Pin* Self() { return static_cast<Pin*>(this); }

    CWorkerThread m_thread;
    HANDLE m_evIdle = nullptr;
    bool m_bActive = false;  // pin lock
    CRITICAL_SECTION m_csStream;
};
