// Pin selection and arrays.
#include "framework/pinselection.h"

#include <cstdlib>
#include <cstring>
#include "framework/comobject.h"
#include "platform/com.h"

namespace {
// Runs call and returns its HRESULT. A null object gives E_INVALIDARG without any call, and a C++
// exception from the call gives E_UNEXPECTED.
template <class F>
HRESULT Guarded(const void* object, F call)
{
    if (!object)
        return E_INVALIDARG;
    try {
        return call();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// This is the number of extra passes made while the enumerator keeps reporting
// VFW_E_ENUM_OUT_OF_SYNC, so there are at most 16 passes in all.
constexpr int kOutOfSyncRetries = 15;
}  // namespace

// Each Safe wrapper forwards one interface method through Guarded, so a null interface yields
// E_INVALIDARG instead of a call.
HRESULT SafeEnumNext(IEnumPins* e, ULONG n, IPin** items, ULONG* fetched)
{
    return Guarded(e, [&] { return e->Next(n, items, fetched); });
}
HRESULT SafeEnumNext(IEnumMediaTypes* e, ULONG n, AM_MEDIA_TYPE** items, ULONG* fetched)
{
    return Guarded(e, [&] { return e->Next(n, items, fetched); });
}
HRESULT SafeEnumReset(IEnumPins* e)
{
    return Guarded(e, [&] { return e->Reset(); });
}
HRESULT SafeEnumReset(IEnumMediaTypes* e)
{
    return Guarded(e, [&] { return e->Reset(); });
}
HRESULT SafeEnumPins(IBaseFilter* f, IEnumPins** out)
{
    return Guarded(f, [&] { return f->EnumPins(out); });
}
HRESULT SafeEnumMediaTypes(IPin* p, IEnumMediaTypes** out)
{
    return Guarded(p, [&] { return p->EnumMediaTypes(out); });
}
HRESULT SafeConnectedTo(IPin* p, IPin** out)
{
    return Guarded(p, [&] { return p->ConnectedTo(out); });
}
HRESULT SafeConnectionMediaType(IPin* p, AM_MEDIA_TYPE* out)
{
    return Guarded(p, [&] { return p->ConnectionMediaType(out); });
}
HRESULT SafeQueryDirection(IPin* p, PIN_DIRECTION* out)
{
    return Guarded(p, [&] { return p->QueryDirection(out); });
}

// ---------------------------------------------------------------- CInterfaceArray

bool CInterfaceArray::Add(IPin* item)
{
    // Capacity doubles from 1 (1, 2, 4, ...). If realloc fails, the old block and its items are
    // kept as they were and nothing is added.
    if (m_count == m_capacity) {
        unsigned capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        auto* grown = static_cast<IPin**>(std::realloc(m_items, capacity * sizeof(IPin*)));
        if (!grown)
            return false;
        m_items = grown;
        m_capacity = capacity;
    }
    // Null entries are stored but get no AddRef. The array holds one reference to each non-null
    // pin until RemoveAll.
    m_items[m_count++] = item;
    if (item)
        item->AddRef();
    return true;
}

// Stops at the first failed Add and leaves the items already copied in place.
bool CInterfaceArray::AddAll(const CInterfaceArray& other)
{
    for (unsigned i = 0; i < other.m_count; ++i)
        if (!Add(other.m_items[i]))
            return false;
    return true;
}

// Compares by COM identity through IsSameComObject, so two different interface pointers on one
// object match. Returns the first matching index, or -1.
int CInterfaceArray::Find(IPin* item) const
{
    if (!item)
        return -1;
    for (unsigned i = 0; i < m_count; ++i)
        if (m_items[i] && IsSameComObject(m_items[i], item))
            return static_cast<int>(i);
    return -1;
}

// Releases each held reference and frees the block, leaving an empty array that Add can grow
// again.
void CInterfaceArray::RemoveAll()
{
    for (unsigned i = 0; i < m_count; ++i)
        if (m_items[i])
            m_items[i]->Release();
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// ---------------------------------------------------------------- CMediaTypeArray

bool CMediaTypeArray::Grow(unsigned capacity)
{
    // On failure the old block and m_capacity stay unchanged.
    auto* grown = static_cast<AM_MEDIA_TYPE*>(std::realloc(m_items, capacity * sizeof(AM_MEDIA_TYPE)));
    if (!grown)
        return false;
    m_items = grown;
    m_capacity = capacity;
    return true;
}

HRESULT CMediaTypeArray::AddAndFree(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_INVALIDARG;
    if (m_count == m_capacity && !Grow(m_capacity == 0 ? 1 : m_capacity * 2))
        return E_OUTOFMEMORY;
    // The struct is copied bitwise, so the array takes over the pointers the type owns. Only the
    // outer allocation is freed.
    std::memcpy(&m_items[m_count++], pmt, sizeof(AM_MEDIA_TYPE));
    CoTaskMemFree(pmt);
    return S_OK;
}

// Moves other's entries by bitwise copy and sets other's count to 0 without freeing them. The
// owned contents then belong to this array, and other's RemoveAll will not free them again.
bool CMediaTypeArray::Append(CMediaTypeArray& other)
{
    if (other.m_count == 0)
        return true;
    unsigned needed = m_count + other.m_count;
    // Grows once the combined count reaches capacity. An empty array grows to exactly other's
    // count; otherwise it grows to twice the combined count. For example, 3 held with capacity 4
    // plus 2 more grows to 10.
    if (needed >= m_capacity && !Grow(m_capacity == 0 ? other.m_count : needed * 2))
        return false;
    std::memcpy(&m_items[m_count], other.m_items, other.m_count * sizeof(AM_MEDIA_TYPE));
    m_count = needed;
    other.m_count = 0;
    return true;
}

void CMediaTypeArray::RemoveAll()
{
    for (unsigned i = 0; i < m_count; ++i)
        FreeMediaTypeContents(&m_items[i]);
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// Rebuilds the array from a reset enumerator, taking one type per Next call. S_FALSE from Next is
// the normal end and maps to S_OK. Any other stop empties the array and returns the stopping code.
HRESULT CMediaTypeArray::FillFromEnum(IEnumMediaTypes* e)
{
    if (!e)
        return E_INVALIDARG;
    RemoveAll();
    HRESULT hr = SafeEnumReset(e);
    if (FAILED(hr))
        return hr;
    for (;;) {
        AM_MEDIA_TYPE* pmt = nullptr;
        hr = SafeEnumNext(e, 1, &pmt, nullptr);
        if (hr != S_OK)
            break;
        if (!pmt) {
            hr = E_FAIL;
            break;
        }
        HRESULT add = AddAndFree(pmt);
        // A failed AddAndFree has not taken ownership of the type, so the type is destroyed here.
        if (FAILED(add)) {
            DestroyMediaType(pmt);
            hr = add;
            break;
        }
    }
    if (hr == S_FALSE)
        return S_OK;
    RemoveAll();
    return hr;
}

// Collects the pin's types into a temporary array first, so a failed or out-of-sync pass leaves
// this array untouched. S_FALSE means the pin listed no types.
HRESULT CMediaTypeArray::AddPinMediaTypes(IPin* pin)
{
    if (!pin)
        return E_INVALIDARG;
    IEnumMediaTypes* e = nullptr;
    HRESULT hr = SafeEnumMediaTypes(pin, &e);
    if (hr != S_OK) {
        if (e)
            e->Release();
        // Of the success codes other than S_OK, only S_FALSE is passed on; every other one becomes
        // E_FAIL.
        return hr == S_FALSE || FAILED(hr) ? hr : E_FAIL;
    }
    CMediaTypeArray temp;
    hr = temp.FillFromEnum(e);
    // Each retry refills from the same enumerator, which FillFromEnum resets first.
    for (int retry = 0; hr == VFW_E_ENUM_OUT_OF_SYNC && retry < kOutOfSyncRetries; ++retry)
        hr = temp.FillFromEnum(e);
    if (hr == S_OK) {
        if (temp.GetCount() == 0)
            hr = S_FALSE;
        else if (!Append(temp))
            hr = E_OUTOFMEMORY;
    } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    if (e)
        e->Release();
    return hr;
}

// ---------------------------------------------------------------- predicates

HRESULT CheckPinDirection(IPin* pin, PIN_DIRECTION dir)
{
    PIN_DIRECTION actual;
    // Returns S_OK when the direction equals dir and S_FALSE when it differs. A success code other
    // than S_OK from QueryDirection becomes E_FAIL.
    HRESULT hr = SafeQueryDirection(pin, &actual);
    if (FAILED(hr))
        return hr;
    if (hr != S_OK)
        return E_FAIL;
    return actual == dir ? S_OK : S_FALSE;
}

// Returns S_OK when the pin's connection state matches connected, and S_FALSE otherwise. A link
// counts only if the peer's ConnectedTo names this same pin; a one-sided link gives E_FAIL.
HRESULT CheckPinConnected(IPin* pin, bool connected)
{
    IPin* peer = nullptr;
    HRESULT hr = SafeConnectedTo(pin, &peer);
    // VFW_E_NOT_CONNECTED is a failure code, so it must be tested before the FAILED check would
    // return it.
    if (hr == VFW_E_NOT_CONNECTED)
        return connected ? S_FALSE : S_OK;
    if (FAILED(hr))
        return hr;
    if (hr != S_OK || !peer) {
        if (peer)
            peer->Release();
        return E_FAIL;
    }
    IPin* back = nullptr;
    hr = SafeConnectedTo(peer, &back);
    bool consistent = hr == S_OK && back && IsSameComObject(back, pin);
    // Both references are released before any result is returned.
    if (back)
        back->Release();
    peer->Release();
    if (!consistent)
        return E_FAIL;
    return connected ? S_OK : S_FALSE;
}

HRESULT CheckPinConnectionType(IPin* pin, const GUID& majorType, const GUID& subtype)
{
    // GUID_NULL in either part acts as a wildcard, so passing both as GUID_NULL would match
    // everything and is refused.
    if (majorType == GUID_NULL && subtype == GUID_NULL)
        return E_INVALIDARG;
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    HRESULT hr = SafeConnectionMediaType(pin, &mt);
    if (FAILED(hr)) {
        return hr;
    }
    if (hr != S_OK) {
        // A success code other than S_OK still frees whatever the call may have put into mt.
        FreeMediaTypeContents(&mt);
        return E_FAIL;
    }
    bool match =
        (majorType == GUID_NULL || majorType == mt.majortype) && (subtype == GUID_NULL || subtype == mt.subtype);
    FreeMediaTypeContents(&mt);
    return match ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- selectors

HRESULT CPinSelection::Match(IPin* pin)
{
    // A pin already in m_selected gets S_FALSE, so a later SelectFromFilter does not add it again.
    return m_selected.Find(pin) < 0 ? S_OK : S_FALSE;
}

// The base match runs first, so already-selected pins are skipped without querying their
// direction.
HRESULT CPinSelDir::Match(IPin* pin)
{
    HRESULT hr = CPinSelection::Match(pin);
    if (hr != S_OK)
        return hr;
    return CheckPinDirection(pin, m_dir);
}

// Stops at the first result other than S_OK. The checks run in order: not yet selected, direction,
// connected both ways, then connection type.
HRESULT CPinSelConnectedWithType::Match(IPin* pin)
{
    HRESULT hr = CPinSelection::Match(pin);
    if (hr == S_OK)
        hr = CheckPinDirection(pin, m_dir);
    if (hr == S_OK)
        hr = CheckPinConnected(pin, true);
    if (hr == S_OK)
        hr = CheckPinConnectionType(pin, m_major, m_sub);
    return hr;
}

// Collects into out each enumerated pin whose Match gives S_OK. S_FALSE skips a pin, and other
// success codes become E_FAIL. Any failure stops the pass, empties out and is returned.
HRESULT CPinSelection::Select(IEnumPins* pins, CInterfaceArray* out)
{
    if (!pins)
        return E_INVALIDARG;
    // Emptying out first lets a retry after VFW_E_ENUM_OUT_OF_SYNC start from nothing.
    out->RemoveAll();
    HRESULT hr = SafeEnumReset(pins);
    if (FAILED(hr))
        return hr;
    for (;;) {
        IPin* pin = nullptr;
        hr = SafeEnumNext(pins, 1, &pin, nullptr);
        if (hr != S_OK) {
            if (pin)
                pin->Release();
            break;
        }
        HRESULT m = Match(pin);
        if (m == S_OK) {
            // Add takes its own reference, so the enumerator's reference is released below in
            // every case.
            if (!out->Add(pin))
                m = E_OUTOFMEMORY;
        } else if (m > 0 && m != S_FALSE) {
            m = E_FAIL;
        }
        if (pin)
            pin->Release();
        if (FAILED(m)) {
            hr = m;
            break;
        }
    }
    if (hr == S_FALSE)
        return S_OK;
    // Next ended with a success code other than S_FALSE, which counts as E_FAIL.
    if (SUCCEEDED(hr))
        hr = E_FAIL;
    out->RemoveAll();
    return hr;
}

// Adds matching pins to m_selected only after a complete pass succeeds. S_FALSE means none
// matched, and a pass still out of sync after the retries returns that failure.
HRESULT CPinSelection::SelectFromFilter(IBaseFilter* filter)
{
    if (!filter)
        return E_INVALIDARG;
    IEnumPins* pins = nullptr;
    HRESULT hr = SafeEnumPins(filter, &pins);
    if (hr != S_OK) {
        if (pins)
            pins->Release();
        return hr == S_FALSE || FAILED(hr) ? hr : E_FAIL;
    }
    CInterfaceArray found;
    hr = Select(pins, &found);
    for (int retry = 0; hr == VFW_E_ENUM_OUT_OF_SYNC && retry < kOutOfSyncRetries; ++retry)
        hr = Select(pins, &found);
    // The enumerator is released on every path past this point, before the results are merged.
    pins->Release();
    if (hr == S_OK) {
        if (found.GetCount() == 0)
            return S_FALSE;
        if (!m_selected.AddAll(found))
            return E_OUTOFMEMORY;
        return S_OK;
    }
    return FAILED(hr) ? hr : E_FAIL;
}
