// The device key path and the "FilterData" record.
#include "device_entry.h"

#include <cstring>
#include "platform/dshow_guids.h"
#include "platform/strings.h"

namespace linkenrol {

// A non-zero audio selects the audio category and zero selects the video one; any non-zero value
// counts the same, so 1 and -1 give the same path.
std::string CategoryInstancePath(LONG audio)
{
    return std::string("CLSID\\") + (audio ? kAudioCategory : kVideoCategory) + "\\Instance";
}

HRESULT DeviceKeyPath(BSTR name, LONG audio, std::string* ansiName, std::string* path)
{
    if (!name || SysStringByteLen(name) == 0)
        return E_INVALIDARG;
    std::u16string_view wide(name, SysStringLen(name));
    // The two-character view holds a backslash and the null character. Its explicit length 2 is
    // needed because a view built from the literal alone would stop at the null. For example, a
    // name with a null at index 3 is refused.
    if (wide.empty() || wide.find_first_of(std::u16string_view(u"\\\0", 2)) != std::u16string_view::npos)
        return E_INVALIDARG;
    std::string ansi = VgWideToUtf8(wide);
    std::string full = CategoryInstancePath(audio) + "\\" + ansi;
    // The limit counts the converted bytes, so a character that takes several bytes counts several
    // times. A 259-byte path passes; a 260-byte path leaves no room for the terminator.
    if (full.size() >= kTextChars)
        return E_INVALIDARG;
    *ansiName = std::move(ansi);
    *path = std::move(full);
    return S_OK;
}

namespace {

void Put32(BYTE* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Writes the GUID's memory layout: Data1, Data2 and Data3 little-endian, then Data4's eight bytes
// as they stand, 16 bytes in all.
void PutGuid(BYTE* at, const GUID& guid)
{
    Put32(at, guid.Data1);
    at[4] = static_cast<BYTE>(guid.Data2), at[5] = static_cast<BYTE>(guid.Data2 >> 8);
    at[6] = static_cast<BYTE>(guid.Data3), at[7] = static_cast<BYTE>(guid.Data3 >> 8);
    std::memcpy(at + 8, guid.Data4, 8);
}

}  // namespace

std::array<BYTE, kFilterDataSize> BuildFilterData(LONG audio)
{
    std::array<BYTE, kFilterDataSize> blob{};
    BYTE* p = blob.data();
    Put32(p + 0, 2);            // version
    Put32(p + 4, 0x200000);     // merit
    Put32(p + 8, 1);            // pins
    Put32(p + 16, 0x33697030);  // "0pi3"
    Put32(p + 20, 8);           // output pin
    Put32(p + 28, 1);           // media types
    // Instances, mediums and the pin category offset stay 0.
    Put32(p + 40, 0x33797430);  // "0ty3"
    // These offsets count from the start of the record and point at the GUIDs written at 56 and
    // 72. The capture category at 88 ends the record at 88 + 16 = 104, which is kFilterDataSize.
    Put32(p + 48, 56);          // major type offset
    Put32(p + 52, 72);          // minor type offset
    PutGuid(p + 56, audio ? MEDIATYPE_Audio : MEDIATYPE_Video);
    PutGuid(p + 72, GUID_NULL);
    PutGuid(p + 88, PIN_CATEGORY_CAPTURE);
    return blob;
}

}  // namespace linkenrol
