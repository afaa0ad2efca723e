// The ring buffer's COM server: object map, registry scripts 101 (filter)
// and 105 (page), the type library and the entry points. An ELF object has
// no export ordinals and no version resource: the entry points are exported
// by name only.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "holdtank.h"
#include "holdtank_page.h"

namespace {

using holdtank::CLSID_CoHoldtank;
using holdtank::CLSID_HoldtankPage;
using holdtank::LIBID_HOLDTANKLib;

const VgComClassScript kFilterScript = VgFilterClassScript(&CLSID_CoHoldtank, u"Holdtank.CoHoldtank.1",
                                                           u"Holdtank.CoHoldtank", u"Vantrell Ring Buffer Filter");
const VgComClassScript kPageScript =
    VgPageClassScript(&CLSID_HoldtankPage, u"Holdtank.HoldtankPage.1", u"Holdtank.HoldtankPage", u"HoldtankPage Class");

// IHoldtank derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {&LIBID_HOLDTANKLib, u"HOLDTANKLib", u"Holdtank 1.0 Type Library", 1, 0, nullptr, 0};

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoHoldtank, &UpdateFilterRegistryOf<kFilterScript, true>,
     &CComCreatorNoAggregation<holdtank::CCoHoldtank>::CreateInstance},
    {&CLSID_HoldtankPage, &RunComClassScriptOf<kPageScript>, &CComCreator<holdtank::CHoldtankPage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_HOLDTANKLib, &RunTypeLibScriptOf<kTypeLibrary>)
