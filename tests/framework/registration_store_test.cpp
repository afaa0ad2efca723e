// Registration against a store that fails: cut short at every write point (a
// seam fails one write and every later one, as killing the process does), and
// an existing category that lacks part of its entry. Each time the next
// registration completes the registry, and no entry is ever left half written.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include "framework/registration.h"
#include "platform/mapper.h"
#include "platform/registry.h"
#include "platform/registry_seams.h"
#include "platform/strings.h"
#include "registry_snapshot.h"

namespace {

HRESULT CallServer(const char* entry)
{
    void* h = dlopen(VG_TEST_INPLACE_SO, RTLD_NOW);
    if (!h)
        return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(h, entry));
    const HRESULT hr = fn ? fn() : E_FAIL;
    dlclose(h);
    return hr;
}

HRESULT Register()
{
    return CallServer("DllRegisterServer");
}

std::u16string Text(const GUID& g)
{
    WCHAR t[40];
    GuidToString(&g, t);
    return t;
}

std::u16string CategoryEntry()
{
    return u"CLSID\\" + Text(CLSID_ActiveMovieCategories) + u"\\Instance\\" + Text(CLSID_VantrellFilterCategory);
}

// Every entry that exists is whole: the maker's category with its name,
// identifier and merit, and each filter entry of both categories with its
// name, class and filter data.
void ExpectNoHalfWrittenEntry()
{
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryEntry().c_str(), 0, KEY_READ, &entry) == ERROR_SUCCESS) {
        std::vector<VgRegValue> values;
        EXPECT_EQ(ERROR_SUCCESS, VgRegReadKey(entry, &values, nullptr));
        RegCloseKey(entry);
        EXPECT_EQ(3u, values.size()) << "the category entry is half written";
    }
    for (const GUID& category : {CLSID_LegacyAmFilterCategory, CLSID_VantrellFilterCategory}) {
        HKEY filters = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + Text(category) + u"\\Instance").c_str(), 0, KEY_READ,
                          &filters) != ERROR_SUCCESS)
            continue;
        std::vector<std::u16string> names;
        EXPECT_EQ(ERROR_SUCCESS, VgRegReadKey(filters, nullptr, &names));
        RegCloseKey(filters);
        for (const std::u16string& name : names) {
            VgFilterRegistration reg;
            EXPECT_EQ(S_OK, VgQueryFilterRegistration(category, name.c_str(), &reg))
                << "a half-written filter entry " << VgWideToUtf8(name);
        }
    }
}

class RegistrationStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        VgScopedRegistry registry;
        const uint64_t before = VgRegWriteCount();
        ASSERT_EQ(S_OK, Register());
        writes_ = VgRegWriteCount() - before;
        clean_ = SnapshotRegistry();
    }
    RegistrySnapshot clean_;
    uint64_t writes_ = 0;
};

// A registration cut short before any of its writes, then run again.
TEST_F(RegistrationStore, ARegistrationCutShortAtAnyWriteIsCompletedByTheNext)
{
    ASSERT_GT(writes_, 10u);
    for (uint64_t n = 1; n <= writes_; ++n) {
        SCOPED_TRACE("cut before write " + std::to_string(n) + " of " + std::to_string(writes_));
        VgScopedRegistry registry;
        VgRegFailWritesFrom(n);
        EXPECT_TRUE(FAILED(Register()));
        VgRegFailWritesFrom(0);
        ExpectNoHalfWrittenEntry();
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
    }
}

// A category entry that lacks a value (written by hand, or by a registration
// that wrote the entry's parts one by one) is written again.
TEST_F(RegistrationStore, AnExistingCategoryIsRepairedOfWhatItLacks)
{
    const DWORD text = 0x55;
    const struct Case {
        const char16_t* value;
        DWORD type;  // REG_NONE: deleted
    } cases[] = {{u"FriendlyName", REG_NONE},
                 {u"CLSID", REG_NONE},
                 {u"Merit", REG_NONE},
                 {u"FriendlyName", REG_SZ},
                 {u"Merit", REG_SZ}};
    for (const Case& c : cases) {
        SCOPED_TRACE(VgWideToUtf8(c.value) + (c.type == REG_NONE ? " deleted" : " damaged"));
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        HKEY entry = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryEntry().c_str(), 0, KEY_ALL_ACCESS, &entry));
        if (c.type == REG_NONE)
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(entry, c.value));
        else  // an empty text, or a merit that is a text
            EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(entry, c.value, 0, c.type, reinterpret_cast<const BYTE*>(&text),
                                                    std::u16string(c.value) == u"Merit" ? 4 : 2));
        RegCloseKey(entry);
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
    }
}

}  // namespace
