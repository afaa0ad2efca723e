// Test operands of the re-layout and RGB to YUV tests: packed images and
// three-plane images whose planes sit against guard pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "guarded.h"
#include "pix/pix_types.h"

namespace layouttest {

enum class Kind { Packed, P420, P422 };

// Where a plane lies: against its guard page after its last byte, or right
// after a guard page shifted by `offset` bytes; `pad` extra bytes per row, or
// with align16 the row step rounded up to a multiple of 16.
struct Placement {
    int pad = 0;
    vgtest::GuardSide side = vgtest::GuardSide::After;
    int offset = 0;
    bool align16 = false;
    bool flip = false; // operands start at the last row with negative steps
};

// One plane: `rows` rows of `rowBytes` bytes, `step` apart.
class Plane {
public:
    Plane(int rowBytes, int rows, int step, const Placement& at)
        : rowBytes_(rowBytes), rows_(rows), step_(step),
          bytes_(rows > 0 ? static_cast<size_t>(rows - 1) * step + rowBytes : 0),
          buf_(bytes_ + at.offset, at.side), data_(buf_.data() + at.offset)
    {
    }
    uint8_t* data() const { return data_; }
    int step() const { return step_; }
    size_t bytes() const { return bytes_; }
    int rows() const { return rows_; }
    int rowBytes() const { return rowBytes_; }

private:
    int rowBytes_, rows_, step_;
    size_t bytes_;
    vgtest::GuardedBuffer buf_;
    uint8_t* data_;
};

// A packed image (one plane, bpp bytes per pixel; 4:2:2 packed counts 2) or
// a planar one (Y plus two chroma planes of half width, half or full height).
class Operand {
public:
    Operand(Kind kind, int bpp, PixSize size, const Placement& at, int rowsOverride = -1)
    {
        const int w = size.width, h = rowsOverride >= 0 ? rowsOverride : size.height;
        if (kind == Kind::Packed) {
            add(bpp * w, h, at);
        } else {
            add(w, h, at);
            const int ch = kind == Kind::P420 ? h / 2 : h;
            add(w / 2, ch, at);
            add(w / 2, ch, at);
        }
    }

    // extremes: every byte 0, 1, 254 or 255.
    void fillRandom(std::mt19937& rng, bool extremes = false)
    {
        static const uint8_t kEdges[4] = {0, 1, 254, 255};
        std::uniform_int_distribution<int> d(0, 255), e(0, 3);
        for (auto& p : planes_)
            for (size_t i = 0; i < p->bytes(); ++i)
                p->data()[i] = extremes ? kEdges[e(rng)] : static_cast<uint8_t>(d(rng));
    }
    void copyFrom(const Operand& o)
    {
        for (size_t k = 0; k < planes_.size(); ++k)
            for (size_t i = 0; i < planes_[k]->bytes(); ++i)
                planes_[k]->data()[i] = o.planes_[k]->data()[i];
    }
    // Empty when equal, else where the first difference lies.
    std::string diff(const Operand& o) const
    {
        for (size_t k = 0; k < planes_.size(); ++k) {
            const Plane& a = *planes_[k];
            for (size_t i = 0; i < a.bytes(); ++i) {
                if (a.data()[i] != o.planes_[k]->data()[i])
                    return "plane " + std::to_string(k) + " row " + std::to_string(i / a.step()) + " byte " +
                           std::to_string(i % a.step()) + ": got " + std::to_string(a.data()[i]) + ", want " +
                           std::to_string(o.planes_[k]->data()[i]);
            }
        }
        return {};
    }

    uint8_t* ptr() const { return ptrs_[0]; }
    int step() const { return steps_[0]; }
    uint8_t* const* ptrs() const { return ptrs_; }
    const uint8_t* const* cptrs() const { return cptrs_; }
    const int* steps() const { return steps_; }
    const Plane& plane(int k) const { return *planes_[k]; }

private:
    void add(int rowBytes, int rows, const Placement& at)
    {
        const int k = static_cast<int>(planes_.size());
        const int step = at.align16 ? (rowBytes + 15) / 16 * 16 : rowBytes + at.pad;
        planes_.push_back(std::make_unique<Plane>(rowBytes, rows, step, at));
        ptrs_[k] = planes_.back()->data();
        steps_[k] = step;
        if (at.flip && rows > 0) {
            ptrs_[k] += static_cast<ptrdiff_t>(rows - 1) * step;
            steps_[k] = -step;
        }
        cptrs_[k] = ptrs_[k];
    }

    std::vector<std::unique_ptr<Plane>> planes_;
    uint8_t* ptrs_[3] = {};
    const uint8_t* cptrs_[3] = {};
    int steps_[3] = {};
};

} // namespace layouttest
