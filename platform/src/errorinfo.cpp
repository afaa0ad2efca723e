// The error object and the thread's slot for it.
#include "platform/errorinfo.h"

#include <new>

#include "platform/com.h"

namespace {

// One error record, written through ICreateErrorInfo and read through IErrorInfo. Each string is
// an owned BSTR that the destructor frees.
class ErrorObject final : public VgRefCounted<IErrorInfo, ICreateErrorInfo> {
public:
    ~ErrorObject() override
    {
        SysFreeString(m_source);
        SysFreeString(m_description);
        SysFreeString(m_helpFile);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // IUnknown is answered through IErrorInfo, so every IUnknown query returns the same
        // pointer.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT GetGUID(GUID* pGUID) override
    {
        if (!pGUID)
            return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return CopyOut(m_source, out); }
    HRESULT GetDescription(BSTR* out) override { return CopyOut(m_description, out); }
    HRESULT GetHelpFile(BSTR* out) override { return CopyOut(m_helpFile, out); }
    HRESULT GetHelpContext(DWORD* out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override
    {
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return Store(text, &m_source); }
    HRESULT SetDescription(LPOLESTR text) override { return Store(text, &m_description); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Store(text, &m_helpFile); }
    HRESULT SetHelpContext(DWORD context) override
    {
        m_helpContext = context;
        return S_OK;
    }

private:
    // Returns a fresh copy that the caller frees; an unset field gives null with S_OK. Copying by
    // SysStringLen keeps any embedded zero characters.
    static HRESULT CopyOut(BSTR text, BSTR* out)
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (!text)
            return S_OK;
        *out = SysAllocStringLen(text, SysStringLen(text));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // The new copy is made before the old one is freed, so on out of memory the field keeps its
    // old value. Null text clears the field.
    static HRESULT Store(LPOLESTR text, BSTR* field)
    {
        BSTR copy = nullptr;
        if (text && !(copy = SysAllocString(text)))
            return E_OUTOFMEMORY;
        SysFreeString(*field);
        *field = copy;
        return S_OK;
    }

    GUID m_guid{};
    BSTR m_source = nullptr;
    BSTR m_description = nullptr;
    BSTR m_helpFile = nullptr;
    DWORD m_helpContext = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadErrorSlot {
    IErrorInfo* info = nullptr;
    ~ThreadErrorSlot()
    {
        if (info)
            info->Release();
    }
};
// Each thread has its own slot, and its destructor releases any remaining error object when that
// thread exits.
thread_local ThreadErrorSlot t_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    // The nothrow allocation turns failure into E_OUTOFMEMORY with *pperrinfo left null.
    auto* object = new (std::nothrow) ErrorObject();
    *pperrinfo = object;
    if (!object)
        return E_OUTOFMEMORY;
    object->AddRef();
    return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    if (dwReserved != 0)
        return E_INVALIDARG;
    // The new object is AddRef'd before the old one is released, so setting the same object again
    // never drops its last reference.
    if (perrinfo)
        perrinfo->AddRef();
    IErrorInfo* old = t_error.info;
    t_error.info = perrinfo;
    if (old)
        old->Release();
    return S_OK;
}

// Hands the slot's reference to the caller and empties the slot, so an immediate second call
// returns S_FALSE.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0)
        return E_INVALIDARG;
    *pperrinfo = t_error.info;
    t_error.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}

// Always returns hr unchanged. A null or empty description, or any failure while building the
// record, clears the thread's error rather than leaving an older one in place.
HRESULT VgReportError(HRESULT hr, REFIID iid, const OLECHAR* description)
{
    if (!description || !*description) {
        SetErrorInfo(0, nullptr);
        return hr;
    }
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    if (FAILED(CreateErrorInfo(&create)) || FAILED(create->SetGUID(iid)) ||
        FAILED(create->SetDescription(const_cast<LPOLESTR>(description))) || FAILED(create->QueryInterface(&info))) {
        SetErrorInfo(0, nullptr);
        return hr;
    }
    // SetErrorInfo adds its own reference, so the stored object outlives the local holders.
    SetErrorInfo(0, info);
    return hr;
}
