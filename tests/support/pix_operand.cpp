/*
 * Builds test operands whose planes each get a PixPlane with its own GuardedBuffer, and keeps each
 * plane's start and signed step in fixed three-entry arrays for planar calls. Every constructor
 * goes through add, which picks the step from the Placement, allocates the plane and, with flip,
 * starts at the last row with a negative step. fill, fillRandom, copyFrom and diff all cover each
 * plane's whole span, so padding between rows is written and compared too.
 */
#include "pix_operand.h"

#include <cstring>

namespace vgtest {

// The span runs from row 0's first byte to the last row's last byte: 4 rows of 16 bytes with step
// 20 give 3 * 20 + 16 = 76, with no pad after the last row. The buffer is asked for offset extra
// bytes, and data_ skips them.
PixPlane::PixPlane(int rowBytes, int rows, int step, const Placement& at)
    : rowBytes_(rowBytes), rows_(rows), step_(step),
      bytes_(rows > 0 ? static_cast<size_t>(rows - 1) * static_cast<size_t>(step) + static_cast<size_t>(rowBytes) : 0),
      buf_(bytes_ + static_cast<size_t>(at.offset), at.side), data_(buf_.data() + at.offset)
{
}

PixOperand::PixOperand(std::initializer_list<Shape> shapes, const Placement& at)
{
    for (const Shape& s : shapes)
        add(s.rowBytes, s.rows, s.extraPad, at);
}

PixOperand::PixOperand(PixLayout layout, int bpp, PixSize size, const Placement& at, int rows)
{
    const int w = size.width, h = rows >= 0 ? rows : size.height;
    if (layout == PixLayout::Packed) {
        add(bpp * w, h, 0, at);
    } else {
        add(w, h, 0, at);
        // Chroma halves round down: a height of 5 gives 2 rows for P420, and a width of 7 gives 3
        // bytes.
        const int ch = layout == PixLayout::P420 ? h / 2 : h;
        add(w / 2, ch, 0, at);
        add(w / 2, ch, 0, at);
    }
}

PixOperand::PixOperand(size_t bytes, int offset, uint8_t fill)
{
    Placement at;
    at.side = GuardSide::Before;
    at.offset = offset;
    add(static_cast<int>(bytes), 1, 0, at);
    this->fill(fill);
}

void PixOperand::add(int rowBytes, int rows, int extraPad, const Placement& at)
{
    const int k = static_cast<int>(planes_.size());
    // align16 ignores both pads, so 17 bytes step 32. Otherwise the step is 17 plus pad plus
    // extraPad.
    const int step = at.align16 ? (rowBytes + 15) / 16 * 16 : rowBytes + at.pad + extraPad;
    planes_.push_back(std::make_unique<PixPlane>(rowBytes, rows, step, at));
    ptrs_[k] = planes_.back()->data();
    steps_[k] = step;
    if (at.flip && rows > 0) {
        // 4 rows with step 32 start 96 bytes in and step -32, so row(y) walks toward lower
        // addresses.
        ptrs_[k] += static_cast<ptrdiff_t>(rows - 1) * step;
        steps_[k] = -step;
    }
    cptrs_[k] = ptrs_[k];
}

void PixOperand::fillRandom(std::mt19937& rng, bool extremes)
{
    static const uint8_t kEdges[4] = {0, 1, 254, 255};
    std::uniform_int_distribution<int> e(0, 3);
    for (auto& p : planes_) {
        if (!extremes) {
            FillRandomBytes(rng, p->data(), p->bytes());
            continue;
        }
        for (size_t i = 0; i < p->bytes(); ++i)
            p->data()[i] = kEdges[e(rng)];
    }
}

void PixOperand::fill(uint8_t value)
{
    for (auto& p : planes_)
        if (p->bytes())
            std::memset(p->data(), value, p->bytes());
}

void PixOperand::copyFrom(const PixOperand& o)
{
    for (size_t k = 0; k < planes_.size(); ++k)
        if (planes_[k]->bytes())
            std::memcpy(planes_[k]->data(), o.planes_[k]->data(), planes_[k]->bytes());
}

std::string PixOperand::diff(const PixOperand& o) const
{
    for (size_t k = 0; k < planes_.size(); ++k) {
        const PixPlane& a = *planes_[k];
        for (size_t i = 0; i < a.bytes(); ++i) {
            // The row and byte count from the lowest address, so with flip row 0 is the operand's
            // last row, and a byte at or past rowBytes lies in padding.
            if (a.data()[i] != o.planes_[k]->data()[i])
                return "plane " + std::to_string(k) + " row " + std::to_string(i / a.step()) + " byte " +
                       std::to_string(i % a.step()) + ": got " + std::to_string(a.data()[i]) + ", want " +
                       std::to_string(o.planes_[k]->data()[i]);
        }
    }
    return {};
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    // Only the low 8 bits of each 32-bit draw are kept.
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

const std::vector<int>& SplitWidths()
{
    static const std::vector<int> w = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16, 17, 18,
                                       20, 22, 23, 24, 25, 26, 28, 30, 31, 32, 33, 34, 38, 39, 40,  41, 46, 47,
                                       48, 49, 50, 56, 58, 61, 62, 63, 64, 65, 66, 67, 72, 96, 100, 101};
    return w;
}

}  // namespace vgtest
