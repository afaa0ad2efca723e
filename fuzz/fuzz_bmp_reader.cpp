// The BMP reader's parser (the one files and resources share) on hostile
// bytes. What must hold:
// - no touch outside the input or the block (AddressSanitizer), no leak;
// - a failure hands out nothing;
// - a success hands out a header of the accepted layout whose pixels lie
//   inside the input (bfOffBits + biSizeImage), copied byte for byte, and no
//   larger block than the input holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmp_reader.h"
#include "platform/com.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryInput in(data, size);
    BITMAPINFOHEADER h;
    BYTE* pixels = reinterpret_cast<BYTE*>(1);
    const HRESULT hr = ReadBmpImage(in, &h, &pixels);
    if (FAILED(hr)) {
        Check(pixels == nullptr, "a failure hands out no pixels");
        return 0;
    }
    Check(size >= 54, "a success needs the headers");
    const uint32_t off = data[10] | data[11] << 8 | data[12] << 16 | static_cast<uint32_t>(data[13]) << 24;
    Check(off >= 54 && static_cast<uint64_t>(off) + h.biSizeImage <= size, "the pixels lie inside the input");
    Check(std::memcmp(pixels, data + off, h.biSizeImage) == 0, "the rows as stored");
    BITMAPINFOHEADER again = h;
    Check(IsValidBitmapInfo(&again) && again.biSizeImage == h.biSizeImage, "an accepted layout");
    Check(h.biWidth > 0 && h.biHeight != 0, "a real size");
    CoTaskMemFree(pixels);
    return 0;
}
