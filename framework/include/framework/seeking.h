// IMediaSeeking of a source's output pin that counts frames: positions are
// exchanged in 100 ns units and stored as frame numbers of the pin's
// CSourceStream (llFrame, llStopFrame), converted with the frame duration of
// the pin's current type. A seek flushes downstream, moves the counters,
// makes the next sample open a new segment and wakes the streaming thread.
//
// Products of a frame number and the duration are held at the 64-bit range
// (the initial stop frame times any real duration exceeds it).
//
// Pin derives from CSourceStream<Pin> and supplies
//   REFERENCE_TIME TypeFrameDuration()   AvgTimePerFrame of its type (may be 0)
//   IPin* GetConnected()
// and answers IID_IMediaSeeking with this base (the pin's QueryInterface).
#pragma once

#include <atomic>
#include <vector>
#include "framework/guards.h"
#include "framework/source_stream.h"
#include "platform/dshow.h"

template <class Pin>
class IMediaSeekingImpl : public IMediaSeeking {
public:
    static constexpr DWORD kDefaultCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                          AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                          AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

    IMediaSeeking* GetMediaSeeking() { return this; }

    // Lists a time format; the first one listed becomes the current one.
    void AddTimeFormat(const GUID& format)
    {
        m_timeFormats.push_back(format);
        if (m_nTimeFormat < 0)
            m_nTimeFormat = 0;
    }

    HRESULT GetCapabilities(DWORD* pCapabilities) override
    {
        if (!pCapabilities)
            return E_POINTER;
        *pCapabilities = m_dwSeekingCaps;
        return S_OK;
    }

    HRESULT CheckCapabilities(DWORD* pCapabilities) override
    {
        if (!pCapabilities)
            return E_POINTER;
        const DWORD asked = *pCapabilities;
        *pCapabilities = asked & m_dwSeekingCaps;
        if (*pCapabilities == asked)
            return S_OK;
        return *pCapabilities ? S_FALSE : E_FAIL;
    }

    HRESULT IsFormatSupported(const GUID* pFormat) override
    {
        if (!pFormat)
            return E_POINTER;
        for (const GUID& g : m_timeFormats)
            if (g == *pFormat)
                return S_OK;
        return S_FALSE;
    }

    HRESULT QueryPreferredFormat(GUID* pFormat) override
    {
        if (!pFormat)
            return E_POINTER;
        if (m_timeFormats.empty())
            return E_FAIL;
        *pFormat = m_timeFormats[0];
        return S_OK;
    }

    HRESULT GetTimeFormat(GUID* pFormat) override
    {
        if (!pFormat)
            return E_POINTER;
        const int i = m_nTimeFormat.load();
        if (i < 0 || i >= static_cast<int>(m_timeFormats.size()))
            return E_FAIL;
        *pFormat = m_timeFormats[static_cast<size_t>(i)];
        return S_OK;
    }

    HRESULT IsUsingTimeFormat(const GUID* pFormat) override
    {
        if (!pFormat)
            return E_POINTER;
        const int i = m_nTimeFormat.load();
        if (i < 0 || i >= static_cast<int>(m_timeFormats.size()))
            return E_INVALIDARG;
        return m_timeFormats[static_cast<size_t>(i)] == *pFormat ? S_OK : S_FALSE;
    }

    HRESULT SetTimeFormat(const GUID* pFormat) override
    {
        if (!pFormat)
            return E_POINTER;
        for (size_t i = 0; i < m_timeFormats.size(); ++i) {
            if (m_timeFormats[i] == *pFormat) {
                m_nTimeFormat.store(static_cast<int>(i));
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }

    HRESULT GetDuration(LONGLONG* pDuration) override
    {
        if (!pDuration)
            return E_POINTER;
        return GetPositions(nullptr, pDuration);
    }

    HRESULT GetStopPosition(LONGLONG* pStop) override
    {
        if (!pStop)
            return E_POINTER;
        return GetPositions(nullptr, pStop);
    }

    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override
    {
        if (!pCurrent)
            return E_POINTER;
        return GetPositions(pCurrent, nullptr);
    }

    HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID*, LONGLONG, const GUID*) override
    {
        return pTarget ? E_NOTIMPL : E_POINTER;
    }

    HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override
    {
        Pin* pin = static_cast<Pin*>(this);
        {
            CSectionGuard stream(&pin->StreamLock());
            // Every call flushes, NoFlush or not, moved or not.
            if (IPin* peer = pin->GetConnected()) {
                peer->BeginFlush();
                peer->EndFlush();
            }
            REFERENCE_TIME d = pin->TypeFrameDuration();
            if (d == 0)
                d = CSourceStream<Pin>::kDefaultFrameDuration;
            if (pCurrent)
                Reposition(*pCurrent, dwCurrentFlags, pin->m_llFrame, d);
            if (pStop)
                Reposition(*pStop, dwStopFlags, pin->m_llStopFrame, d);
            pin->m_rtNextStart = 0;
        }
        pin->WakeStreamThread();
        return S_OK;
    }

    // The positions with the type's own duration: 0 while it has none.
    HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override
    {
        Pin* pin = static_cast<Pin*>(this);
        CSectionGuard stream(&pin->StreamLock());
        const REFERENCE_TIME d = pin->TypeFrameDuration();
        if (pCurrent)
            *pCurrent = SaturatedFrameTime(pin->m_llFrame, d);
        if (pStop)
            *pStop = SaturatedFrameTime(pin->m_llStopFrame, d);
        return S_OK;
    }

    HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override
    {
        if (!pEarliest || !pLatest)
            return E_POINTER;
        *pEarliest = 0;
        return GetDuration(pLatest);
    }

    // The rate is kept but changes nothing: segments announce 1.0.
    HRESULT SetRate(double dRate) override
    {
        if (!(dRate > 0))
            return E_INVALIDARG;
        m_dblSeekRate.store(dRate);
        return S_OK;
    }

    HRESULT GetRate(double* pdRate) override
    {
        if (!pdRate)
            return E_POINTER;
        *pdRate = m_dblSeekRate.load();
        return S_OK;
    }

    HRESULT GetPreroll(LONGLONG* pllPreroll) override { return pllPreroll ? E_NOTIMPL : E_POINTER; }

private:
    // A relative or incremental position is made absolute in the caller's
    // variable first; any positioning then sets the frame.
    static void Reposition(LONGLONG& position, DWORD flags, LONGLONG& frame, REFERENCE_TIME d)
    {
        if (flags & AM_SEEKING_RelativePositioning) {
            LONGLONG sum = 0;
            const LONGLONG base = SaturatedFrameTime(frame, d);
            if (__builtin_add_overflow(position, base, &sum))
                sum = base < 0 ? LLONG_MIN : LLONG_MAX;
            position = sum;
        }
        if (flags & AM_SEEKING_PositioningBitsMask)
            frame = position / d;
    }

    std::vector<GUID> m_timeFormats;
    std::atomic<int> m_nTimeFormat{-1};
    DWORD m_dwSeekingCaps = kDefaultCaps;
    std::atomic<double> m_dblSeekRate{1.0};
};
