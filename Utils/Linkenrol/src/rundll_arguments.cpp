// Splitting the rundll command line into the device fields.
#include "rundll_arguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace linkenrol {

namespace {

constexpr int kFields = 5;

// Decimal text as an int: 0 for text that is no number, the nearest int for
// a number beyond the int range.
int Flag(const std::string& text)
{
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void Store(char* out, const std::string& text)
{
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

HRESULT SplitRunDllArguments(LPCSTR commandLine, char* name, int* audio, char* sink, int* direct, int* showPP)
{
    if (!name || !audio || !direct || !showPP)
        return E_POINTER;
    if (!commandLine)
        return E_INVALIDARG;
    size_t length = std::strlen(commandLine);
    if (length >= kTextChars)
        return E_INVALIDARG;

    std::string fields[kFields];
    int stored = 0;
    bool quoted = false;
    size_t start = 0;  // where the current field began
    for (size_t i = 0; i < length && stored < kFields; ++i) {
        char c = commandLine[i];
        if (c == '"' || c == '\'') {
            if (quoted)
                fields[stored++].assign(commandLine + start, i - start);
            quoted = !quoted;
            start = i + 1;
        } else if (c == ' ' && !quoted) {
            if (i > start)
                fields[stored++].assign(commandLine + start, i - start);
            start = i + 1;
        } else if (i + 1 == length && !quoted) {
            fields[stored++].assign(commandLine + start, length - start);
        }
    }

    Store(name, fields[0]);
    *audio = Flag(fields[1]);
    Store(sink, fields[2]);
    *direct = Flag(fields[3]);
    *showPP = Flag(fields[4]);
    return S_OK;
}

}  // namespace linkenrol
