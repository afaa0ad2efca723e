// The registry: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// as trees of keys with typed values, persisted in one SQLite database file.
//
// The file is VIREOGRAPH_REGISTRY when set, else
// $XDG_CONFIG_HOME/vireograph/registry.db, else ~/.config/vireograph/registry.db
// (only this default's folders are created). When the file or its folder
// cannot be written (a read-only mount, or permissions), the file is opened
// for reading only: queries work and every write fails with
// ERROR_ACCESS_DENIED. On a disk with no space left queries work as well and
// writes fail with ERROR_REGISTRY_IO_FAILED. A file whose first writer was
// killed while creating it is rolled back and made again on next use. Every
// write is one transaction;
// several processes may use the file at once. Key and value names compare
// without case (any UTF-16 string is a name of its own, unpaired surrogates
// included); a path's parts are separated by '\'. A process that forks may go
// on using the registry in the child. The connection is closed at exit, so
// the database file alone holds every write once no process has it open.
// Results are Win32 error codes (LONG):
//   ERROR_FILE_NOT_FOUND      missing key or value
//   ERROR_MORE_DATA           a buffer is too small (the needed size is reported)
//   ERROR_NO_MORE_ITEMS       enumeration index past the end
//   ERROR_ACCESS_DENIED       the handle lacks the access right the call needs,
//                             RegDeleteKeyW on a key that has subkeys, or any
//                             write to a file opened for reading only
//   ERROR_KEY_DELETED         the handle's key was deleted meanwhile
//   ERROR_INVALID_HANDLE      not a key handle
//   ERROR_INVALID_PARAMETER   bad arguments, or a key that would lie more than
//                             kVgRegMaxKeyDepth levels below its root
//   ERROR_BAD_PATHNAME        a path with an empty part (leading '\', "a\\b")
//   ERROR_REGISTRY_CORRUPT    the database file is damaged (it is left untouched)
//   ERROR_REGISTRY_IO_FAILED  the database file cannot be opened, read or written
//   ERROR_PATH_NOT_FOUND      VIREOGRAPH_REGISTRY names a file in a missing folder
#pragma once

#include <string>
#include <vector>
#include "platform/types.h"

struct VgRegKey;
typedef VgRegKey* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define VG_PREDEFINED_HKEY(v) (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(v)))
#define HKEY_CLASSES_ROOT VG_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER VG_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE VG_PREDEFINED_HKEY(0x80000002u)

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Access rights.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define MAXIMUM_ALLOWED 0x02000000L
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_EXECUTE 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// RegCreateKeyExW options and dispositions.
#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// A key lies at most this many levels below its root key: creating one deeper
// is refused with ERROR_INVALID_PARAMETER and writes nothing.
inline constexpr size_t kVgRegMaxKeyDepth = 512;

// Opened keys check their access mask: querying and enumerating values and
// RegQueryInfoKeyW need KEY_QUERY_VALUE, enumerating subkeys
// KEY_ENUMERATE_SUB_KEYS, setting and deleting values KEY_SET_VALUE, creating
// a subkey KEY_CREATE_SUB_KEY on the handle it is created under. The
// predefined root keys and handles opened with MAXIMUM_ALLOWED allow
// everything. Opening or deleting a subkey needs no right on the handle it is
// named under.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM sam,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
// subKey null or empty opens a new handle to `key` itself.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCloseKey(HKEY key);

// The data is stored as given (for REG_SZ include the terminator in cbData).
// A null or empty name is the key's default value. Data over
// kVgRegMaxValueBytes is refused up front with ERROR_INVALID_PARAMETER.
inline constexpr DWORD kVgRegMaxValueBytes = 999000000;
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
// type and cbData may be null. With data null and cbData given, *cbData gets
// the size. With data given, cbData is required: a buffer of *cbData bytes
// that is too small gives ERROR_MORE_DATA with *cbData = the size (the buffer
// is not written); else the bytes are copied and *cbData = their count.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes the key with all its subkeys and values; with subKey null, the
// subkeys and values of `key` itself (the key stays).
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// Subkeys enumerate in name order (without case); values in the order they
// were first set. *cchName: in the buffer size in characters including the
// terminator, out the name's length without it; a short buffer gives
// ERROR_MORE_DATA. keyClass/cchClass/lastWrite may be null.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD cchClass, PFILETIME lastWrite);
// Name as RegEnumKeyExW, data as RegQueryValueExW.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD cbData);
// Every output may be null. Lengths are in characters without terminators,
// the longest value data in bytes. Keys have no class: it is reported empty.
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                      LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWriteTime);

// One value of a key as VgRegReadKey lists it.
struct VgRegValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};
// A key's values (in the order they were first set) and subkey names (in
// name order) read at one moment, in one read transaction: a writer changing
// the key meanwhile cannot make the listing fail or mix two states. Either
// output may be null (not both); values need KEY_QUERY_VALUE, subkeys
// KEY_ENUMERATE_SUB_KEYS.
LONG VgRegReadKey(HKEY key, std::vector<VgRegValue>* values, std::vector<std::u16string>* subKeys);
// One key and the values to set in it, for VgRegWriteKeys.
struct VgRegKeyValues {
    std::u16string path;  // below the key VgRegWriteKeys is given
    std::vector<VgRegValue> values;
};
// Creates each key (with the keys on its path) and sets its values, all in one
// transaction: either everything is written or nothing is. Values already
// there and not named stay. Each key is created as RegCreateKeyExW(key, path)
// creates it, and each value checked as RegSetValueExW checks it.
LONG VgRegWriteKeys(HKEY key, const std::vector<VgRegKeyValues>& keys);
// Deletes each key that a path names below `key` (none may be empty) with all
// its subkeys and values, all in one transaction: either every one goes or
// none does. A key that is not there is passed over.
LONG VgRegDeleteTrees(HKEY key, const std::vector<std::u16string>& paths);
// Closes the process's database connection; the next call re-reads
// VIREOGRAPH_REGISTRY and opens that file. Open key handles then report
// ERROR_KEY_DELETED. Tests use it (or VgScopedRegistry) to get a fresh file.
void VgRegistryReset();
// The path of the database file the next (or current) call uses.
std::string VgRegistryPath();

// Points the registry at a new empty database file in a new temporary folder
// for its lifetime; restores VIREOGRAPH_REGISTRY and removes the folder after.
class VgScopedRegistry {
public:
    VgScopedRegistry();
    ~VgScopedRegistry();
    VgScopedRegistry(const VgScopedRegistry&) = delete;
    VgScopedRegistry& operator=(const VgScopedRegistry&) = delete;
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
    std::string saved_;
    bool hadSaved_ = false;
};

// The ANSI forms: names, and the data of REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ values, are texts of the ANSI code page (UTF-8 here),
// converted to and from the wide forms above; other data passes unchanged.
// Sizes are counted in bytes of the ANSI text: *cchName of RegEnumKeyExA in
// bytes with the terminator in and without it out; *cbData of
// RegQueryValueExA as the ANSI text's size.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM sam,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD cchClass, PFILETIME lastWrite);
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);
