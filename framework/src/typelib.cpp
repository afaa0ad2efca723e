// Type library registration.
#include "framework/typelib.h"

#include <string>
#include "framework/module.h"
#include "platform/registry.h"
#include "registry_text.h"

namespace {
using vgregtext::FromWin32;
using vgregtext::GuidText;

// The automation marshaler {00020424-0000-0000-C000-000000000046}.
const WCHAR kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";

// Creates or opens the subkey, writes a REG_SZ whose size includes the terminator, and returns the
// Win32 code.
LONG WriteValue(HKEY parent, const std::u16string& sub, const WCHAR* name, const std::u16string& value)
{
    HKEY key = nullptr;
    LONG e = RegCreateKeyExW(parent, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (e != ERROR_SUCCESS)
        return e;
    e = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return e;
}

// A missing tree counts as success, so removing twice succeeds.
LONG DeleteTree(const std::u16string& sub)
{
    LONG e = RegDeleteTreeW(HKEY_CLASSES_ROOT, sub.c_str());
    return e == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : e;
}
}  // namespace

// Registration writes the version key with its description, the win32 path of this module, FLAGS
// and HELPDIR, then each interface's name, proxy stub and type library link. It stops at the first
// error, keeping keys already written. Removal deletes the library tree and then each interface
// tree.
HRESULT RegisterTypeLibrary(const VgTypeLibScript& s, BOOL bRegister)
{
    if (!s.libid || !s.version || (s.interfaceCount && !s.interfaces))
        return E_INVALIDARG;
    const std::u16string lib = GuidText(*s.libid);
    const std::u16string libKey = u"TypeLib\\" + lib;
    if (!bRegister) {
        LONG e = DeleteTree(libKey);
        for (size_t i = 0; e == ERROR_SUCCESS && i < s.interfaceCount; ++i)
            e = DeleteTree(u"Interface\\" + GuidText(*s.interfaces[i].iid));
        return FromWin32(e);
    }
    const std::u16string path = g_Module.GetModulePath();
    if (path.empty())
        return E_FAIL;
    // HELPDIR is the path before the last '/': "/opt/x/lib.so" gives "/opt/x", and a path without
    // '/' gives an empty string.
    const std::u16string dir = path.substr(0, path.find_last_of(u'/') == std::u16string::npos
                                                  ? 0
                                                  : path.find_last_of(u'/'));
    const std::u16string versionKey = libKey + u"\\" + s.version;
    LONG e = WriteValue(HKEY_CLASSES_ROOT, versionKey, nullptr, s.description ? s.description : u"");
    if (e == ERROR_SUCCESS)
        e = WriteValue(HKEY_CLASSES_ROOT, versionKey + u"\\0\\win32", nullptr, path);
    if (e == ERROR_SUCCESS)
        e = WriteValue(HKEY_CLASSES_ROOT, versionKey + u"\\FLAGS", nullptr, u"0");
    if (e == ERROR_SUCCESS)
        e = WriteValue(HKEY_CLASSES_ROOT, versionKey + u"\\HELPDIR", nullptr, dir);
    for (size_t i = 0; e == ERROR_SUCCESS && i < s.interfaceCount; ++i) {
        const std::u16string key = u"Interface\\" + GuidText(*s.interfaces[i].iid);
        e = WriteValue(HKEY_CLASSES_ROOT, key, nullptr, s.interfaces[i].name ? s.interfaces[i].name : u"");
        if (e == ERROR_SUCCESS)
            e = WriteValue(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", nullptr, kAutomationProxy);
        if (e == ERROR_SUCCESS)
            e = WriteValue(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, lib);
        // The same key gets the libid as its default value, then a named Version value.
        if (e == ERROR_SUCCESS)
            e = WriteValue(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", s.version);
    }
    return FromWin32(e);
}
