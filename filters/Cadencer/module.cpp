// The frame rate converter's COM server: object map, registry scripts 101
// (filter) and 105 (page), the type library and the entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "cadencer.h"
#include "cadencer_page.h"

namespace {

const VgComClassScript kFilterScript = VgFilterClassScript(
    &CLSID_CoFrameRate, u"Cadencemend.CoFrameRate.1", u"Cadencemend.CoFrameRate", u"Vantrell Frame Rate Converter");
const VgComClassScript kPageScript = VgPageClassScript(&CLSID_FrameRatePage, u"Cadencemend.FrameRatePage.1",
                                                       u"Cadencemend.FrameRatePage", u"FrameRatePage Class");

// IFrameRate derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {
    &LIBID_CADENCEMENDLib, u"CADENCEMENDLib", u"Cadencemend 1.0 Type Library", 1, 0, nullptr, 0};

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoFrameRate, &UpdateFilterRegistryOf<kFilterScript>,
     &CComCreatorNoAggregation<cadencer::CCoFrameRate>::CreateInstance},
    {&CLSID_FrameRatePage, &RunComClassScriptOf<kPageScript>, &CComCreator<cadencer::CFrameRatePage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_CADENCEMENDLib, &RunTypeLibScriptOf<kTypeLibrary>)
