// The alpha bytes of 32-bit pixels gathered into a plane of their own.
#pragma once

#include <cstdint>

#include "platform/types.h"

// dst[i] = src[4 * i + 3] for i below count: byte 3 (alpha) of each of count
// 32-bit pixels into consecutive bytes of dst. Reads 4 x count bytes and
// writes count bytes, nothing outside them; count 0 does nothing.
void ExtractAlphaPlane(BYTE* dst, const BYTE* src, uint32_t count);
