// Connection points: the sink array and the snapshot enumerators.
#include "platform/connpt.h"

#include <new>
#include "platform/com.h"

// Reuses the first empty slot, or else doubles the vector, starting from 4. The cookie is the slot
// index plus one, so 0 means a null sink or failed growth. For example, a fifth sink grows 4 slots
// to 8 and gets cookie 5.
DWORD CComDynamicUnkArray::Add(IUnknown* sink)
{
    if (!sink)
        return 0;
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (!m_slots[i]) {
            m_slots[i] = sink;
            return static_cast<DWORD>(i + 1);
        }
    const size_t old = m_slots.size();
    try {
        m_slots.resize(old ? old * 2 : 4, nullptr);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_slots[old] = sink;
    return static_cast<DWORD>(old + 1);
}

bool CComDynamicUnkArray::Remove(DWORD cookie)
{
    // Rejects 0, cookies past the end and slots already empty. A freed cookie may be handed out
    // again by a later Add.
    if (cookie == 0 || cookie > m_slots.size() || !m_slots[cookie - 1])
        return false;
    m_slots[cookie - 1] = nullptr;
    return true;
}

// Returns the non-null sinks in slot order and empties the array, so every earlier cookie stops
// being valid. No Release is done here.
std::vector<IUnknown*> CComDynamicUnkArray::TakeAll()
{
    std::vector<IUnknown*> held;
    for (IUnknown* p : m_slots)
        if (p)
            held.push_back(p);
    m_slots.clear();
    return held;
}

namespace {

// Hold and Drop give each item type its reference rule: the pUnk inside a CONNECTDATA, or the
// connection point itself.
template <class Item>
void Hold(Item& item);
template <class Item>
void Drop(Item& item);
template <>
void Hold(CONNECTDATA& item)
{
    item.pUnk->AddRef();
}
template <>
void Drop(CONNECTDATA& item)
{
    item.pUnk->Release();
}
template <>
void Hold(IConnectionPoint*& item)
{
    item->AddRef();
}
template <>
void Drop(IConnectionPoint*& item)
{
    item->Release();
}

// An enumerator over a fixed copy of the items. Each item is held for the enumerator's lifetime,
// so later changes to the source do not show.
template <class Enum, class Item>
class SnapshotEnum final : public VgRefCounted<Enum> {
public:
    explicit SnapshotEnum(std::vector<Item> items) : m_items(std::move(items))
    {
        for (Item& i : m_items)
            Hold(i);
    }
    ~SnapshotEnum() override
    {
        for (Item& i : m_items)
            Drop(i);
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == VG_UUIDOF(Enum)) {
            *ppv = static_cast<Enum*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // fetched may be null only when count is 1. For example, with 3 items and position 2, Next(2)
    // copies one item, sets fetched to 1 and returns S_FALSE. Each copied item gets its own
    // reference for the caller.
    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override
    {
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) {
            out[n] = m_items[m_pos];
            Hold(out[n]);
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const size_t left = m_items.size() - m_pos;
        // m_pos never passes the size, so left cannot wrap. For example, Skip(5) with 2 items left
        // moves to the end and returns S_FALSE.
        m_pos += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(Enum** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        // The copy's constructor takes its own references on the items, and the clone keeps this
        // enumerator's position.
        auto* copy = new (std::nothrow) SnapshotEnum(m_items);
        *ppEnum = copy;
        if (!copy)
            return E_OUTOFMEMORY;
        copy->m_pos = m_pos;
        copy->AddRef();
        return S_OK;
    }

private:
    std::vector<Item> m_items;
    size_t m_pos = 0;
};

template <class Enum, class Item>
HRESULT MakeEnum(const Item* items, ULONG count, Enum** ppEnum)
{
    // A count of 0 with null items is allowed and gives an empty enumerator.
    if (!ppEnum || (count && !items))
        return E_POINTER;
    *ppEnum = nullptr;
    try {
        auto* e = new SnapshotEnum<Enum, Item>(std::vector<Item>(items, items + count));
        e->AddRef();
        *ppEnum = e;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

HRESULT VgCreateConnectionEnumerator(const CONNECTDATA* items, ULONG count, IEnumConnections** ppEnum)
{
    return MakeEnum<IEnumConnections, CONNECTDATA>(items, count, ppEnum);
}

HRESULT VgCreateConnectionPointEnumerator(IConnectionPoint* const* items, ULONG count, IEnumConnectionPoints** ppEnum)
{
    return MakeEnum<IEnumConnectionPoints, IConnectionPoint*>(items, count, ppEnum);
}
