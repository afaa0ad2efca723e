// The rate keeper object: construction, the setting, IPaceward and the
// allocator rules. The streaming side is in paceward_stream.cpp.
#include "paceward.h"

#include <cstring>
#include "framework/media_type.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace paceward {

namespace {

const WCHAR kSettingKey[] = u"Software\\Vantrell\\Paceward";
const WCHAR kRateAhead[] = u"Rate Ahead";

// The rate factor of the setting: v hundredths of a percent faster than the
// clock (v read as unsigned); 1.0 without a DWORD value.
double ReadRateFactor()
{
    HKEY key = nullptr;
    // Read access only: the filter never writes its setting.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1.0;
    DWORD type = 0, value = 0, cb = sizeof(value);
    double factor = 1.0;
    if (RegQueryValueExW(key, kRateAhead, nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb) == ERROR_SUCCESS &&
        type == REG_DWORD && cb == sizeof(value))
        factor = (static_cast<double>(value) / 100.0 + 100.0) / 100.0;
    RegCloseKey(key);
    return factor;
}

}  // namespace

// ---------------------------------------------------------------- output pin

void CCoPacewardOut::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    if (IsAudioMediaType(&MediaType().m_mt) && props->cBuffers < CCoPaceward::kAudioBuffers)
        props->cBuffers = CCoPaceward::kAudioBuffers;
}

// ---------------------------------------------------------------- object

CCoPaceward::CCoPaceward() = default;

CCoPaceward::~CCoPaceward()
{
    m_carry.Free();
    if (m_hAdvise)
        CloseHandle(m_hAdvise);
    if (m_hWake)
        CloseHandle(m_hWake);
    if (m_pAdviseClock)
        m_pAdviseClock->Release();
}

HRESULT CCoPaceward::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPaceward)
        return ReturnInterface(static_cast<IPaceward*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

HRESULT CCoPaceward::FinalConstruct()
{
    const HRESULT hr = CreatePinsAndMarshaler("In", "Out");
    m_hWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hAdvise = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_rateFactor.store(ReadRateFactor());
    return hr;
}

void CCoPaceward::FinalRelease()
{
    ReleaseMarshaler();
    ReleasePins();
}

// ---------------------------------------------------------------- IPaceward

HRESULT CCoPaceward::SetTimeAhead(int64_t rt)
{
    m_timeAhead.store(rt);
    return S_OK;
}

HRESULT CCoPaceward::GetTimeAhead(int64_t* p)
{
    if (!p)
        return E_POINTER;
    *p = m_timeAhead.load();
    return S_OK;
}

HRESULT CCoPaceward::KeepRate(LONG keep)
{
    // Waits for a sample that is being paced: the change applies from the
    // next sample on, which takes a new clock offset.
    std::lock_guard<std::recursive_mutex> lock(m_pacingLock);
    m_bKeepRate.store(keep != 0);
    m_clockOffset.store(kNoOffset);
    return S_OK;
}

HRESULT CCoPaceward::IsKeepRate(LONG* pb)
{
    const bool on = m_bKeepRate.load();
    if (pb)
        *pb = on ? 1 : 0;
    return on ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- allocator

HRESULT CCoPaceward::NotifyAllocator(int, IMemAllocator* allocator, BOOL bReadOnly)
{
    CCoPacewardOut* out = OutputPin();
    if (!out || !out->IsConnected())
        return S_OK;
    if (IsAudioMediaType(&InputPin()->MediaType().m_mt)) {
        // Eight buffers of the size, alignment and prefix upstream chose.
        CCoPacewardIn::RaiseAllocatorBuffers(allocator, kAudioBuffers);
        ALLOCATOR_PROPERTIES props;
        std::memset(&props, 0, sizeof(props));
        HRESULT hr = allocator->GetProperties(&props);
        if (FAILED(hr))
            return hr;
        if (props.cBuffers < kAudioBuffers)
            return E_FAIL;
    }
    SetCopyMode(!IsSameComObject(out->GetAllocator(), allocator));
    if (!IsCopyMode()) {
        // In place: downstream shares the upstream allocator and is told so.
        IMemInputPin* peer = nullptr;
        HRESULT hr = out->GetPeerMemInputPin(&peer);
        if (SUCCEEDED(hr)) {
            hr = peer->NotifyAllocator(allocator, bReadOnly);
            peer->Release();
        }
        if (hr != S_OK) {
            static_cast<IPin*>(out)->Disconnect();
            return hr;
        }
        return S_OK;
    }
    if (out->GetAllocatorSource() != ALLOCSRC_UPSTREAM)
        return S_OK;
    HRESULT hr = out->TryAllocator(allocator, bReadOnly == TRUE);
    if (hr != S_OK) {
        static_cast<IPin*>(out)->Disconnect();
        return hr;
    }
    SetCopyMode(!IsSameComObject(out->GetAllocator(), allocator));
    return S_OK;
}

}  // namespace paceward
