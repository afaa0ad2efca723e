// The still-picture source's COM server: object map, registry scripts 101
// (filter) and 105 (page), the type library and the entry points. The
// filter registers with its one output pin.
#include "framework/module.h"
#include "framework/registration.h"
#include "picfount.h"
#include "picfount_page.h"
#include "platform/oleauto.h"

namespace {

const REGPINTYPES kAnyVideo = {&MEDIATYPE_Video, &GUID_NULL};
WCHAR kOutName[] = u"Out";
const REGFILTERPINS kPins[] = {
    {kOutName, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &kAnyVideo},
};

HRESULT UpdateFilterRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_CoPicfount,
                                            u"Picfount.CoPicfount.1",
                                            u"Picfount.CoPicfount",
                                            u"Vantrell Still Source",
                                            u"Both",
                                            true,
                                            false};
    return UpdateFilterRegistry(bRegister, script, true, kPins, 1);
}

HRESULT UpdatePageRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_PicfountPage,
                                            u"Picfount.PicfountPage.1",
                                            u"Picfount.PicfountPage",
                                            u"PicfountPage Class",
                                            u"Apartment",
                                            false,
                                            true,
                                            false};
    return RunComClassScript(script, bRegister);
}

// IPicfount derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {&LIBID_PICFOUNTLib, u"PICFOUNTLib", u"Picfount 1.0 Type Library", 1, 0, nullptr, 0};

HRESULT UpdateTypeLibRegistration(BOOL bRegister)
{
    return RunTypeLibScript(kTypeLibrary, bRegister);
}

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoPicfount, &UpdateFilterRegistration, &CComCreatorNoAggregation<picfount::CCoPicfount>::CreateInstance},
    {&CLSID_PicfountPage, &UpdatePageRegistration, &CComCreator<picfount::CPicfountPage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_PICFOUNTLib, &UpdateTypeLibRegistration)
