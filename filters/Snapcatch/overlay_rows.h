// Row kernels of the overlay blend: one row of the destination blended with
// one row of the overlay (already in the frame's format) under one row of
// alpha bytes. SSE2 blocks with a one-unit tail; no argument is checked.
// a is the alpha byte that applies, s and d the source and destination
// bytes, k the opacity (0 to 255).
#pragma once

#include <cstdint>

namespace snapcatch {

// Bytes, alpha byte i for byte i. Blocks of 16: d = (s a + d (255 - a) + 255) >> 8;
// the last count mod 16: d = min(255, ((s a + 255) >> 8) + ((d (255 - a) + 255) >> 8)).
void BlendRowWithAlpha8u(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count);
// Bytes: d = min(255, (s k + d (255 - a) + 255) >> 8).
void BlendRowWithOpacity8u(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k);
// Video-range luma bytes: with s' = max(s - 16, 0), d' = max(d - 16, 0):
// d = min(255, ((s' k + d' (255 - a) + 255) >> 8) + 16).
void BlendLumaRowWithOpacity8u(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k);
// 4-byte pixels, alpha byte j for the four bytes of pixel j.
void BlendRowWithAlpha8uC4(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count);
// BlendRowWithAlpha8uC4 whose alpha byte j is the source pixel's own byte 3
// (the overlay's alpha, for frames blended straight from the ARGB bits).
void BlendRowWithOwnAlpha8uC4(uint8_t* dst, const uint8_t* src, int count);
void BlendRowWithOpacity8uC4(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k);
// Packed 4:2:2 pixels (Y U Y V, or U Y V Y). In blocks of 8 pixels a chroma
// byte of pixel pair m weighs (alpha[2m] + alpha[2m + 1]) >> 1; in the tail
// both bytes of pixel j weigh alpha[j].
void BlendRowWithAlphaYUY2(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count);
void BlendRowWithAlphaUYVY(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count);
// The opacity forms, around the offsets 16 (luma) and 128 (chroma): blocks of
// 8 pixels in saturating signed 16-bit steps, the tail in full precision.
void BlendRowWithOpacityYUY2(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k);
void BlendRowWithOpacityUYVY(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k);
// Divides the colour bytes of premultiplied 4-byte pixels by their alpha
// (byte 3, kept); dst may be src. Blocks of 4 pixels by a reciprocal factor
// (colour 0 where alpha is 0); the last count mod 4 pixels exactly (copied
// unchanged where alpha is 0).
void UnpremultiplyRow8uC4(uint8_t* dst, const uint8_t* src, int count);
// The block reciprocal of UnpremultiplyRow8uC4: 0 for a = 0, else
// min(32767, 65280 / a in single precision rounded to nearest even).
int UnpremultiplyFactor(int a);

}  // namespace snapcatch
