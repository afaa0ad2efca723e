// A filter deliverable's registration as its scripts write it.
#include "registration_check.h"

#include <gtest/gtest.h>
#include "platform/com.h"
#include "platform/strings.h"
#include "test_filters.h"

// StringFromGUID2 writes the braced form, 38 characters plus its terminator, so 40 characters
// leave room, and the returned string takes the text up to that terminator.
std::u16string GuidKey(const GUID& id)
{
    WCHAR text[40];
    StringFromGUID2(id, text, 40);
    return text;
}

namespace {

// The keys of one class: CLSID\{id} with its text and threading model, and
// both ProgIDs naming it.
void ExpectScriptedClass(const RegistrySnapshot& snapshot, const GUID& id, const std::u16string& progId,
                         const std::u16string& name, const std::u16string& threadingModel)
{
    // A trailing "@" names the key's default value in snapshot paths, because Dump writes each
    // value as path@name and the default value's name is empty.
    const std::u16string cls = u"CLSID\\" + GuidKey(id);
    const std::u16string progId1 = progId + u".1";
    // Each pair must be present as REG_SZ text. CurVer holds the versioned ProgID, while both
    // ProgIDs and the class key carry the same text.
    ExpectRegistryTexts(snapshot, {
                                      {cls + u"@", name},
                                      {cls + u"\\InprocServer32@ThreadingModel", threadingModel},
                                      {progId1 + u"@", name},
                                      {progId1 + u"\\CLSID@", GuidKey(id)},
                                      {progId + u"@", name},
                                      {progId + u"\\CLSID@", GuidKey(id)},
                                      {progId + u"\\CurVer@", progId1},
                                  });
}

}  // namespace

void ExpectScriptedServer(const RegistrySnapshot& snapshot, const ScriptedServer& server)
{
    // The filter class key is built the same way ExpectScriptedClass builds it, so the extra
    // entries below land under that key. Only version 1.0 of the type library is checked.
    const std::u16string cls = u"CLSID\\" + GuidKey(*server.filter);
    const std::u16string lib = u"TypeLib\\" + GuidKey(*server.library) + u"\\1.0";
    ExpectScriptedClass(snapshot, *server.filter, server.progId, server.name, u"Both");
    // Only the filter class names its ProgIDs and type library under its own key.
    ExpectRegistryTexts(snapshot, {
                                      {cls + u"\\ProgID@", server.progId + u".1"},
                                      {cls + u"\\VersionIndependentProgID@", server.progId},
                                      {cls + u"\\TypeLib@", GuidKey(*server.library)},
                                      {lib + u"@", server.libraryName},
                                  });
    // The linux64 path value is checked for presence only, with a count of exactly one. Its text
    // is not compared.
    EXPECT_EQ(1u, snapshot.count(HkcrPath(lib + u"\\0\\linux64@")));
    // The page entries are checked only when a page class is given. Its ProgIDs exist at the top
    // level, through ExpectScriptedClass, but its CLSID key must not name them.
    if (server.page) {
        const std::u16string page = u"CLSID\\" + GuidKey(*server.page);
        ExpectScriptedClass(snapshot, *server.page, server.pageProgId, server.pageName, u"Apartment");
        // "Programmable" is matched as a bare key path with no "@", which the snapshot stores with
        // an empty text.
        EXPECT_EQ(1u, snapshot.count(HkcrPath(page + u"\\Programmable")));
        EXPECT_EQ(0u, snapshot.count(HkcrPath(page + u"\\ProgID@")));
    }
}

std::vector<VgFilterRegistration> ExpectMapped(const GUID& filter, const std::u16string& name,
                                               const std::vector<std::u16string>& pins,
                                               std::initializer_list<const GUID*> categories)
{
    std::vector<VgFilterRegistration> found;
    for (const GUID* category : categories) {
        // Each failure below is tagged with the category whose query produced it.
        SCOPED_TRACE("category " + VgWideToUtf8(GuidKey(*category)));
        VgFilterRegistration reg;
        const HRESULT hr = VgQueryFilterRegistration(*category, GuidKey(filter).c_str(), &reg);
        EXPECT_EQ(S_OK, hr);
        // A failed query skips the rest of the checks for that category, so the returned vector
        // then holds fewer entries than there are categories.
        if (hr != S_OK)
            continue;
        EXPECT_EQ(name, reg.friendlyName);
        EXPECT_EQ(0x200000u, reg.merit);
        // An empty pin list skips the pin check. Otherwise the names must match in order, since
        // vectors compare element by element.
        if (!pins.empty()) {
            std::vector<std::u16string> names;
            for (const VgRegisteredPin& pin : reg.pins)
                names.push_back(pin.name);
            EXPECT_EQ(pins, names);
        }
        found.push_back(std::move(reg));
    }
    return found;
}

void RegisterOtherFilterInStandardCategory()
{
    ComPtr<IFilterMapper2> mapper;
    // A failed ASSERT here returns from this void function at once, leaving any later registration
    // undone.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, &mapper));
    ASSERT_EQ(S_OK, mapper->CreateCategory(CLSID_LegacyAmFilterCategory, MERIT_NORMAL, u"DirectShow Filters"));
    // The zeroed record registers the filter with no pins, and the instance key argument is null.
    REGFILTER2 other{};
    other.dwVersion = 1;
    other.dwMerit = MERIT_NORMAL;
    ASSERT_EQ(S_OK, mapper->RegisterFilter(CLSID_VgRecordingSink, u"Other", nullptr, &CLSID_LegacyAmFilterCategory,
                                           nullptr, &other));
}
