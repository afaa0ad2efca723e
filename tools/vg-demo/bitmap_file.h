// Bitmap files (.bmp): a GDI bitmap saved as a 24-bit file, and a file read
// back for checking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "platform/gdi.h"

// A 24-bit picture as read from a file: rows top-down, 3 bytes per pixel in
// the file's order (blue, green, red).
struct BitmapPicture {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<uint8_t> pixels;

    // Blue, green and red of pixel (x, y), y counted from the top.
    const uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The bytes of a 24-bit BI_RGB file of width x height pixels.
uint64_t BitmapFileSize(int width, int height);

// Writes `bitmap` to `path` as a 24-bit bottom-up BI_RGB file. False with a
// message in *error when the bitmap cannot be read or the file written.
bool SaveBitmapFile(HBITMAP bitmap, const std::string& path, std::string* error);

// Reads a 24-bit BI_RGB file (either row order). False with a message in
// *error for a missing, short or other file.
bool ReadBitmapFile(const std::string& path, BitmapPicture* out, std::string* error);
