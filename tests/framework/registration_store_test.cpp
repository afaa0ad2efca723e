// Registration against a store that fails: cut short at every write point (a
// seam fails one write and every later one, as killing the process does), an
// existing category that lacks part of its entry, and a store that fills up
// and gets its space back. Each time the next registration completes the
// registry, and no entry is ever left half written. An unregistration cut
// short is completed by the next one in the same way. A store with no space
// left at all is read.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include "framework/registration.h"
#include "inplace_filter.h"
#include "platform/com.h"
#include "platform/mapper.h"
#include "platform/registry.h"
#include "platform/registry_seams.h"
#include "platform/strings.h"
#include "registry_snapshot.h"
#include "store_files.h"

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

HRESULT Unregister()
{
    return CallServer("DllUnregisterServer");
}

// Every key and value of the three root keys.
RegistrySnapshot SnapshotAll()
{
    RegistrySnapshot all = SnapshotRegistry();
    all.merge(SnapshotRegistry(HKEY_CURRENT_USER, "HKCU"));
    all.merge(SnapshotRegistry(HKEY_LOCAL_MACHINE, "HKLM"));
    return all;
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

// An unregistration cut short at any write, then run again, leaves the
// registry as one that ran through does.
TEST_F(RegistrationStore, AnUnregistrationCutShortAtAnyWriteIsCompletedByTheNext)
{
    uint64_t writes = 0;
    RegistrySnapshot unregistered;
    {
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        const uint64_t before = VgRegWriteCount();
        ASSERT_EQ(S_OK, Unregister());
        writes = VgRegWriteCount() - before;
        unregistered = SnapshotAll();
    }
    ASSERT_GT(writes, 5u);
    for (uint64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("cut before write " + std::to_string(n) + " of " + std::to_string(writes));
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        VgRegFailWritesFrom(n);
        Unregister();
        VgRegFailWritesFrom(0);
        EXPECT_TRUE(SUCCEEDED(Unregister()));
        EXPECT_EQ(unregistered, SnapshotAll());
    }
}

// A category entry that lacks a value (written by hand, or by a registration
// that wrote the entry's parts one by one) is written again.
TEST_F(RegistrationStore, AnExistingCategoryIsRepairedOfWhatItLacks)
{
    const struct Case {
        const char16_t* value;
        const char16_t* text;  // null: deleted; else written as REG_SZ
    } cases[] = {
        {u"FriendlyName", nullptr}, {u"CLSID", nullptr}, {u"Merit", nullptr}, {u"FriendlyName", u""}, {u"Merit", u"4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(VgWideToUtf8(c.value) + (c.text ? " as \"" + VgWideToUtf8(c.text) + "\"" : " deleted"));
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        HKEY entry = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryEntry().c_str(), 0, KEY_ALL_ACCESS, &entry));
        if (c.text)
            EXPECT_EQ(ERROR_SUCCESS,
                      RegSetValueExW(entry, c.value, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.text),
                                     static_cast<DWORD>((std::char_traits<char16_t>::length(c.text) + 1) * 2)));
        else
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(entry, c.value));
        RegCloseKey(entry);
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
    }
}

// A store with no space left (not even for the log's shared index, which
// each process that opens the file makes anew): everything is read and the
// filter is created by its class id, while every write fails as the disk is
// full; once space is back, the same process writes again.
TEST_F(RegistrationStore, AFullStoreIsRead)
{
    VgScopedRegistry registry;
    StoreFiles files(registry.folder());
    ASSERT_EQ(S_OK, Register());
    VgRegistryReset();  // the process ends: the database file alone is left
    files.Limit(files.Bytes());
    testing::internal::CaptureStderr();
    EXPECT_EQ(clean_, SnapshotRegistry());
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VgTestInPlace, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)));
    filter = nullptr;
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "reading says something";
    const DWORD one = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED,
              RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
    files.Limit(-1);
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    EXPECT_EQ(clean_, SnapshotRegistry());
}

// A registration that runs out of space fails; once the space is back (as
// much as a registration into an empty store needs, and a little), the next
// one completes the registry.
TEST_F(RegistrationStore, AFullStoreIsCompletedOnceSpaceReturns)
{
    int64_t needed = 0;
    {
        VgScopedRegistry registry;
        StoreFiles folder(registry.folder());
        ASSERT_EQ(S_OK, Register());
        VgRegistryReset();
        needed = folder.Peak();
    }
    ASSERT_GT(needed, 0);
    for (int quarters = 1; quarters < 4; ++quarters) {
        SCOPED_TRACE(std::to_string(quarters) + "/4 of the space a registration needs");
        VgScopedRegistry registry;
        StoreFiles folder(registry.folder());
        folder.Limit(needed * quarters / 4);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(FAILED(Register()));
        VgRegistryReset();  // the process ends; its last checkpoint may not fit either
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
        folder.Limit(needed + 16 * 4096);
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
        VgRegistryReset();
    }
}

}  // namespace
