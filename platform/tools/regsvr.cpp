// regsvr [/u] [/s] <library.so>: calls the library's DllRegisterServer (or
// DllUnregisterServer with /u) and reports the result; /s prints nothing.
// The exit status is 0 on success, 1 on any failure. --help prints the usage,
// --version the version.
#include <dlfcn.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/com.h"
#include "platform/files.h"
#include "tool_options.h"

namespace {

const char kUsage[] = "usage: regsvr [/u] [/s] <library.so>\n"
                      "Registers the COM server <library.so> (calls its DllRegisterServer).\n"
                      "  /u  unregister instead (calls DllUnregisterServer)\n"
                      "  /s  silent: print nothing\n"
                      "The registry is $VIREOGRAPH_REGISTRY, else $XDG_CONFIG_HOME/vireograph/registry.db\n"
                      "(~/.config/vireograph/registry.db).\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

bool IsOption(const char* arg, char letter)
{
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') && arg[2] == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    const char* library = nullptr;
    if (int status = AnswerCommonOptions(argc, argv, "regsvr", kUsage); status >= 0)
        return status;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], 'u'))
            unregister = true;
        else if (IsOption(argv[i], 's'))
            silent = true;
        else if (!library)
            library = argv[i];
        else
            return Usage();
    }
    if (!library)
        return Usage();

    // Load by absolute path, so that the library registers where it really is.
    char resolved[PATH_MAX];
    std::string path = realpath(library, resolved) ? resolved : library;
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    // Only a regular file is loaded: opening a FIFO or a device can block for
    // ever. A name without a folder is looked up by the loader.
    if (path.find('/') != std::string::npos) {
        const VgFileKind kind = VgFileKindOf(path);
        if (kind != VgFileKind::Regular && kind != VgFileKind::Missing) {
            if (!silent)
                std::fprintf(stderr, "regsvr: cannot load %s: it is %s, not a regular file\n", library,
                             VgFileKindText(kind));
            return 1;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (!silent)
            std::fprintf(stderr, "regsvr: cannot load %s: %s\n", library, dlerror());
        return 1;
    }
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(handle, entry));
    if (!fn) {
        if (!silent)
            std::fprintf(stderr, "regsvr: %s has no entry point %s\n", library, entry);
        dlclose(handle);
        return 1;
    }
    HRESULT hr = fn();
    if (!silent) {
        if (SUCCEEDED(hr))
            std::printf("%s in %s succeeded.\n", entry, path.c_str());
        else
            std::fprintf(stderr, "%s in %s failed: 0x%08X\n", entry, path.c_str(), static_cast<unsigned>(hr));
    }
    // The library stays loaded until exit: its objects may still be referenced.
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
