/*
 * The demo's sink filter: FinalConstruct makes a manual-reset end-of-stream event and the single
 * input pin, which the filter holds by one reference until its destructor. Receive hands each
 * sample to the installed handler and counts successes, and EndOfStream sets the event.
 */
#include "demo_sink.h"

#include "framework/comobject.h"

CDemoSink::~CDemoSink()
{
    if (m_pin) {
        m_pin->SetFilter(nullptr);
        static_cast<IPin*>(m_pin)->Release();
    }
    if (m_eos)
        CloseHandle(m_eos);
}

HRESULT CDemoSink::FinalConstruct()
{
    m_eos = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_eos)
        return E_OUTOFMEMORY;
    m_pin = new CComObject<CDemoSinkIn>();
    static_cast<IPin*>(m_pin)->AddRef();
    m_pin->SetIndex(0);
    m_pin->SetName("In");
    return S_OK;
}

HRESULT CDemoSink::GetPin(int index, IPin** ppPin)
{
    *ppPin = nullptr;
    if (index != 0 || !m_pin)
        return S_FALSE;
    return static_cast<IPin*>(m_pin)->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
}

bool CDemoSink::CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
{
    return pmt && pmt->majortype == MEDIATYPE_Video &&
           (pmt->formattype == FORMAT_VideoInfo || pmt->formattype == FORMAT_VideoInfo2);
}

HRESULT CDemoSink::OnJoinFilterGraph(bool joining)
{
    m_pin->SetFilter(joining ? this : nullptr);
    return S_OK;
}

HRESULT CDemoSink::ChangeState(FILTER_STATE state, REFERENCE_TIME start)
{
    // Only leaving the stopped state clears the count and the event; switching between paused and
    // running keeps both.
    if (state != State_Stopped && GetFilterState() == State_Stopped) {
        m_frames = 0;
        ResetEvent(m_eos);
    }
    return SetState(state, start);
}

HRESULT CDemoSink::Receive(int, IMediaSample* sample)
{
    // With no handler, every sample counts; a failing handler's HRESULT goes upstream and that
    // sample is not counted.
    HRESULT hr = m_onFrame ? m_onFrame(sample) : S_OK;
    if (SUCCEEDED(hr))
        ++m_frames;
    return hr;
}

HRESULT CDemoSink::EndOfStream(int)
{
    SetEvent(m_eos);
    return S_OK;
}

HRESULT CreateDemoSink(CDemoSink** out)
{
    CComObject<CDemoSink>* sink = nullptr;
    HRESULT hr = CComObject<CDemoSink>::Create(nullptr, &sink);
    if (FAILED(hr))
        return hr;
    *out = sink;  // Create gave it one reference
    return S_OK;
}
