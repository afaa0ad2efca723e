// Filter registration: pin records, categories, the filter class's
// UpdateRegistry steps and the maker's category clean-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "framework/registration.h"
#include "platform/mapper.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {
// The two class ids differ only in their last byte. That gives two distinct filters that the tests
// register side by side into the same categories.
VG_DEFINE_GUID(CLSID_RegTestA, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01);
VG_DEFINE_GUID(CLSID_RegTestB, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02);

// Writes the GUID's text form into a 40-character buffer through GuidToString. The tests join the
// result into registry paths such as CLSID\<id>\Instance.
std::u16string Text(const GUID& g)
{
    WCHAR t[40];
    GuidToString(&g, t);
    return t;
}

// Opens the path under HKEY_CLASSES_ROOT for reading. Any open failure gives false, not only a
// missing key. On success the handle is closed before true is returned.
bool KeyExists(const std::u16string& path)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The maker's category entry sits under the categories class's Instance key, named by the maker's
// category id. RegisterVendorCategory creates it, and the last filter's unregistration removes it.
bool VendorCategoryExists()
{
    return KeyExists(u"CLSID\\" + Text(CLSID_ActiveMovieCategories) + u"\\Instance\\" +
                     Text(CLSID_VantrellFilterCategory));
}

// No ProgIDs, Both threading and both flags false. This writes only the class key, and the tests
// then register it in categories. The name is the friendly name that later checks read back.
VgComClassScript Script(const CLSID* id, const WCHAR* name)
{
    return VgComClassScript{id, nullptr, nullptr, name, u"Both", false, false};
}

// Each test of this fixture runs with a VgScopedRegistry member alive for the whole test body.
class Registration : public ::testing::Test {
protected:
    VgScopedRegistry registry_;
};

// A plain test with no scoped registry. Index 0 is the input pin, with one media type whose major
// type is GUID_NULL, and index 1 is the output pin. Indices 2, -1 and 100 and a null out pointer
// all return 2. When a pointer is given it is set to null.
TEST(RegistrationData, PinRecordsAndGuidText)
{
    const REGFILTERPINS* pin = nullptr;
    EXPECT_EQ(TRUE, GetFilterRegPin(0, &pin));
    ASSERT_NE(nullptr, pin);
    EXPECT_EQ(std::u16string(u"In"), std::u16string(pin->strName));
    EXPECT_FALSE(pin->bOutput);
    EXPECT_EQ(1u, pin->nMediaTypes);
    EXPECT_EQ(GUID_NULL, *pin->lpMediaType[0].clsMajorType);
    EXPECT_EQ(TRUE, GetFilterRegPin(1, &pin));
    EXPECT_TRUE(pin->bOutput);
    for (int index : {2, -1, 100}) {
        EXPECT_EQ(2, GetFilterRegPin(index, &pin));
        EXPECT_EQ(nullptr, pin);
    }
    EXPECT_EQ(2, GetFilterRegPin(0, nullptr));
    char text[40];
    // GuidToAnsiString fills the caller's buffer and returns it. A null buffer yields null.
    EXPECT_STREQ("{1D0D0809-3513-244F-4B3D-2A0A1D131B17}", GuidToAnsiString(&CLSID_VantrellFilterCategory, text));
    EXPECT_EQ(nullptr, GuidToAnsiString(&CLSID_VantrellFilterCategory, nullptr));
}

// A, then B, then A again leaves exactly two entries in each category, so a second registration of
// A replaces the first rather than adding one. Removing A keeps the vendor category because B is
// still listed. Removing B, the last filter, drops the category entry, the category's own class
// key and B's class key.
TEST_F(Registration, TwoFiltersShareTheVendorCategory)
{
    ASSERT_EQ(S_OK, UpdateFilterRegistry(TRUE, Script(&CLSID_RegTestA, u"Filter A")));
    ASSERT_EQ(S_OK, UpdateFilterRegistry(TRUE, Script(&CLSID_RegTestB, u"Filter B")));
    // Registering twice leaves one registration.
    ASSERT_EQ(S_OK, UpdateFilterRegistry(TRUE, Script(&CLSID_RegTestA, u"Filter A")));
    EXPECT_EQ(2u, VgEnumCategoryFilters(CLSID_VantrellFilterCategory).size());
    EXPECT_EQ(2u, VgEnumCategoryFilters(CLSID_LegacyAmFilterCategory).size());
    VgFilterRegistration reg;
    ASSERT_EQ(S_OK, VgQueryFilterRegistration(CLSID_VantrellFilterCategory, Text(CLSID_RegTestB).c_str(), &reg));
    EXPECT_EQ(u"Filter B", reg.friendlyName);
    EXPECT_EQ(0x200000u, reg.merit);
    EXPECT_TRUE(VendorCategoryExists());

    ASSERT_EQ(S_OK, UpdateFilterRegistry(FALSE, Script(&CLSID_RegTestA, u"Filter A")));
    EXPECT_TRUE(VendorCategoryExists());
    EXPECT_EQ(1u, VgEnumCategoryFilters(CLSID_VantrellFilterCategory).size());
    ASSERT_EQ(S_OK, UpdateFilterRegistry(FALSE, Script(&CLSID_RegTestB, u"Filter B")));
    EXPECT_FALSE(VendorCategoryExists());
    EXPECT_FALSE(KeyExists(u"CLSID\\" + Text(CLSID_VantrellFilterCategory)));
    EXPECT_FALSE(KeyExists(u"CLSID\\" + Text(CLSID_RegTestB)));
}

// A vendor category with no filters is removed by unregistering a filter that was never
// registered. That unregistration still returns S_OK.
TEST_F(Registration, UnregisteringANeverRegisteredFilterSucceeds)
{
    ASSERT_EQ(S_OK, RegisterVendorCategory(TRUE, &CLSID_VantrellFilterCategory));
    EXPECT_TRUE(VendorCategoryExists());
    EXPECT_EQ(S_OK, UpdateFilterRegistry(FALSE, Script(&CLSID_RegTestA, u"Filter A")));
    EXPECT_FALSE(VendorCategoryExists());
}

TEST_F(Registration, EmptyFriendlyNameRegistersNothing)
{
    // The conditional turns the expected E_FAIL into S_OK, so ASSERT_EQ stops the test on any
    // other result. An empty friendly name must leave both categories empty.
    ASSERT_EQ(S_OK, UpdateFilterRegistry(TRUE, Script(&CLSID_RegTestA, u"")) == E_FAIL ? S_OK : E_UNEXPECTED);
    EXPECT_TRUE(VgEnumCategoryFilters(CLSID_LegacyAmFilterCategory).empty());
    EXPECT_TRUE(VgEnumCategoryFilters(CLSID_VantrellFilterCategory).empty());
    // Without the class key at all: the registry's error.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              RegisterFilterInCategory(TRUE, &CLSID_RegTestB, kFilterMerit, &CLSID_LegacyAmFilterCategory));
}

// Only the maker's category is acted on. Another category, or a null pointer, returns S_FALSE and
// creates no categories class key.
TEST_F(Registration, VendorCategoryOnlyForTheMakersCategory)
{
    EXPECT_EQ(S_FALSE, RegisterVendorCategory(TRUE, &CLSID_LegacyAmFilterCategory));
    EXPECT_FALSE(KeyExists(u"CLSID\\" + Text(CLSID_ActiveMovieCategories)));
    EXPECT_EQ(S_FALSE, RegisterVendorCategory(TRUE, nullptr));
}

TEST_F(Registration, CategoryTestsAndFailures)
{
    // A null name only tests for the category's entry.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              RegisterFilterCategory(TRUE, &CLSID_VantrellFilterCategory, nullptr, 0));
    // With the entry absent, the unregistering form with a null name returns 1, and after
    // RegisterVendorCategory it returns 0. The registering form returns ERROR_FILE_NOT_FOUND and
    // then S_OK for the same two states.
    EXPECT_EQ(1, RegisterFilterCategory(FALSE, &CLSID_VantrellFilterCategory, nullptr, 0));
    ASSERT_EQ(S_OK, RegisterVendorCategory(TRUE, &CLSID_VantrellFilterCategory));
    EXPECT_EQ(S_OK, RegisterFilterCategory(TRUE, &CLSID_VantrellFilterCategory, nullptr, 0));
    EXPECT_EQ(0, RegisterFilterCategory(FALSE, &CLSID_VantrellFilterCategory, nullptr, 0));
    // A category the mapper cannot create fails the registration.
    EXPECT_EQ(E_INVALIDARG, RegisterFilterCategory(TRUE, &GUID_NULL, u"Nothing", 0));
    // Unregistering a category that still has filters leaves it.
    ASSERT_EQ(S_OK, UpdateFilterRegistry(TRUE, Script(&CLSID_RegTestA, u"Filter A")));
    // Filter A is still listed, so unregistering the vendor category returns S_FALSE and the entry
    // stays.
    EXPECT_EQ(S_FALSE, RegisterVendorCategory(FALSE, &CLSID_VantrellFilterCategory));
    EXPECT_TRUE(VendorCategoryExists());
}

TEST_F(Registration, NarrowBuildReadsTheNameInto128Bytes)
{
    // Each é counts as two bytes in the ANSI code page, so 100 of them make 200 bytes, over the
    // 128 the test name gives. With the last argument false the name read fails with
    // ERROR_MORE_DATA; with true it succeeds.
    std::u16string longName(100, u'\u00E9');  // 200 bytes in the ANSI code page
    ASSERT_EQ(S_OK, RunComClassScript(Script(&CLSID_RegTestA, longName.c_str()), TRUE));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA),
              RegisterFilterInCategory(TRUE, &CLSID_RegTestA, kFilterMerit, &CLSID_LegacyAmFilterCategory, false));
    EXPECT_EQ(S_OK, RegisterFilterInCategory(TRUE, &CLSID_RegTestA, kFilterMerit, &CLSID_LegacyAmFilterCategory, true));
}
// Reads a REG_SZ value under HKEY_CLASSES_ROOT; a null value name means the key's default value.
// The byte count holds back one WCHAR of the zeroed buffer, so the text stays terminated even when
// the value fills the space. A missing key and a missing or non-string value map to two different
// marker strings, which the cases compare against.
std::u16string ReadString(const std::u16string& key, const WCHAR* value)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return u"<missing key>";
    WCHAR data[512] = {0};
    DWORD cb = sizeof(data) - sizeof(WCHAR);
    DWORD type = 0;
    LONG e = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb);
    RegCloseKey(k);
    return e == ERROR_SUCCESS && type == REG_SZ ? std::u16string(data) : u"<missing value>";
}

TEST_F(Registration, ClassScriptKeys)
{
    // The filter's script (101) and the page's (105): the page's class key
    // carries no ProgID values, only Programmable and InprocServer32.
    VgComClassScript filter = {
        &CLSID_RegTestA, u"Test.Filter.1", u"Test.Filter", u"Test Filter", u"Both", false, false};
    // The page's script differs from the filter's in its seventh field, set true here. The checks
    // below tie this to a Programmable key and to no ProgID keys under the class.
    VgComClassScript page = {&CLSID_RegTestB, u"Test.Page.1", u"Test.Page", u"Page Class",
                             u"Apartment",    false,          true,         false};
    ASSERT_EQ(S_OK, RunComClassScript(filter, TRUE));
    ASSERT_EQ(S_OK, RunComClassScript(page, TRUE));
    std::u16string fcls = u"CLSID\\" + Text(CLSID_RegTestA);
    std::u16string pcls = u"CLSID\\" + Text(CLSID_RegTestB);
    struct Case {
        std::u16string key;
        const WCHAR* value;
        std::u16string expected;
    } cases[] = {
        {u"Test.Filter.1", nullptr, u"Test Filter"},
        {u"Test.Filter.1\\CLSID", nullptr, Text(CLSID_RegTestA)},
        {u"Test.Filter", nullptr, u"Test Filter"},
        {u"Test.Filter\\CLSID", nullptr, Text(CLSID_RegTestA)},
        {u"Test.Filter\\CurVer", nullptr, u"Test.Filter.1"},
        {fcls, nullptr, u"Test Filter"},
        {fcls + u"\\ProgID", nullptr, u"Test.Filter.1"},
        {fcls + u"\\VersionIndependentProgID", nullptr, u"Test.Filter"},
        {fcls + u"\\InprocServer32", u"ThreadingModel", u"Both"},
        {u"Test.Page.1", nullptr, u"Page Class"},
        {u"Test.Page.1\\CLSID", nullptr, Text(CLSID_RegTestB)},
        {u"Test.Page", nullptr, u"Page Class"},
        {u"Test.Page\\CLSID", nullptr, Text(CLSID_RegTestB)},
        {u"Test.Page\\CurVer", nullptr, u"Test.Page.1"},
        {pcls, nullptr, u"Page Class"},
        {pcls + u"\\ProgID", nullptr, u"<missing key>"},
        {pcls + u"\\VersionIndependentProgID", nullptr, u"<missing key>"},
        {pcls + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
    };
    // Each ProgID key defaults to the friendly name and points back through its CLSID subkey. The
    // version-independent key names the versioned one through CurVer.
    for (const Case& k : cases)
        EXPECT_EQ(k.expected, ReadString(k.key, k.value)) << VgWideToUtf8(k.key);
    EXPECT_TRUE(KeyExists(pcls + u"\\Programmable"));
    EXPECT_FALSE(KeyExists(fcls + u"\\Programmable"));
    // Both InprocServer32 keys must carry a default string value, whatever path it holds.
    EXPECT_NE(u"<missing value>", ReadString(pcls + u"\\InprocServer32", nullptr));
    EXPECT_NE(u"<missing value>", ReadString(fcls + u"\\InprocServer32", nullptr));
    // Unregistering both scripts removes every ProgID key and both class keys. The shared CLSID
    // parent key remains.
    for (const VgComClassScript* script : {&filter, &page})
        ASSERT_EQ(S_OK, RunComClassScript(*script, FALSE));
    for (const char16_t* key : {u"Test.Page", u"Test.Page.1", u"Test.Filter", u"Test.Filter.1"})
        EXPECT_FALSE(KeyExists(key)) << VgWideToUtf8(key);
    EXPECT_FALSE(KeyExists(fcls));
    EXPECT_FALSE(KeyExists(pcls));
    EXPECT_TRUE(KeyExists(u"CLSID"));
}
}  // namespace
