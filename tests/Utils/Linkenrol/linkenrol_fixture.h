// Linkenrol's test fixture: a temporary registry with the keys every system
// has, libLinkenrol.so registered into it with regsvr, and helpers that read
// device entries and run the command-line tools.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "linkenrol/linkenrol.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "registry_snapshot.h"

namespace linkenrol_test {

inline const std::string kVideoInstance = "CLSID\\{860BB310-5D01-11d0-BD3B-00A0C911CE86}\\Instance";
inline const std::string kAudioInstance = "CLSID\\{33D9A762-90C8-11d0-BD43-00A0C911CE86}\\Instance";

// The exit status of a shell command.
inline int RunCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int Regsvr(bool unregister)
{
    return RunCommand(std::string(VG_REGSVR) + (unregister ? " /u /s " : " /s ") + VG_LINKENROL_SO);
}

// Creates HKCR\<path> with an optional REG_DWORD value.
inline void CreateKey(const std::string& path, const char* dwordName = nullptr, DWORD value = 0)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (dwordName) {
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key, dwordName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
    }
    RegCloseKey(key);
}

inline bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// One value as read back: texts and numbers as text, binary data as bytes.
struct Value {
    std::string name;
    DWORD type;
    std::string text;
    std::vector<BYTE> bytes;
};

// The values of HKCR\<path> in the order they were first written.
inline std::vector<Value> ReadValues(const std::string& path)
{
    std::vector<Value> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                         nullptr, nullptr) == ERROR_SUCCESS) {
        std::u16string name(longestName + 1, u'\0');
        std::vector<BYTE> data(longestData);
        for (DWORD i = 0; i < count; ++i) {
            DWORD cch = longestName + 1, cb = longestData, type = 0;
            if (RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb) != ERROR_SUCCESS)
                break;
            Value v{VgWideToUtf8(name.substr(0, cch)), type, "", {}};
            if (type == REG_SZ) {
                std::u16string text(cb / 2, u'\0');
                std::memcpy(text.data(), data.data(), text.size() * 2);
                v.text = VgWideToUtf8(text.substr(0, text.find(u'\0')));
            } else if (type == REG_DWORD && cb == 4) {
                DWORD n = 0;
                std::memcpy(&n, data.data(), 4);
                v.text = std::to_string(n);
            } else {
                v.bytes.assign(data.begin(), data.begin() + cb);
            }
            out.push_back(v);
        }
    }
    RegCloseKey(key);
    return out;
}

// "name=text" of every value but binary ones, in order.
inline std::vector<std::string> ValueTexts(const std::string& path)
{
    std::vector<std::string> out;
    for (const Value& v : ReadValues(path))
        out.push_back(v.name + "=" +
                      (v.type == REG_BINARY ? std::string("<") + std::to_string(v.bytes.size()) + " bytes>" : v.text));
    return out;
}

// The subkey names of HKCR\<path> in enumeration order.
inline std::vector<std::string> SubKeys(const std::string& path)
{
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD cch = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.push_back(name);
    }
    RegCloseKey(key);
    return out;
}

// A temporary registry that looks like a system's: the standard roots with
// another server's entries, both capture categories with a device of another
// maker, and libLinkenrol.so registered by regsvr.
class LinkenrolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* root : {"AppID", "Interface", "TypeLib"})
            CreateKey(std::string(root) + "\\{00000000-1111-2222-3333-444444444444}");  // another server's
        CreateKey(kVideoInstance + "\\Other Camera");
        CreateKey(kAudioInstance + "\\Other Microphone");
        system_ = SnapshotRegistry();
        ASSERT_EQ(0, Regsvr(false));
    }

    VgScopedRegistry registry_;
    RegistrySnapshot system_;  // before registration
};

}  // namespace linkenrol_test
