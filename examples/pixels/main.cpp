// The pixel library on its own: a YUY2 frame turned into RGB32, and an RGBA
// picture composited over it.
#include <cstdio>
#include <vector>
#include "pix/pix_alpha.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"

int main()
{
    // The library runs its generic code until told which processor it is on.
    PixStatus st = PixSetCpuVariant(PixGetCpuCode());
    if (st != PixStsOk)
        std::printf("processor not recognised (%d): generic code\n", st);

    const PixSize size = {64, 48};
    const int yuyStep = size.width * 2, rgbStep = size.width * 4;

    // A grey ramp from left to right: Y rises, U and V stay neutral.
    std::vector<uint8_t> yuy2(static_cast<size_t>(yuyStep * size.height));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            uint8_t* p = &yuy2[static_cast<size_t>(y * yuyStep + x * 2)];
            p[0] = static_cast<uint8_t>(16 + x * 219 / (size.width - 1));
            p[1] = 128;
        }

    std::vector<uint8_t> frame(static_cast<size_t>(rgbStep * size.height));
    st = PixConvertYUY2ToRGB32(yuy2.data(), yuyStep, frame.data(), rgbStep, size, 255);
    if (st != PixStsOk) {
        std::fprintf(stderr, "YUY2 to RGB32 failed: %d\n", st);
        return 1;
    }

    // A red picture at half opacity (B, G, R, A) over the frame.
    std::vector<uint8_t> picture(frame.size());
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i + 2] = 255;
        picture[i + 3] = 128;
    }
    st = PixAlphaComp8uC4(picture.data(), rgbStep, frame.data(), rgbStep, frame.data(), rgbStep, size, PixCompOver);
    if (st != PixStsOk) {
        std::fprintf(stderr, "compositing failed: %d\n", st);
        return 1;
    }

    const uint8_t* left = &frame[0];
    const uint8_t* right = &frame[static_cast<size_t>(rgbStep - 4)];
    std::printf("left pixel  B=%d G=%d R=%d A=%d\n", left[0], left[1], left[2], left[3]);
    std::printf("right pixel B=%d G=%d R=%d A=%d\n", right[0], right[1], right[2], right[3]);
    return 0;
}
