// Alpha plane of 32-bit pixels: eight pixels a step, the rest one by one.
#include "imaging/alpha_plane.h"

void ExtractAlphaPlane(BYTE* dst, const BYTE* src, uint32_t count)
{
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const BYTE* s = src + static_cast<size_t>(i) * 4;
        BYTE* d = dst + i;
        d[0] = s[3];
        d[1] = s[7];
        d[2] = s[11];
        d[3] = s[15];
        d[4] = s[19];
        d[5] = s[23];
        d[6] = s[27];
        d[7] = s[31];
    }
    for (; i < count; ++i)
        dst[i] = src[static_cast<size_t>(i) * 4 + 3];
}
