// Registry snapshots for registration tests.
#include "registry_snapshot.h"

#include <gtest/gtest.h>
#include "platform/strings.h"

namespace {

// Values are written first, then each subkey recursively. An index loop ends at the first call
// that does not succeed, so a value or name too large for these buffers also ends the listing of
// that key.
void Dump(HKEY key, const std::string& path, RegistrySnapshot& out)
{
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD cch = 512;
        BYTE data[4096];
        DWORD cb = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS)
            break;
        // The stored text is the type number, a colon, then the raw data bytes, so string values
        // include their UTF-16 terminator.
        out[path + "@" + VgWideToUtf8(name)] = std::to_string(type) + ":" + std::string(data, data + cb);
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD cch = 512;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string sub = path + "\\" + VgWideToUtf8(name);
        // Every key is recorded with an empty text, so a key with no values still shows up. A key
        // that cannot be opened appears without its contents.
        out[sub] = "";
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Dump(child, sub, out);
            RegCloseKey(child);
        }
    }
}

}  // namespace

RegistrySnapshot SnapshotRegistry(HKEY root, const std::string& rootName)
{
    RegistrySnapshot out;
    Dump(root, rootName, out);
    return out;
}

std::string RegistryText(const std::u16string& text)
{
    const auto* bytes = reinterpret_cast<const char*>(text.c_str());
    // REG_SZ is type 1, so the text "Both" becomes "1:" followed by 10 bytes: four char16_t units
    // plus the terminator.
    return std::to_string(REG_SZ) + ":" + std::string(bytes, bytes + (text.size() + 1) * sizeof(char16_t));
}

std::string HkcrPath(const std::u16string& key)
{
    return "HKCR\\" + VgWideToUtf8(key.c_str());
}

void ExpectRegistryTexts(const RegistrySnapshot& snapshot,
                         std::initializer_list<std::pair<std::u16string, std::u16string>> values)
{
    for (const auto& [key, text] : values) {
        const std::string path = HkcrPath(key);
        auto it = snapshot.find(path);
        if (it == snapshot.end()) {
            // A missing path counts as a failure, and the loop goes on to check the remaining
            // entries.
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        EXPECT_EQ(RegistryText(text), it->second) << path;
    }
}
