// Internal: the plane pointers of one side of a frame transfer.
#pragma once

#include <cstddef>

#include "imaging/frame_format.h"
#include "pix/pix_types.h"

struct FramePlanes {
    const tagPicProps* frame = nullptr;
    int offsets[3] = {0, 0, 0};
    int s[3] = {0, 0, 0};
    bool bottomUp = false;
    uint8_t* base = nullptr;
    uint8_t* p[3] = {nullptr, nullptr, nullptr};
    int top = 0;         // first row of the transfer, in memory order
    int chromaRows = 0;  // 4:2:0 chroma rows the layout holds

    int Rows() const { return frame->nHeight < 0 ? -frame->nHeight : frame->nHeight; }
    bool Planar() const { return frame->fccType == kFrameI420 || frame->fccType == kFrameYV12; }

    bool Layout(const tagPicProps* f)
    {
        frame = f;
        bottomUp = false;
        if (!GetFramePlaneLayout(f, offsets, s, &bottomUp, false))
            return false;
        chromaRows = Rows() / 2;
        return true;
    }

    // Plane pointers at the rectangle's origin: its top row for a top-down
    // frame, |nHeight| - bottom for a bottom-up one (then the rows that
    // follow in memory are the rectangle's, bottom row first).
    bool Locate(uint8_t* buffer, const RECT& r, int height)
    {
        base = buffer;
        top = bottomUp ? Rows() - (r.top + height) : r.top;
        int pix[3];
        if (!GetFramePixelOffsets(frame, r.left, top, pix, false))
            return false;
        const int planes = Planar() ? 3 : 1;
        for (int i = 0; i < planes; ++i)
            p[i] = buffer + offsets[i] + pix[i];
        return true;
    }

    // The first plane walked from its last row back (a flip while reading).
    void ReverseRows(int height)
    {
        p[0] += static_cast<ptrdiff_t>(height - 1) * s[0];
        s[0] = -s[0];
    }

    // Chroma row c of the layout (counted from the plane's start) at the
    // transfer's first column, for plane i.
    uint8_t* ChromaRow(int i, int c) const
    {
        const ptrdiff_t rowStart = static_cast<ptrdiff_t>(top / 2) * s[i];
        return p[i] - rowStart + static_cast<ptrdiff_t>(c) * s[i];
    }

    // Chroma rows of the layout that rows [top, top + height) reach.
    int ChromaRowsReached(int height) const
    {
        int last = (top + height - 1) / 2;
        if (last > chromaRows - 1)
            last = chromaRows - 1;
        return last - top / 2 + 1;
    }
};

// Both rectangles have the same size after ComputeFrameRects; the smaller one
// is taken so that neither frame is left.
inline PixSize TransferSize(const RECT& a, const RECT& b)
{
    const int w = (a.right - a.left) < (b.right - b.left) ? a.right - a.left : b.right - b.left;
    const int h = (a.bottom - a.top) < (b.bottom - b.top) ? a.bottom - a.top : b.bottom - b.top;
    return {w, h};
}

inline int ChromaRowsOfTransfer(const FramePlanes& a, const FramePlanes& b, int height)
{
    const int ra = a.ChromaRowsReached(height), rb = b.ChromaRowsReached(height);
    return ra < rb ? ra : rb;
}
