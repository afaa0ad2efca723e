// Buffers placed against PROT_NONE guard pages, so that any read or write
// past an end faults at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace vgtest {

enum class GuardSide { After, Before };

// Fills `n` bytes with uniform_int_distribution<int>(0, 255) draws from
// `rng`, the same bytes a plain loop gives. Its file is built optimised and
// without the sanitizers' instrumentation: the sweeps fill millions of
// bytes, which instrumented they would spend much of their time on.
void FillRandomBytes(std::mt19937& rng, uint8_t* p, size_t n);

// `bytes` usable bytes; with GuardSide::After the last byte sits just before
// a guard page, with GuardSide::Before the first byte sits just after one.
// Guard pages are on both sides of the mapping in any case.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes, GuardSide side = GuardSide::After);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }

private:
    uint8_t* map_ = nullptr;
    size_t mapLen_ = 0;
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

// An image of `height` rows, each `rowBytes` long, `step` bytes apart
// (step >= rowBytes; 0 means rowBytes), whose last row ends right at a guard
// page (After) or whose first row starts right after one (Before). Unaligned
// rows come from an odd step or row length; vgtest::PixOperand (pix_operand.h)
// also shifts planes by an offset.
class GuardedImage {
public:
    GuardedImage(int rowBytes, int height, int step = 0, GuardSide side = GuardSide::After);

    uint8_t* data() const { return buf_.data(); }
    uint8_t* row(int y) const { return buf_.data() + static_cast<ptrdiff_t>(y) * step_; }
    int step() const { return step_; }
    int rowBytes() const { return rowBytes_; }
    int height() const { return height_; }
    size_t size() const { return buf_.size(); }

    void fillRandom(std::mt19937& rng);
    void fill(uint8_t value);

private:
    int rowBytes_, height_, step_;
    GuardedBuffer buf_;
};

// Three pages of one mapping whose middle page is made inaccessible
// (PROT_NONE) or read-only: rows one page apart from page(0) put row 1 on
// it. The outer pages are readable and writable.
class PageHole {
public:
    explicit PageHole(int middleProtection);
    ~PageHole();
    PageHole(const PageHole&) = delete;
    PageHole& operator=(const PageHole&) = delete;

    uint8_t* page(int i) const { return map_ + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(bytes()); }
    static size_t bytes();

private:
    uint8_t* map_ = nullptr;
};

}  // namespace vgtest
