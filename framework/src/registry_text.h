// Helpers of the module's self-registration and of filter registration:
// registry error codes as HRESULTs and GUIDs as key text.
#pragma once

#include <cstdint>
#include <string>
#include "platform/guid.h"
#include "platform/strings.h"

namespace vgregtext {
// ERROR_SUCCESS is S_OK; any other code becomes a FACILITY_WIN32 failure.
inline HRESULT FromWin32(LONG e)
{
    return e == ERROR_SUCCESS ? S_OK : VG_HR(0x80070000u | (static_cast<uint32_t>(e) & 0xFFFFu));
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
inline std::u16string GuidText(const GUID& g)
{
    WCHAR text[40];
    StringFromGUID2(g, text, 40);
    return std::u16string(text);
}
}  // namespace vgregtext
