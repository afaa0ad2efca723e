// What a virtual device is in the registry: its key under HKEY_CLASSES_ROOT
// and the filter registration record the virtual source filter reads.
#pragma once

#include <array>
#include <string>
#include "platform/oleauto.h"

namespace linkenrol {

// The size of the key path buffer, the rundll command line and its fields,
// in characters (bytes of the ANSI code page) with the terminator.
inline constexpr size_t kTextChars = 260;

inline constexpr char kAudioCategory[] = "{33D9A762-90C8-11d0-BD43-00A0C911CE86}";
inline constexpr char kVideoCategory[] = "{860BB310-5D01-11d0-BD3B-00A0C911CE86}";

// "CLSID\{category}\Instance" of the audio (non-zero) or video category.
std::string CategoryInstancePath(LONG audio);

// The device name in the ANSI code page and its key path
// "CLSID\{category}\Instance\{name}". E_INVALIDARG for a null or empty name,
// a name holding '\' (it would name nested keys) or a null character, and a
// path that does not fit kTextChars.
HRESULT DeviceKeyPath(BSTR name, LONG audio, std::string* ansiName, std::string* path);

// "FilterData": the version-2 filter registration record with one output pin
// of one media type, major type audio or video, minor type GUID_NULL, and the
// capture pin category stored after it (no offset of the record names it).
inline constexpr size_t kFilterDataSize = 104;
std::array<BYTE, kFilterDataSize> BuildFilterData(LONG audio);

}  // namespace linkenrol
