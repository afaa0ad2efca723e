// The ring buffer object: construction and IHoldtank. The streaming side is
// in holdtank_stream.cpp.
#include "holdtank.h"

#include <algorithm>
#include <cmath>
#include "framework/raw_format.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "platform/oleauto.h"

namespace holdtank {

namespace {

// The flag is written as 1 or 0 only when pb is given. The result is S_OK for on and S_FALSE for
// off, so a caller can test the HRESULT alone.
HRESULT AnswerFlag(bool on, LONG* pb)
{
    if (pb)
        *pb = on ? 1 : 0;
    return on ? S_OK : S_FALSE;
}

// This is the fccType given to the destination picture in GetRingSampleRGB32.
constexpr DWORD kRgb32Fourcc = 0xE436EB7E;

}  // namespace

CCoHoldtank::CCoHoldtank() = default;

// The ring lock is taken so the ring's references are released under the same lock as every other
// ring change. The conversion buffers are freed after that.
CCoHoldtank::~CCoHoldtank()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    ClearRing();
    m_rgb32.Free();
    m_scratch.Free();
}

// Only IHoldtank and ISpecifyPropertyPages are answered here. Every other request goes to Base.
HRESULT CCoHoldtank::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IHoldtank)
        return ReturnInterface(static_cast<IHoldtank*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

// The marshaler is created only if the pins were. SetFilter still runs for each pin that exists,
// and hr reports the first failure.
HRESULT CCoHoldtank::FinalConstruct()
{
    HRESULT hr = CreatePins(u"In", u"Out");
    if (SUCCEEDED(hr))
        hr = CreateMarshaler();
    // The pins know their filter at once, not only once it joins a graph.
    if (InputPin())
        InputPin()->SetFilter(this);
    if (OutputPin())
        OutputPin()->SetFilter(this);
    return hr;
}

void CCoHoldtank::FinalRelease()
{
    // The output pin is stopped and flushed before the ring is cleared. The marshaler and the pins
    // are released last.
    if (OutputPin()) {
        OutputPin()->Stop();
        OutputPin()->Flush();
    }
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        ClearRing();
    }
    ReleaseMarshaler();
    ReleasePins();
}

// ---------------------------------------------------------------- ring

HRESULT CCoHoldtank::LockedRingAt(int nIndex, IMediaSample** ppSample) const
{
    *ppSample = nullptr;
    // Callers hold m_ringLock. A slot can be read only while the ring is locked through LockRing;
    // otherwise this returns VFW_E_WRONG_STATE.
    if (!m_bRingLocked.load())
        return VFW_E_WRONG_STATE;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_ring.size())
        return E_INVALIDARG;
    *ppSample = m_ring[static_cast<size_t>(nIndex)];
    // An empty slot gives E_UNEXPECTED with *ppSample left null.
    return *ppSample ? S_OK : E_UNEXPECTED;
}

// Each non-null slot drops its reference, and the ring ends empty. Every caller shown holds
// m_ringLock.
void CCoHoldtank::ClearRing()
{
    for (IMediaSample* s : m_ring)
        if (s)
            s->Release();
    m_ring.clear();
}

// ---------------------------------------------------------------- IHoldtank

HRESULT CCoHoldtank::SetBufferSize(int nSamples)
{
    // An unchanged size returns S_FALSE without checking state, even while running.
    if (nSamples == m_nRingSize.load())
        return S_FALSE;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    m_nRingSize.store(nSamples);
    CCoHoldtankOut* out = OutputPin();
    CCoHoldtankIn* in = InputPin();
    // At most one reconnect is issued: the output pin if connected, otherwise the input pin.
    if (out && out->IsConnected())
        return GraphReconnect(static_cast<IPin*>(out), &out->MediaType().m_mt);
    if (in && in->IsConnected())
        return GraphReconnect(static_cast<IPin*>(in), &in->MediaType().m_mt);
    return S_OK;
}

HRESULT CCoHoldtank::GetBufferSize(int* pnSamples)
{
    if (!pnSamples)
        return E_POINTER;
    *pnSamples = m_nRingSize.load();
    return S_OK;
}

HRESULT CCoHoldtank::EnableBuffering(LONG bEnable)
{
    m_bBuffering.store(bEnable != 0);
    return S_OK;
}

HRESULT CCoHoldtank::IsEnabledBuffering(LONG* pbEnable)
{
    return AnswerFlag(m_bBuffering.load(), pbEnable);
}

HRESULT CCoHoldtank::EnableRingMode(LONG bEnable)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    // Disabling ring mode also empties the ring. Enabling it keeps what is there.
    m_bRingMode.store(bEnable != 0);
    if (!bEnable)
        ClearRing();
    return S_OK;
}

HRESULT CCoHoldtank::IsEnabledRingMode(LONG* pbEnable)
{
    return AnswerFlag(m_bRingMode.load(), pbEnable);
}

HRESULT CCoHoldtank::LockRing(LONG bLock, int* pnRingSize)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    // The lock flag changes whatever the result. S_FALSE only reports an empty ring, and unlocking
    // does not clear it.
    m_bRingLocked.store(bLock != 0);
    if (pnRingSize)
        *pnRingSize = static_cast<int>(m_ring.size());
    return m_ring.empty() ? S_FALSE : S_OK;
}

HRESULT CCoHoldtank::IsLockRing(LONG* pbLock)
{
    return AnswerFlag(m_bRingLocked.load(), pbLock);
}

HRESULT CCoHoldtank::ResetRing()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    ClearRing();
    return S_OK;
}

HRESULT CCoHoldtank::GetRingSample(int nIndex, IMediaSample** ppSample)
{
    if (!ppSample)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_ringLock);
    IMediaSample* s = nullptr;
    HRESULT hr = LockedRingAt(nIndex, &s);
    // An empty slot is reported here as S_OK with a null sample. The VB and RGB32 getters fail on
    // it instead.
    if (hr == E_UNEXPECTED)
        hr = S_OK;
    if (FAILED(hr))
        return hr;
    *ppSample = s;
    if (s)
        s->AddRef();
    return S_OK;
}

HRESULT CCoHoldtank::GetRingSampleVB(int nIndex, int* pcbBuffer, LONG* pbBuffer)
{
    if (!pcbBuffer || !pbBuffer)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_ringLock);
    IMediaSample* s = nullptr;
    HRESULT hr = LockedRingAt(nIndex, &s);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    s->GetPointer(&data);
    const LONG length = s->GetActualDataLength();
    LONG address = 0;
    // The address is the ring sample's own data; no reference is added to the sample. A negative
    // length is treated as 0 for the range check and returned unchanged.
    if (!AddressAsLong(data, static_cast<uintptr_t>(std::max<LONG>(length, 0)), &address))
        return DISP_E_OVERFLOW;
    *pcbBuffer = static_cast<int>(length);
    *pbBuffer = address;
    return S_OK;
}

HRESULT CCoHoldtank::GetRingSampleRGB32(int nIndex, int* pcbBuffer, LONG* pbBuffer)
{
    if (!pcbBuffer || !pbBuffer)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_ringLock);
    IMediaSample* s = nullptr;
    HRESULT hr = LockedRingAt(nIndex, &s);
    if (FAILED(hr))
        return hr;
    // The input pin's current type describes every ring sample.
    tagPicProps src{};
    CCoHoldtankIn* in = InputPin();
    if (!in || GetRawPicProps(&in->MediaType().m_mt, &src) < 0 || !IsFrameFormatSupported(&src, false))
        return VFW_E_INVALIDMEDIATYPE;
    tagPicProps dst = src;
    dst.fccType = kRgb32Fourcc;
    // The result is always top-down. For example, a height of 480 becomes -480, and -480 stays
    // -480.
    dst.nHeight = src.nHeight < 0 ? src.nHeight : -src.nHeight;
    // A sample shorter than the picture it is read as (one that entered the
    // ring before a format change, or a short delivery) is refused rather
    // than read past its end.
    BYTE* data = nullptr;
    const DWORD need = GetPicImageSize(&src);
    const LONG have = s->GetActualDataLength();
    // The picture size comes from the input pin's current type, not from the sample. A sample
    // whose data length is below that size, or above its buffer size, is refused.
    if (FAILED(s->GetPointer(&data)) || !data || need == 0 || have < 0 || static_cast<DWORD>(have) < need ||
        s->GetSize() < have)
        return VFW_E_INVALIDMEDIATYPE;
    const DWORD size = GetPicImageSize(&dst);
    // m_rgb32 is one buffer per filter, resized and overwritten on each call. The address returned
    // points into it.
    hr = m_rgb32.SetSize(size);
    if (FAILED(hr))
        return hr;
    const int scratch = GetFrameScratchSize(&src, &dst);
    // A scratch size of zero or less leaves scratch empty and passes null to ConvertFrame.
    hr = m_scratch.SetSize(scratch > 0 ? static_cast<DWORD>(scratch) : 0);
    if (FAILED(hr))
        return hr;
    LONG address = 0;
    if (!AddressAsLong(m_rgb32.Data(), size, &address))
        return DISP_E_OVERFLOW;
    hr = ConvertFrame(data, m_rgb32.Data(), &src, &dst, nullptr, nullptr, true,
                      scratch > 0 ? m_scratch.Data() : nullptr);
    if (FAILED(hr))
        return hr;
    *pcbBuffer = static_cast<int>(size);
    *pbBuffer = address;
    return S_OK;
}

HRESULT CCoHoldtank::GetBufferStat(int* pnBuffersCount, int* pnInRingBuffer, int* pnDeqBuffers, int* pnUsed)
{
    // The allocator is pinned with AddRef under the pin's object lock, then queried after the lock
    // is released. An output the filter cannot fill is left unwritten: buffer counts without an
    // input pin, the used count without IMemAllocatorCallbackTemp, and the queue count without an
    // output pin.
    if (CCoHoldtankIn* in = InputPin()) {
        IMemAllocator* a = nullptr;
        LONG count = 0;
        {
            CAutoLock lock(in->ObjectLock());
            count = in->GetAllocatorProperties().cBuffers;
            a = in->GetHeldAllocator();
            if (a)
                a->AddRef();
        }
        if (pnBuffersCount)
            *pnBuffersCount = count;
        IMemAllocatorCallbackTemp* cb = nullptr;
        if (a && SUCCEEDED(a->QueryInterface(IID_IMemAllocatorCallbackTemp, reinterpret_cast<void**>(&cb))) && cb) {
            LONG free = 0;
            cb->GetFreeCount(&free);
            // used = buffers minus free. For example, 8 buffers with 3 free gives 5.
            if (pnUsed)
                *pnUsed = count - free;
            cb->Release();
        }
        if (a)
            a->Release();
    }
    if (pnInRingBuffer) {
        std::lock_guard<std::mutex> lock(m_ringLock);
        *pnInRingBuffer = static_cast<int>(m_ring.size());
    }
    if (pnDeqBuffers && OutputPin())
        *pnDeqBuffers = OutputPin()->GetQueueCount();
    // The result is S_OK even when nothing could be reported.
    return S_OK;
}

HRESULT CCoHoldtank::SetTimeOffset(double dblTime)
{
    // The offset must come out as a 64-bit count of 100 ns units.
    if (!std::isfinite(dblTime) || std::fabs(dblTime) > kMaxTimeOffset)
        return E_INVALIDARG;
    // The offset is stored as given and is not rounded or converted here.
    m_dblTimeOffset.store(dblTime);
    return S_OK;
}

HRESULT CCoHoldtank::GetTimeOffset(double* pdblTime)
{
    if (!pdblTime)
        return E_POINTER;
    *pdblTime = m_dblTimeOffset.load();
    return S_OK;
}

}  // namespace holdtank
