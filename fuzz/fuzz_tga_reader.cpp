// The TGA reader on hostile files: the first byte picks the output format
// and whether an alpha plane is asked for (and forced), the rest is the file.
// What must hold:
// - no touch outside the input or the blocks (AddressSanitizer), no leak;
// - a failure hands out nothing; a success hands out a header that matches
//   the file's size fields and blocks of exactly the sizes it states;
// - nothing larger than the file can describe is allocated: a raw image's
//   pixels are all in the file, an RLE image's at most 128 per packet.
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"
#include "imaging/frame_format.h"
#include "platform/com.h"
#include "tga_reader.h"

using namespace picfount;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const DWORD formats[] = {kFrameARGB32, kFrameRGB32, kFrameRGB24};
    const DWORD fourcc = formats[data[0] % 3];
    const bool wantPlane = (data[0] & 4) != 0, force = (data[0] & 8) != 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    BITMAPINFOHEADER h;
    BYTE* pixels = reinterpret_cast<BYTE*>(1);
    BYTE* plane = reinterpret_cast<BYTE*>(1);
    const HRESULT hr = LoadTgaBytes(file, n, fourcc, &h, &pixels, wantPlane ? &plane : nullptr, force);
    if (FAILED(hr)) {
        Check(pixels == nullptr, "a failure hands out no pixels");
        Check(!wantPlane || plane == nullptr, "a failure hands out no plane");
        return 0;
    }
    Check(n >= 18, "a success needs a header");
    const uint32_t width = file[12] | file[13] << 8, height = file[14] | file[15] << 8;
    const uint32_t out = fourcc == kFrameRGB24 ? 3 : 4;
    Check(h.biWidth == static_cast<LONG>(width) && h.biHeight == static_cast<LONG>(height), "header size");
    Check(h.biSizeImage == ((width * out + 3) & ~3u) * height, "image size");
    Check(static_cast<uint64_t>(width) * height <= static_cast<uint64_t>(n) * 128,
          "no more pixels than the file holds");
    // The blocks are as large as the header says: read them whole.
    unsigned sum = 0;
    for (DWORD i = 0; i < h.biSizeImage; ++i)
        sum += pixels[i];
    if (wantPlane && plane) {
        const uint32_t planeBytes = ((width + 3) & ~3u) * height;
        for (uint32_t i = 0; i < planeBytes; ++i)
            sum += plane[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
    CoTaskMemFree(pixels);
    if (wantPlane)
        CoTaskMemFree(plane);
    return 0;
}
