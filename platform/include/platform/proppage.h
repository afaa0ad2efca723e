// Hosting property pages headlessly: the page site a host gives its pages
// (it records the pages' status changes) and the frame step that asks an
// object for its pages (ISpecifyPropertyPages) and creates them.
#pragma once

#include <vector>
#include "platform/dialog.h"
#include "platform/dshow.h"

// The headless window of a property page: the host reaches the active
// page's dialog model through it and hands the page the messages its
// controls and its frame would send (WM_COMMAND with MAKEWPARAM(id, code),
// WM_STYLECHANGING ...). Pages answer it through QueryInterface, so a page
// created by class id in another module is driven the same way.
// {5C1E7A40-3B2D-4F6A-9E18-7D0C4B2A6F31}
VG_DEFINE_IID(IVgPageWindow, 0x5C1E7A40, 0x3B2D, 0x4F6A, 0x9E, 0x18, 0x7D, 0x0C, 0x4B, 0x2A, 0x6F, 0x31);
struct IVgPageWindow : IUnknown {
    // The dialog of the active page; null while the page is not active.
    virtual CDialogModel* GetDialog() = 0;
    // Runs the page's message map: S_OK when a handler took the message (its
    // answer in *result when given), S_FALSE when none did.
    virtual HRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~IVgPageWindow() = default;
};

// A property page site: counts OnStatusChange calls and keeps the last flags.
class CVgPropertyPageSite final : public IPropertyPageSite {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT OnStatusChange(DWORD dwFlags) override;
    HRESULT GetLocaleID(LCID* pLocaleID) override;
    HRESULT GetPageContainer(IUnknown** ppUnk) override;
    HRESULT TranslateAccelerator(MSG* pMsg) override;

    static HRESULT Create(CVgPropertyPageSite** site);
    int StatusChanges() const { return m_changes; }
    DWORD LastStatus() const { return m_lastFlags; }

private:
    CVgPropertyPageSite() = default;
    ~CVgPropertyPageSite() = default;
    ULONG m_ref = 0;
    int m_changes = 0;
    DWORD m_lastFlags = 0;
};

// The object's pages (ISpecifyPropertyPages::GetPages), each created with
// CoCreateInstance, given the object (SetObjects) and a site. The caller
// releases the pages. S_FALSE when the object names no page.
HRESULT VgCreatePropertyPages(IUnknown* object, IPropertyPageSite* site, std::vector<IPropertyPage*>* pages);
