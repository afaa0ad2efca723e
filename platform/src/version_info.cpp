// Version resources: the ".vg_version" section of an ELF file.
#include "platform/version_info.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>
#include "platform/files.h"
#include "platform/strings.h"

namespace {

// Upper bound on the version section's size; sixteen times this bounds the section-name string
// table.
constexpr uint64_t kMaxBlock = 64 * 1024;

// pread may return fewer bytes than asked for, so the loop keeps reading from the advanced offset.
// End of file (0) or an error (-1) before n bytes makes the whole read fail.
bool ReadAt(int fd, uint64_t offset, void* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(out) + got, n - got, static_cast<off_t>(offset + got));
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The version section's bytes; false with the Win32 error in *error.
bool ReadVersionSection(LPCWSTR fileName, std::vector<BYTE>* out, DWORD* error)
{
    *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    // The default error, kept when the file opens but no usable section is found.
    if (!fileName) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Only a regular file holds a version section; anything else is not opened.
    VgFileKind kind = VgFileKind::Missing;
    int fd = VgOpenRegularFile(VgWideToUtf8(fileName), O_RDONLY, &kind);
    if (fd < 0) {
        // Only a missing file maps errno: ENOENT or ENOTDIR gives file-not-found and any other
        // errno gives access denied. Any other kind leaves the resource-type error.
        if (kind == VgFileKind::Missing)
            *error = errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return false;
    }
    bool ok = false;
    Elf64_Ehdr eh;
    // Accepts only 64-bit ELF whose section headers have the expected entry size, with between 1
    // and 4095 of them and a name-table index inside that range.
    if (ReadAt(fd, 0, &eh, sizeof(eh)) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shnum > 0 &&
        eh.e_shnum < 4096 && eh.e_shstrndx < eh.e_shnum) {
        std::vector<Elf64_Shdr> sections(eh.e_shnum);
        if (ReadAt(fd, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
            const Elf64_Shdr& names = sections[eh.e_shstrndx];
            // One extra byte holds a terminator. An oversized name table gives an empty vector,
            // which skips the search.
            std::vector<char> strtab(names.sh_size < kMaxBlock * 16 ? names.sh_size + 1 : 0);
            if (!strtab.empty() && ReadAt(fd, names.sh_offset, strtab.data(), names.sh_size)) {
                // Forces a terminator, so strcmp on any in-range name offset stops inside the
                // buffer.
                strtab.back() = 0;
                for (const Elf64_Shdr& s : sections) {
                    // Name offsets past the table's end are skipped rather than read.
                    if (s.sh_name >= names.sh_size || std::strcmp(&strtab[s.sh_name], VG_VERSION_SECTION) != 0)
                        continue;
                    // Only the first section with the version name is used. If it has no file
                    // bytes, or is smaller than VS_FIXEDFILEINFO or bigger than kMaxBlock, the
                    // search ends with no data.
                    if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(VS_FIXEDFILEINFO) || s.sh_size > kMaxBlock)
                        break;
                    out->resize(s.sh_size);
                    ok = ReadAt(fd, s.sh_offset, out->data(), out->size());
                    break;
                }
            }
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

// The file is read in full to measure it; the handle out-parameter is always set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    std::vector<BYTE> block;
    DWORD error = 0;
    if (!ReadVersionSection(fileName, &block, &error)) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD len, LPVOID data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> block;
    DWORD error = 0;
    if (!ReadVersionSection(fileName, &block, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // Copies as much as fits even when the buffer is too small, then reports insufficient buffer.
    // For example, a 100-byte section with len 64 copies 64 bytes and returns FALSE.
    std::memcpy(data, block.data(), block.size() < len ? block.size() : len);
    if (len < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* len)
{
    if (!block || !subBlock || !buffer || !len)
        return FALSE;
    *buffer = nullptr;
    *len = 0;
    // Only the root query "\" is answered; it yields the fixed-info structure at the very start of
    // the block.
    if (lstrcmpW(subBlock, u"\\") != 0)
        return FALSE;
    DWORD signature = 0;
    // Copied out rather than dereferenced, because the block need not be aligned for a DWORD read.
    std::memcpy(&signature, block, sizeof(signature));
    if (signature != VS_FFI_SIGNATURE)
        return FALSE;
    *buffer = const_cast<LPVOID>(block);
    *len = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
