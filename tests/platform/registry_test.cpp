// The registry: keys, typed values, enumeration, deletion, access rights,
// persistence, two writing processes and damaged database files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <vector>
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

// Fixture whose registry_ member gives each test its own registry file; path() and folder() name
// that file and its folder. The helpers are static so that DamagedRegistryTest and the tests share
// them, and they report failures as return codes or EXPECTs so a test can go on after one.
class RegistryTest : public ::testing::Test {
protected:
    // While it lives, the registry variable points at a file in a fresh folder; the ScopedRegistry
    // test at the end checks that the old value comes back and the folder goes away.
    VgScopedRegistry registry_;

    // Creates or opens the key and checks success with EXPECT, not ASSERT, so a failure still
    // returns (null) and the test continues; when given, disposition receives REG_CREATED_NEW_KEY
    // or REG_OPENED_EXISTING_KEY.
    static HKEY Create(HKEY root, LPCWSTR path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr)
    {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &k, disposition), ERROR_SUCCESS);
        return k;
    }
    // Returns the error code unchecked so tests can expect failures; the right asked for defaults
    // to KEY_READ.
    static LONG Open(HKEY root, LPCWSTR path, HKEY* k, REGSAM sam = KEY_READ)
    {
        return RegOpenKeyExW(root, path, 0, sam, k);
    }
    // The size is in bytes and counts the terminator: "abcdef" is 6 characters, so (6 + 1) * 2 =
    // 14 bytes, the size QueryReportsSizesAndShortBuffers expects back.
    static LONG SetSz(HKEY k, LPCWSTR name, const std::u16string& text)
    {
        return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * 2));
    }
    static LONG SetDword(HKEY k, LPCWSTR name, DWORD v)
    {
        return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    // The buffer starts zeroed and cb is two bytes short of it (1024 - 2 = 1022), so the last
    // char16_t is never written and the returned string always ends, even if stored data lacks its
    // terminator.
    static std::u16string GetSz(HKEY k, LPCWSTR name)
    {
        char16_t buf[512] = {};
        DWORD cb = sizeof buf - 2, type = 0;
        EXPECT_EQ(RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // Builds the result up to the first zero character.
        return buf;
    }
    // Lists subkeys by index from 0 until a call fails, and expects that failure to be
    // ERROR_NO_MORE_ITEMS, not some other error.
    static std::vector<std::u16string> SubKeys(HKEY k)
    {
        std::vector<std::u16string> names;
        char16_t buf[256];
        for (DWORD i = 0;; ++i) {
            // cch is reset on every pass because each call overwrites it with the length it
            // returned.
            DWORD cch = 256;
            LONG e = RegEnumKeyExW(k, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
            if (e != ERROR_SUCCESS) {
                EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
                return names;
            }
            // The returned count excludes the terminator, so it must equal the string's length.
            EXPECT_EQ(cch, static_cast<DWORD>(lstrlenW(buf)));
            names.emplace_back(buf);
        }
    }
};

TEST_F(RegistryTest, CreatesNestedKeysAndOpensThemWithoutCase)
{
    DWORD disposition = 0;
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Vantrell\\Paceward", KEY_ALL_ACCESS, &disposition);
    // The first call makes all three levels, so the deepest key is reported as new.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(SetDword(k, u"Rate Ahead", 100), ERROR_SUCCESS);
    RegCloseKey(k);

    // Same path in other case: the existing key is found, not a second one made.
    k = Create(HKEY_CURRENT_USER, u"software\\VANTRELL\\paceward", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(k);

    HKEY parent = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"SOFTWARE\\vantrell", &parent), ERROR_SUCCESS);
    HKEY child = nullptr;
    ASSERT_EQ(Open(parent, u"PACEWARD", &child), ERROR_SUCCESS);
    DWORD v = 0, cb = 4, type = 0;
    // Value names match without case too: "rate ahead" finds "Rate Ahead".
    EXPECT_EQ(RegQueryValueExW(child, u"rate ahead", nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(v, 100u);
    // The name keeps the case it was created with.
    EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"Paceward"});
    RegCloseKey(child);
    RegCloseKey(parent);

    // The three trees are separate.
    HKEY other = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Vantrell", &other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Software\\Vantrell", &other), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NewFileHasTheStandardKeys)
{
    // A fresh file already has these three keys; nothing in the test creates them.
    for (auto [root, path] : {std::pair{HKEY_CLASSES_ROOT, u"CLSID"}, std::pair{HKEY_CURRENT_USER, u"Software"},
                              std::pair{HKEY_LOCAL_MACHINE, u"Software"}}) {
        HKEY k = nullptr;
        EXPECT_EQ(Open(root, path, &k), ERROR_SUCCESS);
        RegCloseKey(k);
    }
}

TEST_F(RegistryTest, TypedValuesRoundTrip)
{
    const std::u16string sz = u"Vantrell Smart Tee";
    // Two strings, each with its own NUL, plus the literal's implicit NUL: 9 characters, so sizeof
    // gives 18 bytes, the double terminator REG_MULTI_SZ ends with.
    const char16_t multi[] = u"one\0two\0";
    const uint64_t qword = 0x0123456789ABCDEFull;
    const DWORD dword = 0xDEADBEEF;
    const BYTE binary[] = {0, 1, 2, 0xFF, 0x80};
    struct Case {
        const char16_t* name;
        DWORD type;
        const void* data;
        DWORD cb;
    } cases[] = {
        {u"", REG_SZ, sz.c_str(), static_cast<DWORD>((sz.size() + 1) * 2)},
        {u"Expand", REG_EXPAND_SZ, u"%HOME%\\x", 18},
        {u"Multi", REG_MULTI_SZ, multi, sizeof multi},
        {u"Binary", REG_BINARY, binary, sizeof binary},
        {u"Dword", REG_DWORD, &dword, 4},
        {u"Qword", REG_QWORD, &qword, 8},
        {u"Empty", REG_BINARY, nullptr, 0},
        {u"None", REG_NONE, binary, 2},
    };
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Types");
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(k, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.cb), ERROR_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(VgWideToUtf8(c.name));
        BYTE buf[64];
        // type starts at 99, a value no case uses, so a query that left it unwritten fails the
        // type check; 64 bytes holds the largest case.
        DWORD cb = sizeof buf, type = 99;
        ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf, &cb), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(cb, c.cb);
        // The zero-length case has null data, so it is compared by size only.
        if (c.cb) {
            EXPECT_EQ(std::memcmp(buf, c.data, c.cb), 0);
        }
    }
    // The default value answers to a null name as well as to the empty one.
    EXPECT_EQ(GetSz(k, nullptr), sz);
    RegCloseKey(k);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Sizes");
    ASSERT_EQ(SetSz(k, u"Name", u"abcdef"), ERROR_SUCCESS);  // 14 bytes
    DWORD type = 0, cb = 0;
    // Size only.
    EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 14u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Too small: ERROR_MORE_DATA, the size, and the buffer untouched.
    BYTE buf[32];
    std::memset(buf, 0xAA, sizeof buf);
    // One byte short of the 14 needed.
    cb = 13;
    EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, nullptr, buf, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 14u);
    EXPECT_EQ(buf[0], 0xAA);
    // Exactly big enough.
    cb = 14;
    EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, nullptr, buf, &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(buf, u"abcdef", 14), 0);
    // Exactly cb bytes are copied: the byte after the string keeps its fill.
    EXPECT_EQ(buf[14], 0xAA);
    // A buffer without a size, a reserved pointer, a missing value.
    EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(k, u"Name", &reserved, nullptr, nullptr, &cb), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    // A null name means the default value, which this key never got.
    EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    // Data without length is refused rather than read.
    EXPECT_EQ(RegSetValueExW(k, u"Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(k);
}

TEST_F(RegistryTest, EnumeratesKeysByNameAndValuesBySetOrder)
{
    HKEY k = Create(HKEY_CLASSES_ROOT, u"Enum");
    for (auto name : {u"beta", u"Alpha", u"gamma", u"DELTA"})
        RegCloseKey(Create(k, name));
    // Subkeys come back sorted without regard to case (Alpha, beta, DELTA, gamma) while each keeps
    // the case it was created with.
    EXPECT_EQ(SubKeys(k), (std::vector<std::u16string>{u"Alpha", u"beta", u"DELTA", u"gamma"}));

    for (auto name : {u"z", u"a", u"m"})
        ASSERT_EQ(SetDword(k, name, 1), ERROR_SUCCESS);
    // "A" matches the value "a" without case: the data becomes 2, the entry keeps its second place
    // and, as the loop below relies on, its stored name "a".
    ASSERT_EQ(SetDword(k, u"A", 2), ERROR_SUCCESS);  // overwrite keeps the place
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[16];
        DWORD cch = 16, type = 0, v = 0, cb = 4;
        LONG e = RegEnumValueW(k, i, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(e, ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(v, name[0] == u'a' ? 2u : 1u);
        // Built with the returned count so the name has exactly the reported length.
        names.emplace_back(name, cch);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"z", u"a", u"m"}));

    // Short name buffers.
    char16_t small[5];
    // Index 0 is "Alpha", 5 characters plus terminator, one more than the buffer holds.
    DWORD cch = 5;  // "Alpha" needs 6 with the terminator
    EXPECT_EQ(RegEnumKeyExW(k, 0, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    ASSERT_EQ(SetDword(k, u"longer name", 3), ERROR_SUCCESS);
    cch = 5;
    // Values in set order are z, a, m and then "longer name", so index 3 is the 11-character name
    // that cannot fit.
    EXPECT_EQ(RegEnumValueW(k, 3, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Short data buffer.
    cch = 16;
    char16_t name[16];
    // Two bytes for a 4-byte DWORD: the call fails with ERROR_MORE_DATA and writes back the size
    // needed.
    DWORD cb = 2;
    DWORD v = 0;
    EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 4u);

    // Expected: 4 subkeys, the longest subkey name 5 characters (Alpha, DELTA, gamma) without
    // terminator, 4 values, the longest value name "longer name" at 11, the largest data 4 bytes,
    // and a last-write time that was set.
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                               &maxValue, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(maxSubKey, 5u);
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(maxValueName, 11u);
    EXPECT_EQ(maxValue, 4u);
    EXPECT_NE(written.dwHighDateTime, 0u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, DeletesKeysValuesAndWholeTrees)
{
    // Builds CLSID\{X} with a default value, an InprocServer32 subkey holding a value, and a
    // three-level chain below it.
    HKEY top = Create(HKEY_CLASSES_ROOT, u"CLSID\\{X}");
    HKEY inproc = Create(top, u"InprocServer32");
    ASSERT_EQ(SetSz(inproc, u"ThreadingModel", u"Both"), ERROR_SUCCESS);
    RegCloseKey(Create(top, u"Programmable\\Deeper\\Still"));
    ASSERT_EQ(SetSz(top, nullptr, u"Name"), ERROR_SUCCESS);

    // Deletion matches without case; the second attempt finds nothing.
    EXPECT_EQ(RegDeleteValueW(inproc, u"threadingmodel"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(inproc, u"ThreadingModel"), ERROR_FILE_NOT_FOUND);

    // A key with subkeys is not deleted by RegDeleteKeyW.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"), ERROR_ACCESS_DENIED);
    // A multi-level path deletes only its last component, Still; asking again finds it gone.
    EXPECT_EQ(RegDeleteKeyW(top, u"Programmable\\Deeper\\Still"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(top, u"Programmable\\Deeper\\Still"), ERROR_FILE_NOT_FOUND);

    // RegDeleteTreeW with no subkey empties the key and keeps it.
    EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeys(top).empty());
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(top, nullptr, nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    // The handle to the removed subkey now reports its key gone.
    EXPECT_EQ(SetSz(inproc, u"x", u"y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(inproc), ERROR_SUCCESS);

    RegCloseKey(Create(top, u"A\\B\\C"));
    // The path is given in lower case and still found, with the new A\B\C chain under it.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"clsid\\{x}"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{X}", &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"), ERROR_FILE_NOT_FOUND);
    // top's own key is now gone, so even a query for nothing reports it.
    EXPECT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_KEY_DELETED);
    RegCloseKey(top);
    // The root keys themselves stay.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    // CLSID itself survives the deletion of one class.
    HKEY clsid = nullptr;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID", &clsid), ERROR_SUCCESS);
    RegCloseKey(clsid);

    // Several trees in one call: a bad path deletes nothing, a missing key is
    // passed over.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID\\{Y}\\Instance"));
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID\\{Z}\\Instance\\{Y}"));
    // Every path is checked before anything is deleted: an empty path is a parameter error, a
    // doubled separator a bad path name, and in both cases {Y} is left whole.
    EXPECT_EQ(VgRegDeleteTrees(HKEY_CLASSES_ROOT, {u"CLSID\\{Y}", u""}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VgRegDeleteTrees(HKEY_CLASSES_ROOT, {u"CLSID\\{Y}", u"CLSID\\\\{Z}"}), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{Y}\\Instance", &gone), ERROR_SUCCESS);
    RegCloseKey(gone);
    // {y} matches {Y} without case, {X} is already gone and is passed over, and removing
    // {Z}\Instance\{Y} leaves its parent {Z}\Instance in place.
    EXPECT_EQ(VgRegDeleteTrees(HKEY_CLASSES_ROOT, {u"CLSID\\{y}", u"CLSID\\{X}", u"CLSID\\{Z}\\Instance\\{Y}"}),
              ERROR_SUCCESS);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{Y}", &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{Z}\\Instance\\{Y}", &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{Z}\\Instance", &gone), ERROR_SUCCESS);
    RegCloseKey(gone);
}

TEST_F(RegistryTest, HandlesCheckTheirAccessRights)
{
    // Existing is made first so that the create through the read-only handle below opens it rather
    // than making a key.
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Rights\\Existing"));
    HKEY reader = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", &reader, KEY_READ), ERROR_SUCCESS);
    // A KEY_READ handle may not set, delete or create new subkeys.
    EXPECT_EQ(SetDword(reader, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    // Creating an existing key opens it and needs no right on the handle.
    EXPECT_EQ(RegCreateKeyExW(reader, u"Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);

    HKEY writer = nullptr;
    // A KEY_WRITE handle may set values but neither query nor enumerate; what it wrote is visible
    // through the reader.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", &writer, KEY_WRITE), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(writer, u"v", 1), ERROR_SUCCESS);
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(writer, u"v", nullptr, nullptr, nullptr, &cb), ERROR_ACCESS_DENIED);
    char16_t name[8];
    DWORD cch = 8;
    EXPECT_EQ(RegEnumKeyExW(writer, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(reader, u"v", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);

    HKEY any = nullptr;
    // MAXIMUM_ALLOWED grants both writing and reading here.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", &any, MAXIMUM_ALLOWED), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(any, u"w", 2), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(any, u"w", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    RegCloseKey(any);

    // Opening with READ_CONTROL only is enough to learn that a key exists.
    HKEY probe = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", &probe, READ_CONTROL), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(probe, u"v", nullptr, nullptr, nullptr, &cb), ERROR_ACCESS_DENIED);
    RegCloseKey(probe);
    RegCloseKey(writer);
    RegCloseKey(reader);
}

TEST_F(RegistryTest, RejectsBadPathsAndHandles)
{
    HKEY k = nullptr;
    // A leading, a doubled and a trailing separator each make the path bad.
    for (auto path : {u"\\Lead", u"a\\\\b", u"Trail\\"})
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_BAD_PATHNAME);
    // A single 256-character name is refused as a parameter error, not as a bad path.
    std::u16string tooLong(256, u'x');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_INVALID_PARAMETER);
    // A null out-pointer for the handle is refused.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

    // The address of a local is not a handle the registry issued.
    HKEY bogus = reinterpret_cast<HKEY>(&k);
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(bogus, u"x", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(nullptr, u"x", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software", &k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Closing twice: the second close finds the handle gone. Closing a root key reports success.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // Subkey empty: a new handle to the same key.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"", &k, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(k, u"AtRoot", 7), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(RegistryTest, PersistsAcrossReconnection)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Persist");
    ASSERT_EQ(SetSz(k, u"Kept", u"yes"), ERROR_SUCCESS);
    // The path in use is the fixture's file.
    EXPECT_EQ(VgRegistryPath(), registry_.path());
    // Closes the connection; the next call opens the file again.
    VgRegistryReset();
    // Handles of the closed connection do not reach into the reopened file.
    EXPECT_EQ(SetSz(k, u"Lost", u"no"), ERROR_KEY_DELETED);
    RegCloseKey(k);
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Persist", &k), ERROR_SUCCESS);
    EXPECT_EQ(GetSz(k, u"Kept"), u"yes");
    RegCloseKey(k);
    // The file exists on disk after the reopen.
    struct stat st {};
    EXPECT_EQ(stat(registry_.path().c_str(), &st), 0);
}

// A file named by VIREOGRAPH_REGISTRY in a missing folder is refused with a
// message naming it; the folder is not created.
TEST_F(RegistryTest, ChosenFileInAMissingFolderIsRefused)
{
    // Two folder levels that do not exist below the test folder.
    std::string nested = registry_.folder() + "/a/b/registry.db";
    setenv("VIREOGRAPH_REGISTRY", nested.c_str(), 1);
    // Drops the current connection so the next call resolves the new path.
    VgRegistryReset();
    testing::internal::CaptureStderr();
    HKEY k = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Nested", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_PATH_NOT_FOUND);
    // A failed create leaves the out-handle null.
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID", &k), ERROR_PATH_NOT_FOUND);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(nested), std::string::npos) << err;
    EXPECT_NE(err.find("does not exist"), std::string::npos) << err;
    // Two failing calls, yet the path appears in the error output only once: first and last match
    // coincide.
    EXPECT_EQ(err.find(nested), err.rfind(nested)) << "reported more than once: " << err;
    struct stat st {};
    // The missing folders were not created.
    EXPECT_NE(stat((registry_.folder() + "/a").c_str(), &st), 0);
}

// Only the default location is created on first use: under XDG_CONFIG_HOME,
// else under HOME.
TEST_F(RegistryTest, DefaultLocationIsCreated)
{
    struct Case {
        bool xdg;
        const char* expected;
    };
    // Both paths are relative to registry_.folder(), which stands in for HOME and the XDG folder
    // below: with XDG_CONFIG_HOME set the file goes under it, otherwise under HOME's .config.
    const Case cases[] = {{true, "/xdg/vireograph/registry.db"}, {false, "/home/.config/vireograph/registry.db"}};
    // Saves HOME and XDG_CONFIG_HOME so the environment can be put back after the loop for later
    // tests.
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string savedXdg = xdg ? xdg : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Without the registry variable the default location applies; the reset before each case
        // makes the next call look it up again.
        unsetenv("VIREOGRAPH_REGISTRY");
        setenv("HOME", (registry_.folder() + "/home").c_str(), 1);
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", (registry_.folder() + "/xdg").c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        VgRegistryReset();
        // The first use creates the missing folders and the file.
        HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Default");
        RegCloseKey(k);
        EXPECT_EQ(VgRegistryPath(), registry_.folder() + c.expected);
        struct stat st {};
        EXPECT_EQ(stat((registry_.folder() + c.expected).c_str(), &st), 0);
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // Points back at the fixture's file and resets, so the registry in use after this test is the
    // one registry_ owns.
    setenv("VIREOGRAPH_REGISTRY", registry_.path().c_str(), 1);
    VgRegistryReset();
}

// Each child process writes its own key and its own values in a shared key,
// one transaction per call, both at the same time.
TEST_F(RegistryTest, TwoProcessesWriteAtOnce)
{
    // Each child makes 150 rounds; the last value, v149, is checked at the end.
    constexpr int kWrites = 150;
    {
        // Shared is made before the fork so the children only open it.
        HKEY shared = Create(HKEY_CURRENT_USER, u"Software\\Shared");
        RegCloseKey(shared);
    }
    // Closes the parent's connection so each child, after fork, opens its own.
    VgRegistryReset();  // the children open their own connections
    // A start gate: each child blocks reading the pipe until the parent writes, so both begin
    // writing together.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child drops its copy of the write end, so if the parent's end closes without
            // writing, read returns end-of-file instead of waiting forever.
            close(go[1]);
            char b;
            if (read(go[0], &b, 1) < 0)
                _exit(3);
            int failures = 0;
            std::u16string own = VgFormat(u"Software\\Child%d", c);
            // Each round reopens the child's own key and the shared key, writing one value to
            // each, and counts any failed call.
            for (int i = 0; i < kWrites; ++i) {
                HKEY k = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, own.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                    nullptr) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                DWORD v = static_cast<DWORD>(i);
                std::u16string name = VgFormat(u"v%d", i);
                failures += SetDword(k, name.c_str(), v) != ERROR_SUCCESS;
                RegCloseKey(k);
                HKEY s = nullptr;
                if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_ALL_ACCESS, &s) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                name = VgFormat(u"c%d_%d", c, i);
                failures += SetDword(s, name.c_str(), v) != ERROR_SUCCESS;
                RegCloseKey(s);
            }
            // _exit skips the inherited test framework's exit handlers; the status is 0 only if no
            // call failed.
            _exit(failures == 0 ? 0 : 1);
        }
        children[c] = pid;
    }
    close(go[0]);
    // One byte for each of the two children.
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    HKEY s = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Shared", &s), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Names c0_0 to c1_149 are all distinct: 2 * 150 = 300 values means no write was lost.
    EXPECT_EQ(values, static_cast<DWORD>(2 * kWrites));
    RegCloseKey(s);
    for (int c = 0; c < 2; ++c) {
        HKEY k = nullptr;
        std::u16string own = VgFormat(u"Software\\Child%d", c);
        ASSERT_EQ(Open(HKEY_CURRENT_USER, own.c_str(), &k), ERROR_SUCCESS);
        DWORD v = 0, cb = 4;
        EXPECT_EQ(RegQueryValueExW(k, u"v149", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
        EXPECT_EQ(v, 149u);
        RegCloseKey(k);
    }
}

// Whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's whole contents with the given bytes.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Fixture whose tests damage the registry file and then expect every kind of call to be refused.
class DamagedRegistryTest : public RegistryTest {
protected:
    // Every call gives `error`, the message appears once, the file stays as it was.
    void ExpectRefused(LONG error, const char* message)
    {
        // Kept to prove that the refused calls below do not write the file.
        std::string before = ReadFile(registry_.path());
        testing::internal::CaptureStderr();
        HKEY k = nullptr;
        // Open, create, set and tree deletion, across all three roots: each must give the same
        // error, and a failed open must leave the handle null.
        EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software", &k), error);
        EXPECT_EQ(k, nullptr);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  error);
        EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"v", 1), error);
        EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, nullptr), error);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(message), std::string::npos) << err;
        // First and last match coincide: the message was printed only once for four failing calls.
        EXPECT_EQ(err.find(message), err.rfind(message)) << "reported more than once: " << err;
        EXPECT_EQ(ReadFile(registry_.path()), before);
    }
};

TEST_F(DamagedRegistryTest, GarbageFileIsReportedAndLeftAlone)
{
    // 8192 bytes of a fixed pattern, the same on every run and not a database.
    std::string garbage;
    for (int i = 0; i < 8192; ++i)
        garbage.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    WriteFile(registry_.path(), garbage);
    ExpectRefused(ERROR_REGISTRY_CORRUPT, "damaged");
}

TEST_F(DamagedRegistryTest, ForeignDatabaseIsNotTaken)
{
    // A valid SQLite database holding an unrelated table: it must be refused as not a registry, a
    // different error from damage.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(registry_.path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE music(title TEXT); INSERT INTO music VALUES('x');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ExpectRefused(ERROR_NOT_REGISTRY_FILE, "not a registry");
}

TEST_F(DamagedRegistryTest, UnopenableFileGivesAnIoError)
{
    // A folder where the file should be cannot be opened as a database.
    std::string folder = registry_.folder() + "/folder.db";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    setenv("VIREOGRAPH_REGISTRY", folder.c_str(), 1);
    VgRegistryReset();
    testing::internal::CaptureStderr();
    HKEY k = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software", &k), ERROR_REGISTRY_IO_FAILED);
    // The message names the path that could not be opened.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("folder.db"), std::string::npos);
}

// Damage in the middle of a real registry is found when the file is opened:
// every call reports it, nothing crashes, the file is not touched.
TEST_F(DamagedRegistryTest, DamagedPagesAreReported)
{
    // 200 values of 200 characters (402 bytes each with terminator), about 80 KB, so the file
    // spans many pages.
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Many");
    std::u16string text(200, u'x');
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(SetSz(k, VgFormat(u"value%d", i).c_str(), text), ERROR_SUCCESS);
    RegCloseKey(k);
    // Also empties the log so the bytes read below are the whole database.
    VgRegistryReset();  // checkpoint: everything in the main file
    std::string bytes = ReadFile(registry_.path());
    ASSERT_GT(bytes.size(), 16384u);
    // Every seventh byte from offset 4196 is flipped; the first 4196 bytes, header included, stay
    // as they were, so the file still opens as SQLite and the damage lies in later pages.
    for (size_t i = 4096 + 100; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFile(registry_.path(), bytes);
    ExpectRefused(ERROR_REGISTRY_CORRUPT, "damaged");
}

TEST(ScopedRegistry, RestoresTheVariableAndRemovesItsFolder)
{
    // An outer value that must come back once the scoped registry ends.
    setenv("VIREOGRAPH_REGISTRY", "/nonexistent/outer.db", 1);
    std::string folder;
    {
        VgScopedRegistry scoped;
        folder = scoped.folder();
        // While it lives, the variable names the scoped file.
        EXPECT_EQ(std::string(getenv("VIREOGRAPH_REGISTRY")), scoped.path());
        HKEY k = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(k);
    }
    EXPECT_EQ(std::string(getenv("VIREOGRAPH_REGISTRY")), "/nonexistent/outer.db");
    struct stat st {};
    // The scoped folder, with the file written inside it, is removed.
    EXPECT_NE(stat(folder.c_str(), &st), 0);
    // Removes the outer value so later tests do not see it.
    unsetenv("VIREOGRAPH_REGISTRY");
}

}  // namespace
