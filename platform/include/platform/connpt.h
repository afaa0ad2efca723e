// Connection points: the outgoing-interface protocol of Automation objects
// (IConnectionPointContainer, IConnectionPoint and their enumerators), the
// growable sink array that hands out cookies, and enumerators over
// snapshots.
#pragma once

#include <vector>
#include "platform/unknown.h"

#define CONNECT_E_FIRST VG_HR(0x80040200)

struct IConnectionPoint;
struct IConnectionPointContainer;

struct tagCONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
typedef tagCONNECTDATA CONNECTDATA;
typedef CONNECTDATA* LPCONNECTDATA;

VG_DEFINE_IID(IEnumConnections, 0xB196B287, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
VG_DEFINE_IID(IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
VG_DEFINE_IID(IEnumConnectionPoints, 0xB196B285, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
VG_DEFINE_IID(IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// Items handed out by Next carry a reference the caller releases.
struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* piid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppContainer) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// The sinks of one connection point. Slot i holds the sink of cookie i + 1
// (null when free); Add takes the first free slot and doubles the array when
// none is left (4 slots at first, the new ones free). Not locked: the owner
// guards it. The array holds the pointers it is given without referencing
// them; the owner references what it adds and releases what it removes.
class CComDynamicUnkArray {
public:
    CComDynamicUnkArray() = default;
    CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
    CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

    // The cookie of the new slot; 0 for a null sink or when memory runs out.
    DWORD Add(IUnknown* sink);
    // Frees the cookie's slot; false for a cookie that names no sink.
    bool Remove(DWORD cookie);
    // The slot count (the capacity) and a slot's sink (null when free or i
    // is beyond the capacity).
    int GetSize() const { return static_cast<int>(m_slots.size()); }
    IUnknown* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_slots[i] : nullptr; }
    IUnknown* GetCookieSink(DWORD cookie) const { return GetAt(static_cast<int>(cookie) - 1); }
    // Empties the array and returns what it held, for the owner to release.
    std::vector<IUnknown*> TakeAll();

private:
    std::vector<IUnknown*> m_slots;
};

// An enumerator over a copy of `items`; each copied pointer is referenced by
// the enumerator (and again for each item that Next hands out).
HRESULT VgCreateConnectionEnumerator(const CONNECTDATA* items, ULONG count, IEnumConnections** ppEnum);
HRESULT VgCreateConnectionPointEnumerator(IConnectionPoint* const* items, ULONG count, IEnumConnectionPoints** ppEnum);
