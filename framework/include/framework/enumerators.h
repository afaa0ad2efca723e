// The enumerator template behind IEnumPins and IEnumMediaTypes, with the
// two accessors: the pins of a filter and the media types of a pin.
#pragma once

#include "framework/comobject.h"
#include "framework/media_type.h"
#include "platform/dshow.h"

// Accessor of a filter's pins: asks the filter's GetPin hook. Holds the
// filter with one reference through its IBaseFilter.
template <class Filter>
class CPinAccessor {
public:
    using Owner = Filter;
    using Item = IPin*;
    using EnumInterface = IEnumPins;

    // The copy operations are deleted, so each accessor keeps exactly the one owner reference it
    // took in SetFilter.
    CPinAccessor() = default;
    CPinAccessor(const CPinAccessor&) = delete;
    CPinAccessor& operator=(const CPinAccessor&) = delete;
    ~CPinAccessor() { SetFilter(nullptr); }

    // Takes the new filter's reference before dropping the old one, so passing the filter already
    // held never releases its last reference in between; null just releases the current one.
    void SetFilter(Filter* f)
    {
        if (f)
            f->GetBaseFilter()->AddRef();
        if (m_pFilter)
            m_pFilter->GetBaseFilter()->Release();
        m_pFilter = f;
    }
    void SetOwner(Owner* o) { SetFilter(o); }
    Owner* GetOwner() const { return m_pFilter; }

    // The filter's GetPin decides the answer; Next stops at the first answer other than S_OK, and
    // only VFW_E_ENUM_OUT_OF_SYNC marks the enumerator out of sync.
    HRESULT GetItem(unsigned index, Item* out) { return m_pFilter->GetPin(static_cast<int>(index), out); }
    static void FreeItem(Item item)
    {
        if (item)
            item->Release();
    }

private:
    Filter* m_pFilter = nullptr;
};

// Accessor of a pin's media types: the pin class's GetMediaType (index,
// AM_MEDIA_TYPE**). Holds the pin with one reference through its IPin.
template <class Pin>
class CMediaTypesAccessor {
public:
    using Owner = Pin;
    using Item = AM_MEDIA_TYPE*;
    using EnumInterface = IEnumMediaTypes;

    CMediaTypesAccessor() = default;
    CMediaTypesAccessor(const CMediaTypesAccessor&) = delete;
    CMediaTypesAccessor& operator=(const CMediaTypesAccessor&) = delete;
    ~CMediaTypesAccessor() { SetOwner(nullptr); }

    // Same order as CPinAccessor::SetFilter: the new pin's reference through IPin comes first,
    // then the old one is released.
    void SetOwner(Owner* p)
    {
        if (p)
            static_cast<IPin*>(p)->AddRef();
        if (m_pPin)
            static_cast<IPin*>(m_pPin)->Release();
        m_pPin = p;
    }
    Owner* GetOwner() const { return m_pPin; }

    HRESULT GetItem(unsigned index, Item* out) { return m_pPin->GetMediaType(static_cast<int>(index), out); }
    // Each fetched media type goes to DestroyMediaType when Next discards it after a failure or
    // Probe has checked it.
    static void FreeItem(Item item) { DestroyMediaType(item); }

private:
    Pin* m_pPin = nullptr;
};

// The enumerator logic over an accessor.
template <class Accessor>
class CComDSEnumImpl : public CComObjectRootBase, public Accessor::EnumInterface {
public:
    using Item = typename Accessor::Item;
    using Owner = typename Accessor::Owner;
    using EnumInterface = typename Accessor::EnumInterface;

    IUnknown* CanonicalUnknown() { return static_cast<EnumInterface*>(this); }
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == VG_UUIDOF(EnumInterface))
            return ReturnInterface(static_cast<EnumInterface*>(this), ppv);
        return E_NOINTERFACE;
    }

    // Called once right after creation by CreateEnumerator; the position is an index into the
    // owner's items, and a new enumerator starts in sync.
    void Init(Owner* owner, unsigned position)
    {
        m_accessor.SetOwner(owner);
        m_position = position;
        m_outOfSync = false;
    }

    // Fetches one item at a time and advances the position per item; a null fetched pointer is
    // allowed only for celt up to 1. Example: celt 3 with two items left gives *fetched 2 and
    // S_FALSE.
    HRESULT Next(ULONG celt, Item* items, ULONG* fetched) override
    {
        if (!items)
            return E_POINTER;
        if (!fetched && celt > 1)
            return E_INVALIDARG;
        if (m_outOfSync)
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG count = 0;
        HRESULT hr = S_OK;
        while (count < celt) {
            Item item{};
            hr = m_accessor.GetItem(m_position, &item);
            if (hr != S_OK)
                break;
            items[count++] = item;
            ++m_position;
        }
        // On a failure the call is all or nothing: items already fetched are freed, their slots
        // nulled and the position moved back by their count, so the caller owns nothing and a
        // retry starts where this call did.
        if (FAILED(hr)) {
            for (ULONG i = 0; i < count; ++i) {
                Accessor::FreeItem(items[i]);
                items[i] = nullptr;
            }
            m_position -= count;
            // The out-of-sync state sticks: Next, Skip and Clone refuse until Reset clears it.
            if (hr == VFW_E_ENUM_OUT_OF_SYNC)
                m_outOfSync = true;
            return hr;
        }
        if (fetched)
            *fetched = count;
        return count == celt ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG n) override
    {
        if (m_outOfSync)
            return VFW_E_ENUM_OUT_OF_SYNC;
        // Probes the last item the skip would pass, index m_position + n - 1; n 0 probes the
        // current position. Only a failure code stops the skip; any success code, S_FALSE
        // included, moves the position by n and is returned.
        HRESULT hr = Probe(n == 0 ? m_position : m_position + n - 1);
        if (FAILED(hr))
            return hr;
        m_position += n;
        return hr;
    }

    HRESULT Reset() override
    {
        m_position = 0;
        m_outOfSync = false;
        return S_OK;
    }

    HRESULT Clone(EnumInterface** pp) override
    {
        if (m_outOfSync)
            return VFW_E_ENUM_OUT_OF_SYNC;
        // The clone starts at this enumerator's position, made only after a probe of that position
        // has not failed.
        HRESULT hr = Probe(m_position);
        if (FAILED(hr))
            return hr;
        return CreateEnumerator(pp, m_accessor.GetOwner(), m_position);
    }

    // A new enumerator over owner at position, returned through its
    // enumerator interface.
    static HRESULT CreateEnumerator(EnumInterface** pp, Owner* owner, unsigned position);

protected:
    CComDSEnumImpl() = default;

private:
    // Fetches and at once frees one item just to learn the owner's answer at index.
    HRESULT Probe(unsigned index)
    {
        Item item{};
        HRESULT hr = m_accessor.GetItem(index, &item);
        if (hr == S_OK)
            Accessor::FreeItem(item);
        if (hr == VFW_E_ENUM_OUT_OF_SYNC)
            m_outOfSync = true;
        return hr;
    }

    // Each enumerator holds one module lock for as long as it lives.
    CModuleLockHolder m_moduleLock;
    Accessor m_accessor;
    unsigned m_position = 0;
    bool m_outOfSync = false;
};

// The class CComObject wraps; it adds nothing, and the implementation's constructor stays
// protected, so enumerators are made through CreateEnumerator.
template <class Accessor>
class CComDSEnum : public CComDSEnumImpl<Accessor> {
};

template <class Accessor>
HRESULT CComDSEnumImpl<Accessor>::CreateEnumerator(EnumInterface** pp, Owner* owner, unsigned position)
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    if (!owner)
        return E_INVALIDARG;
    // Create hands back one reference; QueryInterface adds the caller's and Release drops the
    // creation one, leaving exactly the reference in *pp, or destroying the object when the query
    // failed.
    CComObject<CComDSEnum<Accessor>>* p = nullptr;
    HRESULT hr = CComObject<CComDSEnum<Accessor>>::Create(nullptr, &p);
    if (FAILED(hr))
        return hr;
    p->Init(owner, position);
    hr = p->QueryInterface(VG_UUIDOF(EnumInterface), reinterpret_cast<void**>(pp));
    p->Release();
    return hr;
}
