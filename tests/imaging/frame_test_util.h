// Frames for the frame-layer tests: a frame record and its bytes against a
// guard page, sized exactly to the frame's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "guarded.h"
#include "imaging/frame_format.h"

namespace frametest {

inline tagPicProps Props(DWORD fcc, DWORD w, LONG h, DWORD rowWidth = 0)
{
    return tagPicProps{fcc, w, h, rowWidth};
}

inline bool IsPlanar(DWORD fcc)
{
    return fcc == kFrameI420 || fcc == kFrameYV12;
}

inline int Bpp(DWORD fcc)  // bytes per pixel of packed formats
{
    switch (fcc) {
    case kFrameRGB32:
    case kFrameARGB32: return 4;
    case kFrameRGB24: return 3;
    case kFrameRGB8: return 1;
    default: return 2;
    }
}

inline int RowPixels(const tagPicProps& p)
{
    return static_cast<int>(p.nRowWidth ? p.nRowWidth : p.nWidth);
}
inline int Rows(const tagPicProps& p)
{
    return p.nHeight < 0 ? -p.nHeight : p.nHeight;
}
inline int PackedStep(const tagPicProps& p)
{
    return (RowPixels(p) * Bpp(p.fccType) + 3) & ~3;
}
inline size_t FrameBytes(const tagPicProps& p)
{
    const size_t s = RowPixels(p), h = Rows(p);
    if (IsPlanar(p.fccType))
        return s * h + 2 * ((s * h) / 4);
    return static_cast<size_t>(PackedStep(p)) * h;
}

// The frame layout written out here, apart from the layer's own: plane
// offsets and steps in (Y, U, V) order, and whether rows lie bottom-up.
struct RefLayout {
    int off[3] = {0, 0, 0};
    int step[3] = {0, 0, 0};
    bool bottomUp = false;
};
inline RefLayout LayoutOf(const tagPicProps& p)
{
    RefLayout l;
    const int s = RowPixels(p), h = Rows(p);
    if (IsPlanar(p.fccType)) {
        const int luma = s * h, chroma = luma / 4;
        const bool yv12 = p.fccType == kFrameYV12;
        l.off[1] = yv12 ? luma + chroma : luma;
        l.off[2] = yv12 ? luma : luma + chroma;
        l.step[0] = s;
        l.step[1] = l.step[2] = s / 2;
    } else {
        l.step[0] = PackedStep(p);
        l.bottomUp = IsRgbFourcc(p.fccType) && p.nHeight > 0;
    }
    return l;
}

// Index of the first differing byte, or -1.
inline long FirstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return -2;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

struct Frame {
    tagPicProps props;
    std::unique_ptr<vgtest::GuardedBuffer> buf;

    Frame(const tagPicProps& p, vgtest::GuardSide side = vgtest::GuardSide::After)
        : props(p), buf(std::make_unique<vgtest::GuardedBuffer>(FrameBytes(p), side))
    {
    }
    uint8_t* data() const { return buf->data(); }
    size_t size() const { return buf->size(); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data(), data() + size()); }
    void fill(uint8_t v) const
    {
        for (size_t i = 0; i < size(); ++i)
            data()[i] = v;
    }
    void random(std::mt19937& rng) const
    {
        for (size_t i = 0; i < size(); ++i)
            data()[i] = static_cast<uint8_t>(rng());
    }
};

}  // namespace frametest
