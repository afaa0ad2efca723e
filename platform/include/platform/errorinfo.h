// Error objects: the words a COM object gives with a failure. An object
// that fails a call stores an error object for the calling thread
// (SetErrorInfo) and answers ISupportErrorInfo for the interface; the
// caller takes the object (GetErrorInfo) and reads its description.
#pragma once

#include "platform/oleauto.h"

VG_DEFINE_IID(IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
VG_DEFINE_IID(ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
VG_DEFINE_IID(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);

// What a failure was: the interface that defines it, the source (a ProgID),
// the description, and a help file and context.
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

// Fills an error object made by CreateErrorInfo; a null text stores none.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// S_OK when the object's failures of the interface come with an error
// object, S_FALSE otherwise.
struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// A new, empty error object; E_INVALIDARG for a null out-pointer.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (null: none) the thread's error object, releasing the one
// it replaces. dwReserved must be 0 (E_INVALIDARG otherwise).
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the thread's error object to the caller and leaves the thread
// without one: S_OK, or S_FALSE with *pperrinfo null when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Stores an error object with the description (and the interface that
// failed) for the calling thread; a null or empty description clears the
// thread's error object instead. Returns hr, so that a failing method can
// end with `return VgReportError(hr, iid, text);`.
HRESULT VgReportError(HRESULT hr, REFIID iid, const OLECHAR* description);
