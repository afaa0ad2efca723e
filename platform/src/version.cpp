// The library's own version, for programs that check what they run with.
#include "vireograph/version.h"

const char* VgVersionString()
{
    return VIREOGRAPH_VERSION_STRING;
}
