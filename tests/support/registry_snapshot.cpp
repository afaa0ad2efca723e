// A comparable picture of HKEY_CLASSES_ROOT.
#include "registry_snapshot.h"

#include "platform/registry.h"
#include "platform/strings.h"

namespace {

void Dump(HKEY key, const std::string& path, std::map<std::string, std::string>& out)
{
    for (const RegistryValue& v : RegistryValues(key))
        out[path + "@" + v.name] = std::to_string(v.type) + ":" + std::string(v.data.begin(), v.data.end());
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD cch = 512;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string sub = path + "\\" + VgWideToUtf8(name);
        out[sub] = "";
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Dump(child, sub, out);
            RegCloseKey(child);
        }
    }
}

} // namespace

std::vector<RegistryValue> RegistryValues(HKEY key)
{
    std::vector<RegistryValue> out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD cch = 512;
        BYTE data[4096];
        DWORD cb = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS)
            break;
        out.push_back({VgWideToUtf8(name), type, std::vector<BYTE>(data, data + cb)});
    }
    return out;
}

std::map<std::string, std::string> RegistrySnapshot()
{
    std::map<std::string, std::string> out;
    Dump(HKEY_CLASSES_ROOT, "HKCR", out);
    return out;
}
