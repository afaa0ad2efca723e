// The options every tool answers alike, wherever they stand on the command
// line: --help prints the usage on stdout, --version the tool's version.
#pragma once

#include <cstdio>
#include <cstring>
#include "vireograph/version.h"

// The exit status (0) when one of them was given and answered, else -1.
inline int AnswerCommonOptions(int argc, char** argv, const char* tool, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (Vireograph) %s\n", tool, VgVersionString());
            return 0;
        }
    }
    return -1;
}
