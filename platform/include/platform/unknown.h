// IUnknown, the root of every interface.
#pragma once

#include <type_traits>
#include "platform/guid.h"

VG_DEFINE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // The IID comes from the pointer's type through VG_UUIDOF, so the requested interface and the
    // receiving pointer cannot disagree.
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(VG_UUIDOF(Q), reinterpret_cast<void**>(pp));
    }

protected:
    // Protected and not virtual: code cannot delete an object through an IUnknown pointer, so its
    // lifetime ends only through Release.
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
