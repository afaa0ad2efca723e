// The ANSI registry calls: texts of the ANSI code page (UTF-8) converted to
// and from the wide calls.
#include <cstring>
#include <string>
#include <vector>
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

// A terminated wide copy of a narrow name; null stays null.
struct WideName {
    // The null flag is initialised before `wide`, in declaration order, and `get` uses it so a
    // null name is passed on to the wide call as null rather than as converted text.
    explicit WideName(LPCSTR text) : null(text == nullptr), wide(VgUtf8ToWide(text)) {}
    LPCWSTR get() const { return null ? nullptr : wide.c_str(); }
    bool null;
    std::u16string wide;
};

bool IsText(DWORD type)
{
    // Only these types hold text and are converted; every other type passes through byte for byte.
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Copies `bytes` into data/cbData the way RegQueryValueEx delivers data.
LONG Deliver(const std::string& bytes, LPBYTE data, LPDWORD cbData)
{
    DWORD size = static_cast<DWORD>(bytes.size());
    // With no cbData there is nowhere to report a size, so nothing is reported.
    if (!cbData)
        return ERROR_SUCCESS;
    // A buffer that is too small gets the needed size and ERROR_MORE_DATA, with nothing copied. A
    // null data pointer is a size query and only sets *cbData.
    if (data && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, bytes.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM sam,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition)
{
    WideName sub(subKey);
    return RegCreateKeyExW(key, sub.get(), reserved, nullptr, options, sam, security, result, disposition);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result)
{
    WideName sub(subKey);
    return RegOpenKeyExW(key, sub.get(), options, sam, result);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData)
{
    WideName name(valueName);
    // Binary values, and text values without data, go to the wide call unchanged.
    if (!IsText(type) || !data)
        return RegSetValueExW(key, name.get(), reserved, type, data, cbData);
    // The cbData narrow bytes become wide units, and a zero byte decodes to a zero unit, so a
    // terminator counted in cbData is kept. Example: "ab\0" with cbData 3 gives 3 units, stored as
    // 6 bytes.
    std::u16string text = VgUtf8ToWide(std::string_view(reinterpret_cast<const char*>(data), cbData));
    return RegSetValueExW(key, name.get(), reserved, type, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size() * sizeof(char16_t)));
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    if (reserved || (data && !cbData))
        return ERROR_INVALID_PARAMETER;
    WideName name(valueName);
    // The whole value first; it may change between the size and the read.
    std::vector<BYTE> raw;
    DWORD valueType = REG_NONE;
    // The size is asked for first and the value read second. ERROR_MORE_DATA on the read means the
    // value grew between the two calls, so the loop starts again with the new size.
    for (;;) {
        DWORD size = 0;
        LONG e = RegQueryValueExW(key, name.get(), nullptr, &valueType, nullptr, &size);
        if (e != ERROR_SUCCESS)
            return e;
        raw.resize(size);
        e = RegQueryValueExW(key, name.get(), nullptr, &valueType, raw.data(), &size);
        if (e == ERROR_MORE_DATA)
            continue;
        if (e != ERROR_SUCCESS)
            return e;
        // The read may return fewer bytes than the query announced.
        raw.resize(size);
        break;
    }
    if (type)
        *type = valueType;
    if (!IsText(valueType))
        return Deliver(std::string(raw.begin(), raw.end()), data, cbData);
    // The bytes are copied into a u16string rather than reinterpreted in place; an odd trailing
    // byte is dropped by the division.
    std::u16string text(raw.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), raw.data(), text.size() * sizeof(char16_t));
    // From here on, *cbData counts UTF-8 bytes, not the stored wide size.
    return Deliver(VgWideToUtf8(text), data, cbData);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD cchClass, PFILETIME lastWrite)
{
    if (!name || !cchName || reserved)
        return ERROR_INVALID_PARAMETER;
    WCHAR wide[256];  // a key name has at most 255 characters
    DWORD cch = 256;
    LONG e = RegEnumKeyExW(key, index, wide, &cch, nullptr, nullptr, nullptr, lastWrite);
    if (e != ERROR_SUCCESS)
        return e;
    // cch comes back without the terminator.
    std::string text = VgWideToUtf8(std::u16string_view(wide, cch));
    // The check counts UTF-8 bytes plus the terminator; on failure *cchName is left as the caller
    // gave it.
    if (text.size() + 1 > *cchName)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *cchName = static_cast<DWORD>(text.size());
    // No class is kept for keys: a class buffer, when given, is made empty and its length is set
    // to zero.
    if (keyClass && cchClass && *cchClass > 0)
        keyClass[0] = 0;
    if (cchClass)
        *cchClass = 0;
    return ERROR_SUCCESS;
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    WideName sub(subKey);
    return RegDeleteTreeW(key, sub.get());
}
