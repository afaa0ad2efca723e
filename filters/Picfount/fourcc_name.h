// FourCC names of the settings interface.
#pragma once

#include <cstdint>
#include "platform/types.h"

namespace picfount {

// The case-blind names of the RGB and common YUV formats, else the first
// four bytes of the text (UTF-8), read little-endian; 0 for a null name.
uint32_t ParseFourccName(const WCHAR* name);
// Into a buffer of 16 characters: four printable characters, a known name,
// else "0x%X". Returns the buffer.
WCHAR* FourccToName(uint32_t fourcc, WCHAR* buffer);

}  // namespace picfount
