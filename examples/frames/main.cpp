// Whole frames with the imaging layer: an I420 frame converted to a
// bottom-up RGB24 frame, and a crop of it copied into a smaller frame.
#include <cstdio>
#include <vector>
#include "imaging/frame_convert.h"
#include "imaging/pixel_setup.h"

int main()
{
    // Detects the processor and selects the pixel library's matching code.
    std::printf("processor level %d\n", InitPixelDispatch());

    const tagPicProps yuv = {kFrameI420, 320, 240, 0};
    const tagPicProps rgb = {kFrameRGB24, 320, 240, 0};  // positive height: bottom-up
    std::vector<BYTE> src(GetPicImageSize(&yuv)), dst(GetPicImageSize(&rgb));

    // Y falls from top to bottom; the chroma planes are neutral.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            src[static_cast<size_t>(y * 320 + x)] = static_cast<BYTE>(235 - y * 219 / 239);
    for (size_t i = 320 * 240; i < src.size(); ++i)
        src[i] = 128;

    // Null rectangles: the whole frames. The scratch memory is the layer's own.
    HRESULT hr = ConvertFrame(src.data(), dst.data(), &yuv, &rgb, nullptr, nullptr, true, nullptr);
    if (FAILED(hr)) {
        std::fprintf(stderr, "I420 to RGB24 failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    // Bottom-up: the first row in memory is the bottom of the picture.
    std::printf("bottom row %d, top row %d\n", dst[0], dst[static_cast<size_t>(239 * 320 * 3)]);

    // The middle 160 x 120 of the RGB frame, into a frame of that size.
    const tagPicProps part = {kFrameRGB24, 160, 120, 0};
    std::vector<BYTE> crop(GetPicImageSize(&part));
    const RECT middle = {80, 60, 240, 180};
    hr = CopyFrame(dst.data(), crop.data(), &rgb, &part, &middle, nullptr);
    if (FAILED(hr)) {
        std::fprintf(stderr, "crop failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("crop: %u bytes\n", GetPicImageSize(&part));
    return 0;
}
