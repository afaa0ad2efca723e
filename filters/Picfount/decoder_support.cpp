#include "decoder_support.h"

#include <string>

#include "framework/raw_format.h"
#include "pix/pix_alpha.h"

namespace picfount {

namespace {

// No picture of the decoders' formats holds more than this many pixels per
// byte of its file (the densest codings, deflate of 1-bit rows and LZW, stay
// below a quarter of it), so a size beyond it is a lie that must not be
// allocated.
constexpr uint64_t kPixelsPerFileByte = 65536;

}  // namespace

bool FrameFits(uint64_t width, uint64_t height, size_t fileBytes, const char* format, PictureFault* fault)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (!width || !height) {
        ReportPictureFault(fault, PictureFault::kDamaged, format, "a size of " + size);
        return false;
    }
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height * 4 > kMaxRawImageBytes) {
        ReportPictureFault(fault, PictureFault::kUnsupported, format, size + ", more than a frame holds");
        return false;
    }
    if (width * height > static_cast<uint64_t>(fileBytes) * kPixelsPerFileByte) {
        ReportPictureFault(fault, PictureFault::kDamaged, format,
                           size + " claimed by a file of " + std::to_string(fileBytes) + " bytes");
        return false;
    }
    return true;
}

BYTE* AllocFrame(uint32_t width, uint32_t height)
{
    return static_cast<BYTE*>(CoTaskMemAlloc(static_cast<size_t>(width) * height * 4));
}

void Premultiply(BYTE* pixels, uint32_t width, uint32_t height)
{
    PixAlphaPremul8uC4(pixels, static_cast<int>(width * 4), PixSize{static_cast<int>(width), static_cast<int>(height)});
}

}  // namespace picfount
