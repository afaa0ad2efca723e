// Headless property page hosting.
#include "platform/proppage.h"

#include "platform/com.h"

// Both IUnknown and IPropertyPageSite get the same IPropertyPageSite pointer, with one reference
// added. Any other interface leaves *ppv null and returns E_NOINTERFACE.
HRESULT CVgPropertyPageSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPropertyPageSite)
        return E_NOINTERFACE;
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
}

ULONG CVgPropertyPageSite::AddRef()
{
    return __atomic_add_fetch(&m_ref, 1, __ATOMIC_SEQ_CST);
}

ULONG CVgPropertyPageSite::Release()
{
    // The count after the decrement is returned, not m_ref, because the object may already be
    // deleted.
    ULONG n = __atomic_sub_fetch(&m_ref, 1, __ATOMIC_SEQ_CST);
    if (n == 0)
        delete this;
    return n;
}

HRESULT CVgPropertyPageSite::OnStatusChange(DWORD dwFlags)
{
    // OnStatusChange counts the calls and keeps the last flags, so the host can see whether a page
    // reported changes.
    ++m_changes;
    m_lastFlags = dwFlags;
    return S_OK;
}

HRESULT CVgPropertyPageSite::GetLocaleID(LCID* pLocaleID)
{
    if (!pLocaleID)
        return E_POINTER;
    *pLocaleID = 0x0409;
    return S_OK;
}

HRESULT CVgPropertyPageSite::GetPageContainer(IUnknown** ppUnk)
{
    if (ppUnk)
        *ppUnk = nullptr;
    return E_NOTIMPL;
}

HRESULT CVgPropertyPageSite::TranslateAccelerator(MSG*)
{
    return S_FALSE;
}

// The new site comes back holding the reference added here, which the caller must release.
HRESULT CVgPropertyPageSite::Create(CVgPropertyPageSite** site)
{
    if (!site)
        return E_POINTER;
    *site = new CVgPropertyPageSite();
    (*site)->AddRef();
    return S_OK;
}

// Creates, in process, every page the object lists, gives each the site (if one is given) and the
// object, and appends it to *pages. It stops at the first failure, and pages already appended stay
// in *pages for the caller to release.
HRESULT VgCreatePropertyPages(IUnknown* object, IPropertyPageSite* site, std::vector<IPropertyPage*>* pages)
{
    if (!object || !pages)
        return E_POINTER;
    ISpecifyPropertyPages* spp = nullptr;
    HRESULT hr = object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&spp));
    if (FAILED(hr))
        return hr;
    CAUUID ids = {0, nullptr};
    hr = spp->GetPages(&ids);
    spp->Release();
    if (FAILED(hr))
        return hr;
    // With an empty list the loop never runs and the result is S_FALSE.
    HRESULT result = ids.cElems ? S_OK : S_FALSE;
    for (ULONG i = 0; i < ids.cElems && SUCCEEDED(result); ++i) {
        IPropertyPage* page = nullptr;
        result = CoCreateInstance(ids.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  reinterpret_cast<void**>(&page));
        if (FAILED(result))
            break;
        if (site)
            page->SetPageSite(site);
        result = page->SetObjects(1, &object);
        if (FAILED(result)) {
            page->Release();
            break;
        }
        pages->push_back(page);
    }
    // The CLSID array is freed on every path once GetPages has succeeded.
    CoTaskMemFree(ids.pElems);
    return result;
}
