// Property page support: ISpecifyPropertyPages for filters and the
// IPropertyPage implementation every filter's page is built on. The page's
// dialog is a headless CDialogModel; the page class T supplies
//   static const WCHAR* PageTitle();   static int DialogId();
//   static const WCHAR* PageString(UINT id);  (its string table)
//   HRESULT OnConnect(IUnknown* object);   void OnDisconnect();
//   void OnInitDialog();   void OnDeactivate();   HRESULT OnApplyChanges();
//   BOOL ProcessWindowMessage(UINT, WPARAM, LPARAM, LRESULT&);  (its map)
//   and whatever message handlers its controls need (OnCommand, OnScroll ...).
// Every hook has a default here. The page's window (IVgPageWindow) hands
// the host's messages to the page's map.
#pragma once

#include <memory>
#include <vector>
#include "framework/comobject.h"
#include "platform/com.h"
#include "platform/dialog.h"
#include "platform/dshow.h"
#include "platform/proppage.h"
#include "platform/strings.h"

// Finds the first item of a combo box whose item data equals the value (the
// count asked anew on every round) and, with select, makes it the
// selection. The item's index, or -1 and nothing changed when none matches.
int SelectComboItemByData(CDialogModel* dialog, int comboId, LONG_PTR value, bool select);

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
class CPropertyPageImpl : public CComObjectRootBase, public IPropertyPage, public IVgPageWindow {
public:
    // A new page has no site, no objects, no string ids, no size, is not
    // dirty and has no window.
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
        if (riid == IID_IVgPageWindow)
            return ReturnInterface(static_cast<IVgPageWindow*>(this), ppv);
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
    static const WCHAR* PageString(UINT) { return nullptr; }

    // The base message map every page chains to: WM_COMMAND to the page's
    // OnCommand(id, code) when it has one, then the style handling.
    BOOL ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        if constexpr (requires(T & t) { t.OnCommand(0, 0); }) {
            if (msg == WM_COMMAND) {
                Self()->OnCommand(LOWORD(wParam), HIWORD(wParam));
                result = 0;
                return TRUE;
            }
        }
        BOOL handled = TRUE;
        result = OnStyleChanging(msg, wParam, lParam, handled);
        return handled;
    }

    // WM_STYLECHANGING: the extended style always keeps WS_EX_CONTROLPARENT,
    // so the page's controls take part in the property frame's tab order
    // (answer 0); a change of another style is let through (answer 1). Any
    // other message is not handled.
    LRESULT OnStyleChanging(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        if (msg != WM_STYLECHANGING) {
            handled = FALSE;
            return 0;
        }
        handled = TRUE;
        if (static_cast<int>(static_cast<LONG_PTR>(wParam)) != GWL_EXSTYLE)
            return 1;
        if (auto* style = reinterpret_cast<STYLESTRUCT*>(lParam))
            style->styleNew |= WS_EX_CONTROLPARENT;
        return 0;
    }

    // ---- IVgPageWindow
    CDialogModel* GetDialog() override { return m_dialog.get(); }
    HRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        LRESULT answer = 0;
        const BOOL handled = Self()->ProcessWindowMessage(msg, wParam, lParam, answer);
        if (result)
            *result = answer;
        return handled ? S_OK : S_FALSE;
    }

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
        const WCHAR* title = m_dwTitleID ? T::PageString(m_dwTitleID) : nullptr;
        info->cb = sizeof(PROPPAGEINFO);
        info->pszTitle = CopyPageString(title ? title : T::PageTitle());
        info->pszDocString = m_dwDocStringID ? CopyPageString(T::PageString(m_dwDocStringID)) : nullptr;
        info->pszHelpFile = m_dwHelpFileID ? CopyPageString(T::PageString(m_dwHelpFileID)) : nullptr;
        if (!info->pszTitle || (m_dwDocStringID && !info->pszDocString) || (m_dwHelpFileID && !info->pszHelpFile)) {
            CoTaskMemFree(info->pszTitle);
            CoTaskMemFree(info->pszDocString);
            CoTaskMemFree(info->pszHelpFile);
            info->pszTitle = info->pszDocString = info->pszHelpFile = nullptr;
            return E_OUTOFMEMORY;
        }
        info->size = (m_size.cx || m_size.cy) ? m_size : T::PageSize();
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
    // The page's string ids (title, help file, doc string) in T's string
    // table, and its size in pixels (0 for the class's PageSize).
    void SetPageStrings(UINT title, UINT helpFile, UINT docString)
    {
        m_dwTitleID = title;
        m_dwHelpFileID = helpFile;
        m_dwDocStringID = docString;
    }
    UINT TitleId() const { return m_dwTitleID; }
    UINT HelpFileId() const { return m_dwHelpFileID; }
    UINT DocStringId() const { return m_dwDocStringID; }
    void SetPageSize(SIZE size) { m_size = size; }

private:
    static LPOLESTR CopyPageString(const WCHAR* text)
    {
        if (!text)
            text = u"";
        const int n = lstrlenW(text) + 1;
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(static_cast<SIZE_T>(n) * sizeof(WCHAR)));
        if (copy)
            lstrcpynW(copy, text, n);
        return copy;
    }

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
    UINT m_dwTitleID = 0;
    UINT m_dwHelpFileID = 0;
    UINT m_dwDocStringID = 0;
    SIZE m_size{0, 0};
    // The module that holds the page's code stays loaded while it exists.
    CModuleLockHolder m_moduleLock;
};
