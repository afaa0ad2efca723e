// An enumerator (IEnumFilters, IEnumMoniker, ...) over a fixed list of
// interface pointers, each held with one reference while the enumerator
// lives. Next, Skip, Reset and Clone as the enumerator interfaces define them.
#pragma once

#include <algorithm>
#include <vector>
#include "platform/com.h"

template <class IEnum, class Item>
class CInterfaceEnum final : public VgRefCounted<IEnum> {
public:
    explicit CInterfaceEnum(const std::vector<Item*>& items, size_t pos = 0) : m_items(items), m_pos(pos)
    {
        for (Item* item : m_items)
            item->AddRef();
    }

    // A new enumerator with one reference for the caller.
    static IEnum* Create(const std::vector<Item*>& items)
    {
        IEnum* e = new CInterfaceEnum(items);
        e->AddRef();
        return e;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != VG_UUIDOF(IEnum))
            return E_NOINTERFACE;
        *ppv = static_cast<IEnum*>(this);
        this->AddRef();
        return S_OK;
    }
    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override
    {
        if (!out)
            return E_POINTER;
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        ULONG n = 0;
        for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) {
            out[n] = m_items[m_pos];
            out[n]->AddRef();
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        size_t left = m_items.size() - m_pos;
        m_pos += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** e) override
    {
        if (!e)
            return E_POINTER;
        *e = new CInterfaceEnum(m_items, m_pos);
        (*e)->AddRef();
        return S_OK;
    }

private:
    ~CInterfaceEnum() override
    {
        for (Item* item : m_items)
            item->Release();
    }

    std::vector<Item*> m_items;
    size_t m_pos;
};
