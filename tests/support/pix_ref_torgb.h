// Reference models of the conversions to RGB and of the four-channel HLS and
// analog YUV conversions, written from the formulas, pixel by pixel. Each
// model writes exactly the bytes the operation writes into a target that
// holds the old bytes, so a test compares whole buffers.
#pragma once

#include <cstdint>

namespace vgtest::ref {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The fixed-point forms of one pixel (Y, U, V byte values).
Rgb FormW(int Y, int U, int V);        // 32-bit factors, rounded
Rgb FormNR(int Y, int U, int V);       // 128-scaled, +8, subtracted green
Rgb FormNG(int Y, int U, int V);       // 128-scaled, +8, signed green
Rgb FormP4(int Y, int U, int V);       // 128-scaled, no rounding, subtracted green
Rgb FormH(int Y, int U, int V);        // 1/4096 scale (4769 ...), truncated
Rgb FormY32(int Y, int U, int V);      // 1/4096 scale (4767 ...), truncated
Rgb FormPacked(int Y, int U, int V);   // YUY2 scalar formula
Rgb FormCentred(int Y, int U, int V);  // YUY2 scalar terms, exact offsets
Rgb FormUyvy(int Y, int U, int V);     // UYVY scalar formula

uint16_t Pack555(const Rgb& c);
uint16_t Pack565(const Rgb& c);

struct Planar {
    const uint8_t* plane[3];
    int step[3];
};

// Operations; `variant` is the dispatch slot 0..5.
void I420ToRGB16(const Planar& s, uint8_t* dst, int dstStep, int w, int h, bool is565);
void I420ToRGB24(const Planar& s, uint8_t* dst, int dstStep, int w, int h, int variant, bool aligned);
void I420ToRGB32(const Planar& s, uint8_t* dst, int dstStep, int w, int h, int variant, int alpha);
void UYVYToRGB32(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant, int alpha);
void YUY2ToRGB24(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant);
void YUY2ToRGB32(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant, int alpha);
void YUY2ToRGB16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant, bool is565);

// Four-channel pixels: one pixel, bytes 0..2 of d written.
void RGBToHLSPixel(const uint8_t* s, uint8_t* d);
// path: 0 generic, 1 blocks of variants 1-3, 2 singles of variants 1-3,
// 3 blocks of variants 4-5, 4 singles of variants 4-5.
void HLSToRGBPixel(const uint8_t* s, uint8_t* d, int path);
// path: 0 generic, 1 SIMD blocks of eight, 2 SIMD single pixels.
void RGBToYUVPixel(const uint8_t* s, uint8_t* d, int path);
// path: 0 generic, 1 SIMD.
void YUVToRGBPixel(const uint8_t* s, uint8_t* d, int path);

void RGBToHLS(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant);
void HLSToRGB(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant);
// One row of packed three-byte HLS pixels (the row kernel's pixel step 3).
void HLSToRGBRow3(const uint8_t* src, uint8_t* dst, int w, int variant);
void RGBToYUV(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant);
void YUVToRGB(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant);

}  // namespace vgtest::ref
