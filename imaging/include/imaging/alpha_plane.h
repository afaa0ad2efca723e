// The alpha bytes of 32-bit pixels gathered into a plane of their own.
#pragma once

#include <cstdint>

#include "platform/types.h"

// dst[i] = src[4 * i + 3] for i below count: byte 3 (alpha) of each of count
// 32-bit pixels into consecutive bytes of dst. Reads 4 x count bytes and
// writes count bytes, nothing outside them; count 0 does nothing.
void ExtractAlphaPlane(BYTE* dst, const BYTE* src, uint32_t count);

// Divides the colour bytes (0, 1, 2) of count 32-bit pixels by their alpha
// (byte 3, kept): with F = 65280 / alpha rounded to nearest and limited to
// 32767 (0 for alpha 0), a colour byte v becomes min(255, (v x F) >> 8).
// src and dst may be the same buffer.
void UnpremultiplyAlpha(BYTE* dst, const BYTE* src, uint32_t count);
// As UnpremultiplyAlpha with F not limited to 32767, so that the faintest
// alpha divides back to full colours (1 at alpha 1 gives 255); for pictures
// whose colours are stored multiplied by their alpha.
void UnpremultiplyAlphaFull(BYTE* dst, const BYTE* src, uint32_t count);
