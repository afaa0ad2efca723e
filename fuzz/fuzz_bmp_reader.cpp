// Both BMP readers on hostile bytes: the own reader's parser (the one files
// and resources share) and the platform decoder's, which reads every common
// layout. What must hold:
// - no touch outside the input or the blocks (AddressSanitizer), no leak;
// - a failure hands out nothing (and the decoder says why);
// - the own reader's success hands out a header of the accepted layout whose
//   pixels lie inside the input (bfOffBits + biSizeImage), copied byte for
//   byte, and no larger block than the input holds;
// - the decoder's success hands out one frame of the header's width and
//   height, whose rows lie inside the input.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "bmp_reader.h"
#include "picture_decoder.h"
#include "platform/com.h"

using namespace picfount;

namespace {

uint32_t Le32At(const uint8_t* data, size_t at)
{
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

void OwnReader(const uint8_t* data, size_t size)
{
    CMemoryInput in(data, size);
    BITMAPINFOHEADER h;
    BYTE* pixels = reinterpret_cast<BYTE*>(1);
    const HRESULT hr = ReadBmpImage(in, &h, &pixels);
    if (FAILED(hr)) {
        Check(pixels == nullptr, "a failure hands out no pixels");
        return;
    }
    Check(size >= 54, "a success needs the headers");
    const uint32_t off = Le32At(data, 10);
    Check(off >= 54 && static_cast<uint64_t>(off) + h.biSizeImage <= size, "the pixels lie inside the input");
    Check(std::memcmp(pixels, data + off, h.biSizeImage) == 0, "the rows as stored");
    BITMAPINFOHEADER again = h;
    Check(IsValidBitmapInfo(&again) && again.biSizeImage == h.biSizeImage, "an accepted layout");
    Check(h.biWidth > 0 && h.biHeight != 0, "a real size");
    CoTaskMemFree(pixels);
}

void Decoder(const uint8_t* data, size_t size)
{
    int frames = 0;
    uint32_t width = 0, height = 0;
    PictureFault fault;
    const HRESULT hr = DecodePictureBytes(
        data, size, size % 2 == 0, true,
        [&](BYTE* pixels, uint32_t w, uint32_t h, uint32_t) {
            CoTaskMemFree(pixels);
            width = w;
            height = h;
            ++frames;
            return S_OK;
        },
        &fault);
    if (FAILED(hr)) {
        Check(frames == 0, "a failure hands out no frame");
        Check(fault.kind != PictureFault::kNone, "a failure says why");
        return;
    }
    Check(frames == 1 && size >= 54, "one frame from the headers");
    const int32_t storedHeight = static_cast<int32_t>(Le32At(data, 22));
    Check(width == Le32At(data, 18), "the header's width");
    Check(height == (storedHeight < 0 ? 0u - static_cast<uint32_t>(storedHeight) : static_cast<uint32_t>(storedHeight)),
          "the header's height");
    const uint16_t bits = static_cast<uint16_t>(data[28] | data[29] << 8);
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    Check(Le32At(data, 10) + stride * height <= size, "the rows lie inside the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OwnReader(data, size);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        Decoder(data, size);
    return 0;
}
