// Modules: the program and the shared objects mapped into it.
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>
#include "platform/strings.h"

// The base address of the loaded object, program or shared object, that contains address, used as
// its HMODULE. An address inside no object gives null with ERROR_MOD_NOT_FOUND.
HMODULE VgModuleFromAddress(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fbase) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(info.dli_fbase);
}

namespace {

struct ModuleByName {
    std::string name;
    HMODULE found = nullptr;
};

// The callback for dl_iterate_phdr. It compares the part after the last '/' with the wanted name,
// case-sensitively, and returns 1 to stop the walk once found. The program itself has an empty
// name and is skipped.
int MatchModuleName(struct dl_phdr_info* info, size_t, void* data)
{
    auto* m = static_cast<ModuleByName*>(data);
    const char* path = info->dlpi_name;
    if (!path || !*path)
        return 0;
    const char* slash = std::strrchr(path, '/');
    if (m->name != (slash ? slash + 1 : path))
        return 0;
    Dl_info dl{};
    // The first program header lies inside the object, so dladdr on its address gives the object's
    // base.
    if (info->dlpi_phnum && dladdr(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[0].p_vaddr), &dl))
        m->found = static_cast<HMODULE>(dl.dli_fbase);
    return m->found ? 1 : 0;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR name)
{
    // AT_PHDR points at the main executable's program headers, so a null name yields the program's
    // module.
    if (!name)
        return VgModuleFromAddress(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
    ModuleByName m{VgWideToUtf8(name)};
    dl_iterate_phdr(MatchModuleName, &m);
    if (!m.found)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return m.found;
}

namespace {

// A null module means the program, read from /proc/self/exe; readlink writes no terminator, so
// exactly n bytes are taken. Otherwise module must be an object's base address exactly, not an
// address inside it. A relative name is made absolute when realpath succeeds.
bool ModulePath(HMODULE module, std::string& path)
{
    if (!module) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return false;
        path.assign(buf, static_cast<size_t>(n));
        return true;
    }
    Dl_info info{};
    if (!dladdr(module, &info) || !info.dli_fname || info.dli_fbase != static_cast<void*>(module))
        return false;
    path = info.dli_fname;
    // An empty name is the main program.
    if (path.empty())
        return ModulePath(nullptr, path);
    if (path[0] != '/') {
        char buf[PATH_MAX];
        if (realpath(path.c_str(), buf))
            path = buf;
    }
    return true;
}

// Copies s with a terminator and returns its length without it. When s does not fit, it keeps
// size-1 units, returns size and sets ERROR_INSUFFICIENT_BUFFER: "abcdefg" into 5 units gives
// "abcd" and 5.
template <class C>
DWORD Deliver(const std::basic_string<C>& s, C* out, DWORD size)
{
    if (!out || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (s.size() >= size) {
        std::memcpy(out, s.data(), (size - 1) * sizeof(C));
        out[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(out, s.data(), s.size() * sizeof(C));
    out[s.size()] = 0;
    return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string path;
    if (!ModulePath(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return Deliver(path, fileName, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    std::string path;
    if (!ModulePath(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The path is converted from UTF-8 first, so size counts UTF-16 units.
    return Deliver(VgUtf8ToWide(path), fileName, size);
}
