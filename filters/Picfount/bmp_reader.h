// The BMP reader: uncompressed BMP images (40-byte BITMAPINFOHEADER, no
// palette) from files and from module resources, with one parser for both.
#pragma once

#include <cstddef>

#include "picture_input.h"
#include "platform/dshow_types.h"
#include "platform/gdi.h"

namespace picfount {

// Whether the header describes an image of the accepted layout; rewrites
// biSizeImage with the format's image size when the two differ.
bool IsValidBitmapInfo(BITMAPINFOHEADER* header);

// The header (corrected) and a task-memory block of biSizeImage bytes of
// rows as stored (bottom-up for a positive biHeight). The file is opened for
// reading without sharing. Nothing stays allocated or open on a failure.
HRESULT LoadBmpFile(LPCWSTR path, BITMAPINFOHEADER* header, BYTE** pixels);
// The same for a BMP image stored as a resource of the module (null: the
// program) under a numeric identifier and a type.
HRESULT LoadBitmapResource(HMODULE module, WORD id, LPCWSTR type, BITMAPINFOHEADER* header, BYTE** pixels);
// The parser both use, over any input (also bytes in memory).
HRESULT ReadBmpImage(CPictureInput& in, BITMAPINFOHEADER* header, BYTE** pixels);

}  // namespace picfount
