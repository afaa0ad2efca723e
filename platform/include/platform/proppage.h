// Hosting property pages headlessly: the page site a host gives its pages
// (it records the pages' status changes) and the frame step that asks an
// object for its pages (ISpecifyPropertyPages) and creates them.
#pragma once

#include <vector>
#include "platform/dshow.h"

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
