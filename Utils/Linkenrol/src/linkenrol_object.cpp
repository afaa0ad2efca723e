// CCoLinkenrol: registering and removing virtual capture devices.
#include "linkenrol_object.h"

#include <string>
#include "device_entry.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace linkenrol {

namespace {

// The parameter names are in the order of RegisterVLSource's arguments, and the dispatch table
// below uses them for those arguments.
constexpr LPCOLESTR kRegisterParams[] = {u"_bsFilterName", u"_bAudio", u"_bsSinkToConnect", u"_bDirectConnect",
                                         u"_bShowPropPage"};
constexpr LPCOLESTR kUnregisterParams[] = {u"_bsFilterName", u"_bAudio"};

// Each entry binds a DISPID from the header's enum to the ILinkenrol method that the dual
// interface invokes for it.
constexpr VgDispMember kMembers[] = {
    VgDispEntry<&ILinkenrol::RegisterVLSource>(DISPID_RegisterVLSource, u"RegisterVLSource", u"method RegisterVLSource",
                                               kRegisterParams),
    VgDispEntry<&ILinkenrol::UnregisterVLSource>(DISPID_UnregisterVLSource, u"UnregisterVLSource",
                                                 u"method UnregisterVLSource", kUnregisterParams),
    VgDispEntry<&ILinkenrol::UnregisterAll>(DISPID_UnregisterAll, u"UnregisterAll", u"method UnregisterAll"),
};

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;  // 0x2001F

LONG SetText(HKEY key, const char* name, const std::string& value)
{
    // The size counts the terminating null, as REG_SZ data carries it.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG SetDword(HKEY key, const char* name, LONG value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The sink as ANSI text up to its first null character.
std::string SinkText(BSTR sink)
{
    std::u16string_view wide(sink, SysStringLen(sink));
    // Anything after an embedded null character is dropped, so a sink of "sink", a null, then
    // "rest" is stored as "sink".
    return VgWideToUtf8(wide.substr(0, wide.find(u'\0')));
}

// Whether the device key `name` under `category` carries a REG_DWORD "VLDirect".
bool MadeByLinkenrol(HKEY category, const char* name)
{
    HKEY device = nullptr;
    if (RegOpenKeyExA(category, name, 0, KEY_READ, &device) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof(value);
    LONG e = RegQueryValueExA(device, "VLDirect", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(device);
    // Only the presence of a four-byte REG_DWORD counts as the mark; its value, zero or not, does
    // not matter. RegisterVLSource always writes one.
    return e == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value);
}

// Removes this tool's devices of one category. A category without an
// Instance key has none.
HRESULT UnregisterCategory(LONG audio)
{
    HKEY category = nullptr;
    LONG e = RegOpenKeyExA(HKEY_CLASSES_ROOT, CategoryInstancePath(audio).c_str(), 0, kReadWrite, &category);
    if (e == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (e != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(e);
    HRESULT hr = S_OK;
    // The index only moves past keys that stay, because after a deletion the same index names the
    // next key. Any enumeration result other than success or ERROR_MORE_DATA, including the end of
    // the list, ends the walk and leaves hr unchanged.
    for (DWORD index = 0;;) {
        char name[kTextChars];
        DWORD cch = kTextChars;
        e = RegEnumKeyExA(category, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_MORE_DATA) {  // a name longer than any device of ours
            ++index;
            continue;
        }
        if (e != ERROR_SUCCESS)
            break;
        if (!MadeByLinkenrol(category, name)) {
            ++index;
            continue;
        }
        // The following subkeys move down to this index.
        e = RegDeleteTreeA(category, name);
        // A failed deletion stops the walk; devices already deleted stay deleted and the rest are
        // kept.
        if (e != ERROR_SUCCESS) {
            hr = HRESULT_FROM_WIN32(e);
            break;
        }
    }
    RegCloseKey(category);
    return hr;
}

}  // namespace

const VgDispInterface kLinkenrolDispatch =
    VgDispTable(IID_ILinkenrol, u"ILinkenrol", u"ILinkenrol Interface", kMembers);

HRESULT CCoLinkenrol::FinalConstruct()
{
    // When the object is aggregated, the marshaler is aggregated under the outer object's unknown,
    // so its IUnknown calls reach the identity the client holds.
    IUnknown* controlling = m_pOuterUnknown ? m_pOuterUnknown : CanonicalUnknown();
    return CoCreateFreeThreadedMarshaler(controlling, &m_pUnkMarshaler);
}

void CCoLinkenrol::FinalRelease()
{
    if (m_pUnkMarshaler) {
        m_pUnkMarshaler->Release();
        m_pUnkMarshaler = nullptr;
    }
}

HRESULT CCoLinkenrol::InternalQueryInterface(REFIID riid, void** ppv)
{
    // IDispatch gets the same pointer as ILinkenrol, since the dual interface derives from it.
    // IMarshal is answered only while the marshaler exists, that is, after a successful
    // FinalConstruct and before FinalRelease.
    if (riid == IID_ILinkenrol || riid == IID_IDispatch)
        return ReturnInterface(static_cast<ILinkenrol*>(this), ppv);
    if (riid == IID_IMarshal && m_pUnkMarshaler)
        return m_pUnkMarshaler->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

HRESULT CCoLinkenrol::RegisterVLSource(BSTR _bsFilterName, LONG _bAudio, BSTR _bsSinkToConnect, LONG _bDirectConnect,
                                       LONG _bShowPropPage)
{
    std::string name;
    std::string path;
    HRESULT hr = DeviceKeyPath(_bsFilterName, _bAudio, &name, &path);
    if (FAILED(hr))
        return hr;
    HKEY key = nullptr;
    // RegCreateKeyExA also opens an existing key, so registering a name again overwrites its
    // values. A sink value from an earlier registration stays when this call gives no sink.
    LONG e = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr,
                             &key, nullptr);
    if (e != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(e);

    // In this order; the first failure ends the call and what was written stays.
    const auto blob = BuildFilterData(_bAudio);
    e = SetText(key, "CLSID", VgGuidToString(_bAudio ? CLSID_VirtualAudioSource : CLSID_VirtualVideoSource));
    if (e == ERROR_SUCCESS)
        e = RegSetValueExA(key, "FilterData", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
    if (e == ERROR_SUCCESS)
        e = SetText(key, "FriendlyName", name);
    // A null or empty sink writes no VLSinkForConnect.
    if (e == ERROR_SUCCESS && _bsSinkToConnect && SysStringByteLen(_bsSinkToConnect) > 0)
        e = SetText(key, "VLSinkForConnect", SinkText(_bsSinkToConnect));
    // VLDirect is written even when it is zero, and that value is what marks the device for
    // UnregisterAll.
    if (e == ERROR_SUCCESS)
        e = SetDword(key, "VLDirect", _bDirectConnect);
    if (e == ERROR_SUCCESS)
        e = SetDword(key, "VLShowPP", _bShowPropPage);
    if (e == ERROR_SUCCESS)
        e = SetDword(key, "AudioSource", _bAudio);
    RegCloseKey(key);
    return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(e);
}

HRESULT CCoLinkenrol::UnregisterVLSource(BSTR _bsFilterName, LONG _bAudio)
{
    std::string name;
    std::string path;
    HRESULT hr = DeviceKeyPath(_bsFilterName, _bAudio, &name, &path);
    if (FAILED(hr))
        return hr;
    // The device key goes with all its values and any subkeys; RegDeleteTreeA's error comes back
    // as HRESULT_FROM_WIN32.
    LONG e = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(e);
}

HRESULT CCoLinkenrol::UnregisterAll()
{
    // Audio devices go first; a failure there leaves the video category untouched.
    HRESULT hr = UnregisterCategory(TRUE);
    if (FAILED(hr))
        return hr;
    return UnregisterCategory(FALSE);
}

HRESULT CreateLinkenrolObject(CComObject<CCoLinkenrol>** object)
{
    if (!object)
        return E_POINTER;
    // There is no outer unknown, so an object made on this path is never aggregated.
    return CComObject<CCoLinkenrol>::Create(nullptr, object);
}

}  // namespace linkenrol
