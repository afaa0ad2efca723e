// The frame layer: ConvertFrame and CopyFrame between frames of any two of
// its formats, with geometry and rectangles from the input, on buffers sized
// exactly as the layer says (GetPicImageSize; the scratch at
// GetFrameScratchSize). What must hold:
// - no touch outside the buffers (exact heap blocks, AddressSanitizer);
// - a failed transfer writes nothing, and a preserved source is never written;
// - a transfer writes only inside the target's rectangle: rows above and below
//   it and the pixels left and right of it keep their bytes (packed frames);
// - the layout and the raw sizes agree on which frames exist.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include "fuzz_check.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "imaging/frame_format_info.h"

namespace {

tagPicProps Frame(FuzzedDataProvider& in)
{
    tagPicProps f;
    const std::span<const FrameFormatInfo> formats = FrameFormatTable();
    f.fccType = formats[in.ConsumeIntegralInRange<size_t>(0, formats.size() - 1)].fourcc;
    f.nWidth = in.ConsumeIntegralInRange<DWORD>(0, 48);
    f.nHeight = in.ConsumeIntegralInRange<LONG>(-24, 24);
    const DWORD extra = in.ConsumeIntegralInRange<DWORD>(0, 12);
    f.nRowWidth = in.ConsumeBool() ? 0 : f.nWidth + extra;
    return f;
}

RECT Rect(FuzzedDataProvider& in)
{
    RECT r;
    r.left = in.ConsumeIntegralInRange<LONG>(-8, 56);
    r.top = in.ConsumeIntegralInRange<LONG>(-8, 30);
    r.right = in.ConsumeIntegralInRange<LONG>(-8, 56);
    r.bottom = in.ConsumeIntegralInRange<LONG>(-8, 30);
    return r;
}

std::vector<BYTE> Buffer(const tagPicProps& f, FuzzedDataProvider& in)
{
    std::vector<BYTE> b(GetPicImageSize(&f));
    for (auto& x : b)
        x = in.remaining_bytes() ? in.ConsumeIntegral<BYTE>() : BYTE(0x5A);
    return b;
}

// The bytes of a packed frame outside rows [top, bottom) and columns
// [left, right) of its visible picture, in memory order of the rows.
bool OutsideUnchanged(const tagPicProps& f, const RECT& r, const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    int off[3], step[3];
    bool bottomUp = false;
    bool yuv = false, planar = false;
    unsigned bits = 0;
    if (!GetFrameFormatInfo(&f, &yuv, &planar, &bits) || planar || bits % 8 != 0 ||
        !GetFramePlaneLayout(&f, off, step, &bottomUp, false))
        return true;
    const LONG rows = f.nHeight < 0 ? -f.nHeight : f.nHeight;
    const size_t bpp = bits / 8;
    for (LONG y = 0; y < rows; ++y) {
        const LONG picY = bottomUp ? rows - 1 - y : y;
        for (size_t x = 0; x < size_t(step[0]); ++x) {
            const size_t i = size_t(y) * size_t(step[0]) + x;
            if (i >= a.size())
                break;
            const LONG px = LONG(x / bpp);
            const bool inside = picY >= r.top && picY < r.bottom && px >= r.left && px < r.right;
            if (!inside && a[i] != b[i])
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const tagPicProps sf = Frame(in), df = Frame(in);
    const bool copy = in.ConsumeBool();
    const bool preserve = in.ConsumeBool();
    const bool withScratch = in.ConsumeBool();
    RECT sr = Rect(in), dr = Rect(in);
    const bool useSr = in.ConsumeBool(), useDr = in.ConsumeBool();

    // A frame the layer lays out is a frame whose bytes can be carried.
    int off[3], step[3];
    for (const tagPicProps* f : {&sf, &df})
        if (GetFramePlaneLayout(f, off, step, nullptr, false))
            Check(GetPicImageSize(f) != 0 || f->nHeight == 0 || f->nWidth == 0, "a laid-out frame has no image size");

    std::vector<BYTE> src = Buffer(sf, in), dst = Buffer(df, in);
    if (src.empty() || dst.empty())
        return 0;
    const std::vector<BYTE> src0 = src, dst0 = dst;
    std::vector<BYTE> scratch;
    const int need = GetFrameScratchSize(&sf, &df);
    if (withScratch && need > 0 && need < (1 << 22))
        scratch.assign(size_t(need), 0);

    RECT srOut = sr, drOut = dr;
    HRESULT hr;
    if (copy)
        hr = CopyFrame(src.data(), dst.data(), &sf, &df, useSr ? &sr : nullptr, useDr ? &dr : nullptr);
    else
        hr = ConvertFrame(src.data(), dst.data(), &sf, &df, useSr ? &sr : nullptr, useDr ? &dr : nullptr, preserve,
                          scratch.empty() ? nullptr : scratch.data());
    if (FAILED(hr) || hr == S_FALSE) {
        Check(dst == dst0, "a failed transfer wrote its target");
        Check(copy || !preserve || src == src0, "a failed transfer wrote its preserved source");
        return 0;
    }
    Check(!(copy || preserve) || src == src0, "a preserved source was written");
    // The rectangles the layer transferred, as it computes them.
    if (ComputeFrameRects(&sf, &df, &srOut, &drOut, false, useSr ? &sr : nullptr, useDr ? &dr : nullptr) == S_OK)
        Check(OutsideUnchanged(df, drOut, dst0, dst), "a transfer wrote outside its target rectangle");
    return 0;
}
