// The ring buffer's streaming: the receive hook (ring step, copy, time
// offset, delivery), the state change that starts and stops the delivery
// thread, the end-of-stream, flush and segment paths, and the pins'
// allocator rules.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "framework/guards.h"
#include "framework/media_type.h"
#include "holdtank.h"

namespace holdtank {

// ---------------------------------------------------------------- pins

LONG CCoHoldtankIn::MinimumUpstreamBuffers() const
{
    const CCoHoldtank* f = GetFilter();
    return f ? f->RingSize() : 0;
}

void CCoHoldtankOut::GetOwnRequirements(ALLOCATOR_PROPERTIES* p) const
{
    const CCoHoldtank* f = GetFilter();
    p->cBuffers = f ? f->RingSize() : 0;
    p->cbBuffer = 1;
    p->cbAlign = 1;
    p->cbPrefix = 0;
}

void CCoHoldtankOut::OnSampleDelivered(IMediaSample* sample)
{
    if (CCoHoldtank* f = GetFilter())
        f->FollowDeliveredType(sample, CCoHoldtank::DeliveringThread::Output);
}

HRESULT CCoHoldtank::GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps)
        return E_POINTER;
    CCoHoldtankOut* out = OutputPin();
    if (out && out->IsConnected()) {
        if (IMemInputPin* peer = out->GetPeerMemInput())
            peer->GetAllocatorRequirements(pProps);
    }
    pProps->cBuffers = std::max<LONG>(pProps->cBuffers, RingSize());
    pProps->cbBuffer = std::max<LONG>(pProps->cbBuffer, 1);
    pProps->cbAlign = std::max<LONG>(pProps->cbAlign, 1);
    return S_OK;
}

HRESULT CCoHoldtank::NotifyAllocator(int pin, IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator)
        return E_INVALIDARG;
    HRESULT hr = Base::NotifyAllocator(pin, pAllocator, bReadOnly);
    // Upstream may have taken the output's own allocator (handed out by the
    // input pin) and still call it read-only: its buffers are then never
    // written, and each sample goes out as a copy.
    if (SUCCEEDED(hr) && bReadOnly && OutputPin() && OutputPin()->IsConnected())
        SetCopyMode(true);
    return hr;
}

HRESULT CCoHoldtank::OnPinConnected(int pin)
{
    CCoHoldtankIn* in = InputPin();
    CCoHoldtankOut* out = OutputPin();
    if (pin == 1 && in && out && out->GetAllocatorSource() == ALLOCSRC_UPSTREAM &&
        IsEqualMediaType(&out->MediaType().m_mt, &in->MediaType().m_mt))
        return S_OK;
    return Base::OnPinConnected(pin);
}

// ---------------------------------------------------------------- receive

bool CCoHoldtank::UpstreamShort(ALLOCATOR_PROPERTIES* props)
{
    std::memset(props, 0, sizeof(*props));
    IMemAllocator* a = InputPin() ? InputPin()->GetHeldAllocator() : nullptr;
    if (!a)
        return true;
    IMemAllocatorCallbackTemp* cb = nullptr;
    if (FAILED(a->QueryInterface(IID_IMemAllocatorCallbackTemp, reinterpret_cast<void**>(&cb))) || !cb)
        return true;
    LONG free = -1;
    cb->GetFreeCount(&free);
    cb->Release();
    a->GetProperties(props);
    return free <= 4;
}

void CCoHoldtank::AddToRing(IMediaSample* sample)
{
    if (!m_bRingMode.load() || m_bRingLocked.load())
        return;
    ALLOCATOR_PROPERTIES up;
    const bool isShort = UpstreamShort(&up);
    std::lock_guard<std::mutex> lock(m_ringLock);
    // A stop empties the ring under this lock after the state has changed:
    // nothing may enter it afterwards.
    if (!m_bRingMode.load() || m_bRingLocked.load() || IsStopped())
        return;
    sample->AddRef();
    m_ring.push_back(sample);
    const LONG n = static_cast<LONG>(m_ring.size());
    // Four upstream buffers stay in reserve: drop the two oldest.
    if (isShort || up.cBuffers < n + 4) {
        for (int i = 0; i < 2 && !m_ring.empty(); ++i) {
            m_ring.front()->Release();
            m_ring.pop_front();
        }
    }
}

HRESULT CCoHoldtank::Receive(int, IMediaSample* sample)
{
    CCoHoldtankOut* out = OutputPin();
    if (!sample || !out)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timeResult = sample->GetTime(&start, &stop);

    AddToRing(sample);

    // A failure (no buffer: the output is stopping) goes back upstream; any
    // success of the buffer request counts, S_FALSE included, and a copy
    // that did not take goes out with what it has.
    ComPtr<IMediaSample> outSample;
    const HRESULT hr = OutputSampleFor(sample, &outSample, FailedCopy::Delivered);
    if (FAILED(hr))
        return hr;

    // The offset is read once, so start and stop move alike.
    const double offset = m_dblTimeOffset.load();
    const int64_t d = static_cast<int64_t>(std::llround(offset * 10000000.0));
    auto shift = [d](REFERENCE_TIME t) {
        return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(t) + static_cast<uint64_t>(d));
    };
    if (timeResult == S_OK) {
        REFERENCE_TIME s = shift(start), e = shift(stop);
        outSample->SetTime(&s, &e);
    } else if (timeResult == VFW_S_NO_STOP_TIME) {
        REFERENCE_TIME s = shift(start);
        outSample->SetTime(&s, nullptr);
    }

    // A sample that carries a type changes the output pin's type once it is
    // downstream: on the output thread for a queued one (OnSampleDelivered),
    // here otherwise, after what is still queued.
    if (m_bBuffering.load() && !m_bRingMode.load())
        out->QueueSample(outSample);
    else
        DeliverOutputSample(outSample);
    return S_OK;
}

// ---------------------------------------------------------------- state

HRESULT CCoHoldtank::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    const FILTER_STATE old = GetFilterState();
    CCoHoldtankOut* out = OutputPin();
    if (old == State_Stopped && state != State_Stopped) {
        if (!ArePinsConnected())
            return VFW_E_NOT_CONNECTED;
        // Without its delivery thread the filter would drop every sample and
        // the end of the stream: the state change fails instead.
        HRESULT hr = out->Start();
        if (FAILED(hr))
            return hr;
        hr = Base::ChangeState(state, tStart);
        if (FAILED(hr)) {
            out->Stop();
            out->Flush();
        }
        return hr;
    }
    if (state != State_Stopped || old == State_Stopped)
        return Base::ChangeState(state, tStart);

    SetState(State_Stopped, 0);
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        ClearRing();
    }
    out->Stop();
    out->Flush();
    return Base::ChangeState(state, tStart);
}

// ---------------------------------------------------------------- stream

HRESULT CCoHoldtank::EndOfStream(int)
{
    // Behind every sample queued before it. While stopped it is dropped.
    if (OutputPin())
        OutputPin()->QueueSample(nullptr);
    return S_OK;
}

HRESULT CCoHoldtank::BeginFlush(int pin)
{
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
    }
    if (OutputPin())
        OutputPin()->Flush();
    return Base::BeginFlush(pin);
}

HRESULT CCoHoldtank::NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CCoHoldtankOut* out = OutputPin();
    if (!out || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // While samples go through the queue the segment follows them there, so
    // it reaches downstream between the samples of the two segments.
    if (m_bBuffering.load() && !m_bRingMode.load() && out->QueueNewSegment(start, stop, rate))
        return S_OK;
    out->Drain();
    return Base::NewSegment(pin, start, stop, rate);
}

}  // namespace holdtank
