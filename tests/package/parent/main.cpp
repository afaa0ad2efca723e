// Links the platform library of a Vireograph pulled in with add_subdirectory.
#include <cstdio>
#include <cstring>
#include "vireograph/version.h"

int main()
{
    std::printf("Vireograph %s\n", VgVersionString());
    return std::strcmp(VgVersionString(), VIREOGRAPH_VERSION_STRING) == 0 ? 0 : 1;
}
