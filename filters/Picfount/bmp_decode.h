// The platform decoder's BMP reader: every uncompressed layout the common
// tools write, which the filter's own BMP reader (40-byte headers, 24 and
// 32 bits) leaves to it.
#pragma once

#include <cstddef>

#include "picture_decoder.h"
#include "picture_fault.h"

namespace picfount {

// Decodes a BMP file held in memory into one frame of bottom-up BGRA rows:
// - headers of 40 bytes and the longer ones that carry colour masks, colour
//   space and profile (52, 56, 108, 124 bytes); the profile is not read;
// - 1, 4 and 8 bits through a colour table of biClrUsed entries (0: 2^bits),
//   as far as the file holds it; an index beyond the table gives opaque black,
//   and a table with no entry at all is damage;
// - 16 and 32 bits with colour masks (BI_BITFIELDS, BI_ALPHABITFIELDS, or
//   the masks of a longer header), 5-5-5 and 8-8-8 without (BI_RGB), 24 bits;
//   any run of contiguous mask bits is scaled to 0..255; the alpha of the
//   32-bit BI_RGB byte or of an alpha mask is straight, and opaque when all of
//   the picture's alpha values are 0;
// - rows bottom-up (positive height) or top-down.
// premultiplied: the colours are delivered multiplied by alpha. Run-length
// and embedded JPEG or PNG data and other layouts are refused as unsupported.
// E_FAIL (with the fault) or E_OUTOFMEMORY, or the sink's result.
HRESULT DecodeBmp(const BYTE* data, size_t size, bool premultiplied, const DecodedFrameSink& sink, PictureFault* fault);

}  // namespace picfount
