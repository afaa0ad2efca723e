// CCoLinkenrol: the Automation class that registers and removes virtual
// capture devices. It keeps no state; every call works on the registry.
#pragma once

#include "framework/comobject.h"
#include "linkenrol/linkenrol.h"

namespace linkenrol {

// The DISPID table of ILinkenrol (also the type library's description).
extern const VgDispInterface kLinkenrolDispatch;

class CCoLinkenrol : public CComObjectRootBase, public VgDualDispatch<ILinkenrol, &kLinkenrolDispatch> {
public:
    const char* GetObjectName() const override { return "CCoLinkenrol"; }

    // Aggregates the free-threaded marshaler.
    HRESULT FinalConstruct();
    void FinalRelease();

    IUnknown* CanonicalUnknown() { return static_cast<ILinkenrol*>(this); }
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    HRESULT RegisterVLSource(BSTR _bsFilterName, LONG _bAudio, BSTR _bsSinkToConnect, LONG _bDirectConnect,
                             LONG _bShowPropPage) override;
    HRESULT UnregisterVLSource(BSTR _bsFilterName, LONG _bAudio) override;
    HRESULT UnregisterAll() override;

private:
    CModuleLockHolder m_moduleLock;
    IUnknown* m_pUnkMarshaler = nullptr;
};

// A new object in this process, without CoCreateInstance and without an
// initialised apartment; *object holds its one reference. E_POINTER for a
// null pointer, E_OUTOFMEMORY, or the failure to create the marshaler.
HRESULT CreateLinkenrolObject(CComObject<CCoLinkenrol>** object);

}  // namespace linkenrol
