// rundll <library.so>,<entry point> [arguments ...]: loads the library by its
// absolute path and calls the entry point as
//   void entry(HWND window, HINSTANCE module, LPSTR commandLine, int show)
// with no window, the library's module handle, the arguments joined with
// blanks (an empty one, or one holding a blank, in double quotes) and
// SW_SHOWDEFAULT. The entry point's own outcome is not reported.
// Exit status: 0 after the call; 1 when the library or the entry point cannot
// be found; 2 for a malformed command line. --help prints the usage, --version
// the version, when given in place of the library (later words belong to the
// entry point).
#include <dlfcn.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/dshow_types.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tool_options.h"

namespace {

constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT
typedef void (*RunDllEntry)(HWND window, HINSTANCE module, LPSTR commandLine, int show);

const char kUsage[] = "usage: rundll <library.so>,<entry point> [arguments ...]\n"
                      "Loads <library.so> and calls its <entry point> with the arguments as one command line\n"
                      "(an empty argument, or one holding a blank, in double quotes).\n"
                      "Exit status 0 after the call, 1 when the library or the entry point cannot be found.\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

std::string JoinArguments(int count, char** args)
{
    std::string line;
    for (int i = 0; i < count; ++i) {
        std::string arg = args[i];
        if (i > 0)
            line += ' ';
        if (arg.empty() || arg.find(' ') != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    if (int status = AnswerCommonOptions(2, argv, "rundll", kUsage); status >= 0)
        return status;
    std::string target = argv[1];
    size_t comma = target.rfind(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == target.size())
        return Usage();
    std::string library = target.substr(0, comma);
    std::string entry = target.substr(comma + 1);

    char resolved[PATH_MAX];
    if (!realpath(library.c_str(), resolved)) {
        std::fprintf(stderr, "rundll: cannot find %s\n", library.c_str());
        return 1;
    }
    // Only a regular file is loaded: opening a FIFO or a device can block for ever.
    if (const VgFileKind kind = VgFileKindOf(resolved); kind != VgFileKind::Regular && kind != VgFileKind::Missing) {
        std::fprintf(stderr, "rundll: cannot load %s: it is %s, not a regular file\n", resolved, VgFileKindText(kind));
        return 1;
    }
    void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "rundll: cannot load %s: %s\n", resolved, dlerror());
        return 1;
    }
    auto fn = reinterpret_cast<RunDllEntry>(dlsym(handle, entry.c_str()));
    if (!fn) {
        std::fprintf(stderr, "rundll: %s has no entry point %s\n", resolved, entry.c_str());
        dlclose(handle);
        return 1;
    }
    std::string line = JoinArguments(argc - 2, argv + 2);
    fn(nullptr, VgModuleFromAddress(reinterpret_cast<const void*>(fn)), line.data(), kShowDefault);
    // The library stays loaded until exit: it may have left work behind.
    return 0;
}
