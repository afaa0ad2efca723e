/*
 * Turns the demo's binary values into readable text and prints two reports. HresultText, Narrow,
 * GuidString and the local subtype, major-type and merit helpers each map a value to a name,
 * falling back to a hexadecimal number or a GUID string. PrintRegisteredFilters walks the filter
 * mapper's monikers and reads each property bag's name, class id and filter data. PrintGraph
 * enumerates a graph's filters and prints one line per connected output pin, releasing the filter
 * and graph references that FILTER_INFO and PIN_INFO carry.
 */
#include "describe.h"

#include <cstdio>
#include <vector>
#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/mapper.h"
#include "platform/moniker.h"
#include "platform/registry.h"

std::string HresultText(HRESULT hr)
{
    static const struct {
        HRESULT hr;
        const char* name;
    } known[] = {
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND"},
        {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED"},
        {VFW_E_NO_ACCEPTABLE_TYPES, "VFW_E_NO_ACCEPTABLE_TYPES"},
        {VFW_E_TYPE_NOT_ACCEPTED, "VFW_E_TYPE_NOT_ACCEPTED"},
        {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE"},
        {VFW_E_NOT_STOPPED, "VFW_E_NOT_STOPPED"},
        {VFW_E_ALREADY_CONNECTED, "VFW_E_ALREADY_CONNECTED"},
        {VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND"},
    };
    char number[16];
    // The number is formatted first, so a known code prints as its name plus the hex value and an
    // unknown one as the hex value alone.
    std::snprintf(number, sizeof(number), "0x%08X", static_cast<unsigned>(hr));
    for (const auto& k : known)
        if (k.hr == hr)
            return std::string(k.name) + " (" + number + ")";
    return number;
}

// Encodes UTF-16 units as UTF-8, one unit at a time: 'é' (0xE9) becomes C3 A9 and '€' (0x20AC)
// becomes E2 82 AC. A null pointer gives an empty string.
std::string Narrow(const WCHAR* text)
{
    std::string out;
    for (; text && *text; ++text) {
        char16_t c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string GuidString(const GUID& guid)
{
    // Forty wide characters hold the 38-character braced GUID plus its terminator.
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

namespace {

// Known RGB subtypes print by name. A subtype that the raw-format table knows prints as the four
// characters in Data1, low byte first, so Data1 0x44434241 gives "ABCD". Anything else prints as
// its GUID string.
std::string SubtypeText(const GUID& subtype)
{
    static const struct {
        const GUID* subtype;
        const char* name;
    } rgb[] = {{&MEDIASUBTYPE_RGB32, "RGB32"},
               {&MEDIASUBTYPE_ARGB32, "ARGB32"},
               {&MEDIASUBTYPE_RGB24, "RGB24"},
               {&MEDIASUBTYPE_RGB565, "RGB565"},
               {&MEDIASUBTYPE_RGB555, "RGB555"}};
    // A null subtype in a registration means the pin takes any subtype.
    if (subtype == GUID_NULL)
        return "any";
    for (const auto& r : rgb)
        if (*r.subtype == subtype)
            return r.name;
    if (FindRawFormat(&subtype) >= 0) {
        std::string fourcc;
        for (int i = 0; i < 4; ++i)
            fourcc += static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
        return fourcc;
    }
    return GuidString(subtype);
}

std::string MajorText(const GUID& major)
{
    if (major == MEDIATYPE_Video)
        return "video";
    if (major == MEDIATYPE_Audio)
        return "audio";
    if (major == GUID_NULL)
        return "any";
    return GuidString(major);
}

std::string MeritText(DWORD merit)
{
    static const struct {
        DWORD merit;
        const char* name;
    } names[] = {{MERIT_PREFERRED, "preferred"},
                 {MERIT_NORMAL, "normal"},
                 {MERIT_UNLIKELY, "unlikely"},
                 {MERIT_DO_NOT_USE, "do not use"}};
    char text[48];
    // Merit prints as six hex digits, plus the name when it equals one of the four standard
    // levels.
    std::snprintf(text, sizeof(text), "0x%06X", static_cast<unsigned>(merit));
    for (const auto& n : names)
        if (n.merit == merit)
            return std::string(text) + " (" + n.name + ")";
    return text;
}

// The value of one property of a filter moniker's bag.
HRESULT ReadBag(IPropertyBag* bag, const WCHAR* name, VARTYPE vt, VARIANT* v)
{
    // The expected variant type is set before Read so that the bag can return that type.
    // VariantInit leaves v clearable even when the read fails, which is why callers clear all
    // three variants unconditionally.
    VariantInit(v);
    v->vt = vt;
    return bag->Read(name, v, nullptr);
}

}  // namespace

std::string MediaTypeText(const AM_MEDIA_TYPE& mt)
{
    // Non-video types show only the major type.
    if (mt.majortype != MEDIATYPE_Video)
        return MajorText(mt.majortype);
    std::string text = SubtypeText(mt.subtype);
    LONG width = 0, height = 0, rowWidth = 0;
    if (GetRawVideoGeometry(&mt, &width, &height, &rowWidth) >= 0) {
        char size[32];
        // The height prints as a positive number because a negative height only marks top-down
        // rows.
        std::snprintf(size, sizeof(size), " %dx%d", static_cast<int>(width),
                      static_cast<int>(height < 0 ? -height : height));
        text += size;
    }
    // The average frame time is in 100 ns units: 333333 gives 1e7/333333, which prints as 30.00
    // frames/s.
    if (REFERENCE_TIME d = GetAvgTimePerFrame(&mt); d > 0) {
        char rate[32];
        std::snprintf(rate, sizeof(rate), ", %.2f frames/s", 1e7 / static_cast<double>(d));
        text += rate;
    }
    return text;
}

bool PrintRegisteredFilters(std::string* error)
{
    ComPtr<IFilterMapper2> mapper;
    // A failure to create the mapper or to enumerate gets the same message. The all-zero, null and
    // FALSE criteria put no merit, pin or media-type condition on the match.
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, &mapper);
    ComPtr<IEnumMoniker> monikers;
    if (SUCCEEDED(hr))
        hr = mapper->EnumMatchingFilters(&monikers, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE, 0,
                                         nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        *error = "cannot ask the filter mapper: " + HresultText(hr);
        return false;
    }
    std::printf("Filters registered in %s, highest merit first:\n", VgRegistryPath().c_str());
    int count = 0;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        // A moniker whose property bag cannot be bound is skipped and is not counted.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
            continue;
        VARIANT name, clsid, data;
        bool named = SUCCEEDED(ReadBag(bag, u"FriendlyName", VT_BSTR, &name));
        bool identified = SUCCEEDED(ReadBag(bag, u"CLSID", VT_BSTR, &clsid));
        VgFilterRegistration reg;
        // The && short-circuits, so data.parray is only read after the FilterData read succeeded.
        bool parsed =
            SUCCEEDED(ReadBag(bag, u"FilterData", VT_ARRAY | VT_UI1, &data)) &&
            VgParseFilterData(static_cast<const BYTE*>(data.parray->pvData), data.parray->rgsabound[0].cElements, &reg);
        std::printf("\n  %s\n    class id %s\n", named ? Narrow(name.bstrVal).c_str() : "(no name)",
                    identified ? Narrow(clsid.bstrVal).c_str() : "(none)");
        if (!parsed) {
            std::printf("    (its filter data is missing or damaged)\n");
        } else {
            std::printf("    merit    %s\n", MeritText(reg.merit).c_str());
            for (const VgRegisteredPin& pin : reg.pins) {
                std::string types;
                for (const auto& mt : pin.mediaTypes)
                    types += (types.empty() ? "" : ", ") + MajorText(mt.first) + "/" + SubtypeText(mt.second);
                std::string pinName = pin.name.empty() ? "" : " \"" + Narrow(pin.name.c_str()) + "\"";
                std::printf("    pin      %s%s%s: %s\n", pin.flags & REG_PINFLAG_B_OUTPUT ? "output" : "input",
                            pinName.c_str(), pin.flags & REG_PINFLAG_B_RENDERER ? " (renders)" : "",
                            types.empty() ? "no media types" : types.c_str());
            }
        }
        VariantClear(&name);
        VariantClear(&clsid);
        VariantClear(&data);
        ++count;
    }
    // Damaged entries are counted too, so this hint appears only when no moniker's property bag
    // could be bound.
    if (count == 0)
        std::printf("\n  none: register the filters with regsvr (bash scripts/run.sh does)\n");
    return true;
}

void PrintGraph(IFilterGraph* graph)
{
    std::printf("Graph:\n");
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(&filters)))
        return;
    ComPtr<IBaseFilter> filter;
    // Each link is printed once, from its output side; input pins and unconnected outputs are
    // skipped.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        FILTER_INFO info;
        if (FAILED(filter->QueryFilterInfo(&info)))
            continue;
        // QueryFilterInfo adds a reference to the graph in pGraph, which is dropped at once
        // because only the name is used.
        if (info.pGraph)
            info.pGraph->Release();
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(&pins)))
            continue;
        ComPtr<IPin> pin;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION dir;
            ComPtr<IPin> peer;
            if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(&peer)) || !peer)
                continue;
            PIN_INFO mine, theirs;
            pin->QueryPinInfo(&mine);
            peer->QueryPinInfo(&theirs);
            FILTER_INFO peerFilter;
            // Pre-set so that an empty name prints and nothing is released when the peer pin has
            // no filter.
            peerFilter.achName[0] = 0;
            peerFilter.pGraph = nullptr;
            if (theirs.pFilter)
                theirs.pFilter->QueryFilterInfo(&peerFilter);
            if (peerFilter.pGraph)
                peerFilter.pGraph->Release();
            AM_MEDIA_TYPE mt;
            std::string type = "?";
            // ConnectionMediaType hands back an allocated format block, which is freed once the
            // text is made; "?" remains if the query fails.
            if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
                type = MediaTypeText(mt);
                FreeMediaTypeContents(&mt);
            }
            std::printf("  %s \"%s\" -> %s \"%s\": %s\n", Narrow(info.achName).c_str(), Narrow(mine.achName).c_str(),
                        Narrow(peerFilter.achName).c_str(), Narrow(theirs.achName).c_str(), type.c_str());
            // QueryPinInfo returns each pin's filter with a reference, and both are released here.
            if (mine.pFilter)
                mine.pFilter->Release();
            if (theirs.pFilter)
                theirs.pFilter->Release();
        }
    }
}
