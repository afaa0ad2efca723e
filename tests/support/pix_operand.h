// The operand of every pixel-library test: one to three planes, each in a
// mapping of its own with PROT_NONE guard pages on both sides and placed
// against one of them, with chosen steps, padding, misalignment and
// row order. Also the widths that reach the kernels' split points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "guarded.h"
#include "pix/pix_types.h"

namespace vgtest {

// Where the planes of an operand lie: against the guard page after their
// last byte (After), or right after the guard page before them shifted by
// `offset` bytes (Before: the first byte is `offset` bytes past a page
// boundary). Every row step is the row length plus `pad` (plus the plane's
// own extra padding), or with align16 the row length rounded up to a
// multiple of 16. With flip the operand starts at the last row and its
// steps are negative.
struct Placement {
    int pad = 0;
    GuardSide side = GuardSide::After;
    int offset = 0;
    bool align16 = false;
    bool flip = false;
};

// One plane: `rows` rows of `rowBytes` bytes, `step` apart.
class PixPlane {
public:
    PixPlane(int rowBytes, int rows, int step, const Placement& at);
    uint8_t* data() const { return data_; }
    int step() const { return step_; }
    size_t bytes() const { return bytes_; }
    int rows() const { return rows_; }
    int rowBytes() const { return rowBytes_; }

private:
    int rowBytes_, rows_, step_;
    size_t bytes_;
    GuardedBuffer buf_;
    uint8_t* data_;
};

// The usual shapes: a packed image (bpp bytes per pixel; 4:2:2 packed
// counts 2), or Y plus two chroma planes of half width and half (P420) or
// full (P422) height.
enum class PixLayout { Packed, P420, P422 };

class PixOperand {
public:
    // A plane's row length, row count and padding of its own (added to the
    // placement's).
    struct Shape {
        int rowBytes;
        int rows;
        int extraPad = 0;
    };

    PixOperand(std::initializer_list<Shape> shapes, const Placement& at);
    // `rows` overrides the row count of the planes (-1: from size).
    PixOperand(PixLayout layout, int bpp, PixSize size, const Placement& at, int rows = -1);
    // A single row of `bytes` bytes starting `offset` bytes past a page
    // boundary, right after a guard page, every byte `fill`.
    PixOperand(size_t bytes, int offset, uint8_t fill = 0);

    // extremes: every byte 0, 1, 254 or 255.
    void fillRandom(std::mt19937& rng, bool extremes = false);
    void fill(uint8_t value);
    void copyFrom(const PixOperand& o);
    // Empty when equal, else where the first difference lies.
    std::string diff(const PixOperand& o) const;

    // Plane 0: its start (the last row with flip), step and rows.
    uint8_t* ptr() const { return ptrs_[0]; }
    uint8_t* data() const { return ptrs_[0]; }
    int step() const { return steps_[0]; }
    uint8_t* row(int y) const { return ptrs_[0] + static_cast<ptrdiff_t>(y) * steps_[0]; }
    // Every plane, as the planar operations take them.
    uint8_t* const* ptrs() const { return ptrs_; }
    const uint8_t* const* cptrs() const { return cptrs_; }
    const int* steps() const { return steps_; }
    const PixPlane& plane(int k) const { return *planes_[k]; }
    int planeCount() const { return static_cast<int>(planes_.size()); }

private:
    void add(int rowBytes, int rows, int extraPad, const Placement& at);

    std::vector<std::unique_ptr<PixPlane>> planes_;
    uint8_t* ptrs_[3] = {};
    const uint8_t* cptrs_[3] = {};
    int steps_[3] = {};
};

// n bytes from a Mersenne twister seeded with seed, for buffers compared
// whole before and after a call.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed);

// Widths around the kernels' split points, shared by the pixel families:
// 1 and 2, the vector groups of 8, 16, 32 and 64 elements and their
// neighbours, blocks of 4 and 8 pairs, odd widths and the scalar tails.
const std::vector<int>& SplitWidths();

}  // namespace vgtest
