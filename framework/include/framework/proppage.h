// Property page support: ISpecifyPropertyPages for filters and the
// IPropertyPage implementation every filter's page is built on. The page's
// dialog is a headless CDialogModel; the page class T supplies
//   static const WCHAR* PageTitle();   static int DialogId();
//   HRESULT OnConnect(IUnknown* object);   void OnDisconnect();
//   void OnInitDialog();   void OnDeactivate();   HRESULT OnApplyChanges();
//   and whatever message handlers its controls need (OnCommand, OnScroll ...).
// Every hook has a default here.
#pragma once

#include <memory>
#include <vector>
#include "framework/comobject.h"
#include "platform/com.h"
#include "platform/dialog.h"
#include "platform/dshow.h"
#include "platform/strings.h"

// ISpecifyPropertyPages of a filter whose page class id is T::GetPropertyPageCLSID().
template <class T>
class ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages {
public:
    HRESULT GetPages(CAUUID* pPages) override
    {
        if (!pPages)
            return E_POINTER;
        pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pPages->pElems) {
            pPages->cElems = 0;
            return E_OUTOFMEMORY;
        }
        pPages->cElems = 1;
        pPages->pElems[0] = T::GetPropertyPageCLSID();
        return S_OK;
    }
};

template <class T>
class CPropertyPageImpl : public CComObjectRootBase, public IPropertyPage {
public:
    CPropertyPageImpl() = default;
    ~CPropertyPageImpl() override
    {
        ReleaseObjects();
        if (m_pSite)
            m_pSite->Release();
    }

    T* Self() { return static_cast<T*>(this); }
    IUnknown* CanonicalUnknown() { return static_cast<IPropertyPage*>(this); }
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IPropertyPage)
            return ReturnInterface(static_cast<IPropertyPage*>(this), ppv);
        return E_NOINTERFACE;
    }

    // ---- default hooks
    static const WCHAR* PageTitle() { return u""; }
    static int DialogId() { return 106; }
    static SIZE PageSize() { return SIZE{300, 200}; }
    HRESULT OnConnect(IUnknown*) { return S_OK; }
    void OnDisconnect() {}
    void OnInitDialog() {}
    void OnDeactivate() {}
    HRESULT OnApplyChanges() { return S_OK; }

    // ---- IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* site) override
    {
        if (site && m_pSite)
            return E_UNEXPECTED;
        if (site)
            site->AddRef();
        if (m_pSite)
            m_pSite->Release();
        m_pSite = site;
        return S_OK;
    }

    HRESULT Activate(HWND, LPCRECT, BOOL) override
    {
        if (m_dialog)
            return E_UNEXPECTED;
        m_dialog = std::make_unique<CDialogModel>(T::DialogId());
        Self()->OnInitDialog();
        return S_OK;
    }

    HRESULT Deactivate() override
    {
        if (!m_dialog)
            return E_UNEXPECTED;
        Self()->OnDeactivate();
        m_dialog.reset();
        return S_OK;
    }

    HRESULT GetPageInfo(PROPPAGEINFO* info) override
    {
        if (!info)
            return E_POINTER;
        const WCHAR* title = T::PageTitle();
        int n = lstrlenW(title) + 1;
        info->cb = sizeof(PROPPAGEINFO);
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(static_cast<SIZE_T>(n) * sizeof(WCHAR)));
        if (!info->pszTitle)
            return E_OUTOFMEMORY;
        lstrcpynW(info->pszTitle, title, n);
        info->size = T::PageSize();
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }

    HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) override
    {
        if (cObjects == 0) {
            if (!m_objects.empty())
                Self()->OnDisconnect();
            ReleaseObjects();
            return S_OK;
        }
        if (!ppUnk || !ppUnk[0])
            return E_POINTER;
        if (!m_objects.empty()) {
            Self()->OnDisconnect();
            ReleaseObjects();
        }
        HRESULT hr = Self()->OnConnect(ppUnk[0]);
        if (FAILED(hr))
            return hr;
        for (ULONG i = 0; i < cObjects; ++i) {
            if (ppUnk[i])
                ppUnk[i]->AddRef();
            m_objects.push_back(ppUnk[i]);
        }
        return S_OK;
    }

    HRESULT Show(UINT nCmdShow) override
    {
        m_visible = nCmdShow != SW_HIDE;
        return S_OK;
    }
    HRESULT Move(LPCRECT) override { return S_OK; }
    HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    HRESULT Apply() override
    {
        if (!m_bDirty)
            return S_OK;
        HRESULT hr = Self()->OnApplyChanges();
        if (SUCCEEDED(hr))
            SetDirty(false);
        return hr;
    }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

    // ---- for the page class
    void SetDirty(bool dirty = true)
    {
        m_bDirty = dirty;
        if (m_pSite)
            m_pSite->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
    }
    bool IsDirty() const { return m_bDirty; }
    // The active dialog, null while the page is not active.
    CDialogModel* Dialog() const { return m_dialog.get(); }
    IUnknown* Object() const { return m_objects.empty() ? nullptr : m_objects[0]; }
    // Every object the page was given, in order.
    const std::vector<IUnknown*>& Objects() const { return m_objects; }
    IPropertyPageSite* Site() const { return m_pSite; }

private:
    void ReleaseObjects()
    {
        for (IUnknown* p : m_objects)
            if (p)
                p->Release();
        m_objects.clear();
    }

    IPropertyPageSite* m_pSite = nullptr;
    std::vector<IUnknown*> m_objects;
    std::unique_ptr<CDialogModel> m_dialog;
    bool m_bDirty = false;
    bool m_visible = false;
};
