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

const VgComClassScript kFilterScript =
    VgFilterClassScript(&CLSID_CoPicfount, u"Picfount.CoPicfount.1", u"Picfount.CoPicfount", u"Vantrell Still Source");
const VgComClassScript kPageScript =
    VgPageClassScript(&CLSID_PicfountPage, u"Picfount.PicfountPage.1", u"Picfount.PicfountPage", u"PicfountPage Class");

// IPicfount derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {&LIBID_PICFOUNTLib, u"PICFOUNTLib", u"Picfount 1.0 Type Library", 1, 0, nullptr, 0};

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoPicfount, &UpdateFilterRegistryOf<kFilterScript, true, &kPins[0], ULONG{1}>,
     &CComCreatorNoAggregation<picfount::CCoPicfount>::CreateInstance},
    {&CLSID_PicfountPage, &RunComClassScriptOf<kPageScript>, &CComCreator<picfount::CPicfountPage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_PICFOUNTLib, &RunTypeLibScriptOf<kTypeLibrary>)
