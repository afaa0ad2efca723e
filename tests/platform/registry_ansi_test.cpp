// The ANSI registry calls: UTF-8 names and texts over the wide store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

// gtest builds a fresh fixture for each test, so registry_ is set up and torn down around every
// test.
class RegistryAnsiTest : public ::testing::Test {
protected:
    VgScopedRegistry registry_;
};

// sizeof counts the terminator, so value sizes below include it.
const char kName[] = "Kamera \xC3\xA9\xE2\x82\xAC";  // "Kamera é€"

TEST_F(RegistryAnsiTest, NamesAndTextsMeetTheWideCalls)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    std::string path = "Devices\\";
    path += kName;
    // One call creates the parent "Devices" and the named key below it, and the disposition
    // reports that the key is new.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_READ | KEY_WRITE, nullptr, &key, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(kName), sizeof(kName)));
    const BYTE blob[5] = {0, 0xFF, 0xC3, 1, 2};  // not text: stored as given
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof(blob)));
    RegCloseKey(key);

    // The wide side sees the same key and the text as UTF-16.
    std::u16string widePath = VgUtf8ToWide(path);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, widePath.c_str(), 0, KEY_READ, &key));
    WCHAR text[32];
    DWORD cb = sizeof(text);
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(VgUtf8ToWide(kName), std::u16string(text));
    // The size is the UTF-16 units plus the terminator, times two bytes.
    EXPECT_EQ((VgUtf8ToWide(kName).size() + 1) * 2, cb);
    RegCloseKey(key);

    // Read back through the ANSI calls: sizes are the ANSI text's.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key));
    cb = 0;
    // A null buffer asks only for the size, which is the UTF-8 bytes plus the terminator,
    // sizeof(kName), and not the stored UTF-16 size.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &cb));
    EXPECT_EQ(sizeof(kName), cb);
    char small[4];
    cb = sizeof(small);
    // Value names ignore case, so "text" finds "Text". Four bytes are too few, and cb is set to
    // the full size needed.
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &cb));
    EXPECT_EQ(sizeof(kName), cb);
    char back[32];
    cb = sizeof(back);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &cb));
    EXPECT_STREQ(kName, back);
    BYTE blobBack[8];
    cb = sizeof(blobBack);
    // REG_BINARY bytes come back unchanged, including bytes that are not valid UTF-8.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Blob", nullptr, &type, blobBack, &cb));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    ASSERT_EQ(sizeof(blob), cb);
    EXPECT_EQ(0, std::memcmp(blob, blobBack, sizeof(blob)));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &cb));
    RegCloseKey(key);
}

TEST_F(RegistryAnsiTest, EnumerateAndDeleteTree)
{
    // Creating a path also creates its missing parents, so Root, A and deep appear along with the
    // leaves.
    for (const char* sub : {"Root\\b", "Root\\A\\deep\\er", "Root\\\xC3\xA9t\xC3\xA9"}) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
    }
    HKEY root = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Root", 0, KEY_READ, &root));
    const char* expected[] = {"A", "b", "\xC3\xA9t\xC3\xA9"};
    for (DWORD i = 0; i < 3; ++i) {
        char name[16];
        // cch goes in as the buffer size and comes back as the name's length without the
        // terminator.
        DWORD cch = sizeof(name);
        ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ(expected[i], name);
        EXPECT_EQ(std::strlen(expected[i]), cch);
    }
    char name[16];
    DWORD cch = 5;  // "été" needs 5 bytes and the terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(root, 2, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = sizeof(name);
    // Index 3 is one past the three subkeys.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(root, 3, name, &cch, nullptr, nullptr, nullptr, nullptr));

    // The tree goes with all its subkeys, so a second delete finds nothing.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(root, "A"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeA(root, "A"));
    RegCloseKey(root);
    // The root handle is closed first, and then Root is deleted from its parent.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_CURRENT_USER, "Root"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Root", 0, KEY_READ, &root));
}

}  // namespace
