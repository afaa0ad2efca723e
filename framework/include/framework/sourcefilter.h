// A source filter: one output pin, no input. The filter side of the
// framework (CBaseFilter) with the state rule of a pushing source: leaving
// stopped needs a connected output, the output's allocator is committed for
// paused and running and decommitted for stopped, the pin's streaming thread
// is activated on the change from stopped to paused and deactivated (and
// waited for) on Stop.
//
// T is the concrete filter class, OutPin the concrete output pin class. The
// pin supplies (CSourceStream does):
//   HRESULT CommitAllocator(bool)   HRESULT StartThread()   void StopThread()
// and T supplies the media-type check:
//   bool CheckMediaType(int pin, const AM_MEDIA_TYPE*)
#pragma once

#include "framework/basefilter.h"
#include "framework/comobject.h"

template <class T, class OutPin, class Policy = FrameworkAnsi>
class CSourceFilter : public CBaseFilter<T, Policy> {
    using Base = CBaseFilter<T, Policy>;

public:
    ~CSourceFilter() override { ReleaseOutputPin(); }

    OutPin* OutputPin() const { return m_pOutPin; }

    // Creates the output pin (index 0; a null or empty name gives "Out"),
    // after detaching and releasing an existing one. The filter holds one
    // reference. A pin whose own set-up fails is not created.
    HRESULT CreateOutputPin(const WCHAR* name)
    {
        ReleaseOutputPin();
        CComObject<OutPin>* pin = nullptr;
        HRESULT hr = CComObject<OutPin>::Create(nullptr, &pin);
        if (FAILED(hr))
            return hr;
        pin->SetIndex(0);
        pin->SetName(name && name[0] ? name : u"Out");
        m_pOutPin = pin;
        return S_OK;
    }

    // Detaches the pin from the filter and releases the filter's reference.
    void ReleaseOutputPin()
    {
        if (OutPin* pin = m_pOutPin) {
            m_pOutPin = nullptr;
            pin->SetFilter(nullptr);
            static_cast<IPin*>(pin)->Release();
        }
    }

    // ---- IBaseFilter: the source's state changes
    HRESULT Stop() override
    {
        CFpuMaskGuard fpu;
        CAutoLock lock(this->ObjectLock());
        if (this->m_State.load() == State_Running) {
            HRESULT hr = this->GetBaseFilter()->Pause();
            if (FAILED(hr))
                return hr;
        }
        // Decommitting first releases a streaming thread blocked in GetBuffer.
        HRESULT hr = this->Self()->ChangeState(State_Stopped, 0);
        if (m_pOutPin)
            m_pOutPin->StopThread();
        return hr;
    }

    HRESULT Pause() override
    {
        CFpuMaskGuard fpu;
        CAutoLock lock(this->ObjectLock());
        const FILTER_STATE old = this->m_State.load();
        HRESULT hr = this->Self()->ChangeState(State_Paused, 0);
        if (SUCCEEDED(hr) && old == State_Stopped)
            hr = m_pOutPin ? m_pOutPin->StartThread() : VFW_E_NOT_CONNECTED;
        return hr;
    }

    // ---- filter hooks
    // Called under the filter lock.
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
    {
        OutPin* pin = m_pOutPin;
        const bool connected = pin && pin->IsConnected();
        if (state != State_Stopped && !connected) {
            this->SetState(State_Stopped, 0);
            return VFW_E_WRONG_STATE;
        }
        // An unconnected output has nothing to decommit: stopping it succeeds.
        if (connected) {
            HRESULT hr = pin->CommitAllocator(state != State_Stopped);
            if (FAILED(hr))
                return hr;
        }
        return this->SetState(state, tStart);
    }

    HRESULT GetPin(int index, IPin** ppPin)
    {
        if (!ppPin)
            return E_POINTER;
        *ppPin = nullptr;
        if (index != 0 || !m_pOutPin)
            return S_FALSE;
        return static_cast<IPin*>(m_pOutPin)->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
    }

    HRESULT OnJoinFilterGraph(bool joining)
    {
        if (!m_pOutPin)
            return E_FAIL;
        m_pOutPin->SetFilter(joining ? this->Self() : nullptr);
        return S_OK;
    }

    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    // A source has no upstream: only the receiver's and its own types.
    HRESULT TryUpstreamTypes(int, IPin*) { return VFW_E_NO_ACCEPTABLE_TYPES; }
    // Quality messages are taken and ignored.
    HRESULT OnQualityNotify(int, IBaseFilter*, Quality) { return S_OK; }

protected:
    OutPin* m_pOutPin = nullptr;
};
