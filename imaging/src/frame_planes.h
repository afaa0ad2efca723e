// Internal: the plane pointers of one side of a frame transfer.
#pragma once

#include <cstddef>

#include "frame_layout.h"
#include "pix/pix_types.h"

struct FramePlanes {
    const tagPicProps* frame = nullptr;
    const FrameFormatInfo* format = nullptr;
    int offsets[3] = {0, 0, 0};
    int s[3] = {0, 0, 0};
    bool bottomUp = false;
    uint8_t* base = nullptr;
    uint8_t* p[3] = {nullptr, nullptr, nullptr};
    int top = 0;         // first row of the transfer, in memory order
    int chromaRows = 0;  // 4:2:0 chroma rows the layout holds

    int Rows() const { return frame->nHeight < 0 ? -frame->nHeight : frame->nHeight; }

    // The frame's format row, looked up once, and its plane layout.
    bool Layout(const tagPicProps* f)
    {
        frame = f;
        bottomUp = false;
        format = AcceptedFrameFormat(f);
        if (!format || !FramePlaneLayout(*format, f, offsets, s, &bottomUp, false))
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
        if (!FramePixelOffsets(*format, frame, r.left, top, pix, false))
            return false;
        for (int i = 0; i < format->planes; ++i)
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

// The first failure, else the first warning, else success.
inline PixStatus CombineStatus(PixStatus a, PixStatus b)
{
    if (a < 0)
        return a;
    if (b < 0)
        return b;
    return a != PixStsOk ? a : b;
}

// A transfer between two frames of one format: plane 0 with the format's
// copy, then for a planar format every chroma row the rectangles reach, as
// far as both frames hold it. Every copy runs; the first failure, else the
// first warning, is the result.
inline PixStatus CopyPlanes(const FramePlanes& a, const FramePlanes& b, PixSize size)
{
    const FrameCopyOp copy = a.format->copy;
    const PixStatus y = copy(a.p[0], a.s[0], b.p[0], b.s[0], size);
    if (a.format->cls != FrameClass::Planar420)
        return y;
    const PixSize chroma{size.width / 2, ChromaRowsOfTransfer(a, b, size.height)};
    PixStatus u = PixStsOk, v = PixStsOk;
    if (chroma.height > 0) {
        u = copy(a.p[1], a.s[1], b.p[1], b.s[1], chroma);
        v = copy(a.p[2], a.s[2], b.p[2], b.s[2], chroma);
    }
    return CombineStatus(y, CombineStatus(u, v));
}
