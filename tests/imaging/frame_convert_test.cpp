// Frame conversion: every pair of formats against a reference built from the
// pixel operations on tightly packed copies of the transferred region, with
// both orientations of RGB frames, odd and even sizes, crops, padded rows,
// guard pages on both sides and all three source/scratch modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "frame_test_util.h"
#include "imaging/frame_convert.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"
#include "pix_variants.h"

using namespace frametest;

namespace {

// Format families: each format is tested through its family, so I420 and YV12, UYVY and HDYC, and
// RGB32 and ARGB32 share one reference path.
enum class K { I420, YUY2, UYVY, YVYU, RGB32, RGB24, RGB555, RGB565, RGB8 };

// Any code not listed, kFrameRGB8 included, falls to K::RGB8.
K Kind(DWORD fcc)
{
    switch (fcc) {
    case kFrameI420:
    case kFrameYV12: return K::I420;
    case kFrameYUY2: return K::YUY2;
    case kFrameUYVY:
    case kFrameHDYC: return K::UYVY;
    case kFrameYVYU: return K::YVYU;
    case kFrameRGB32:
    case kFrameARGB32: return K::RGB32;
    case kFrameRGB24: return K::RGB24;
    case kFrameRGB555: return K::RGB555;
    case kFrameRGB565: return K::RGB565;
    default: return K::RGB8;
    }
}

const DWORD kAll[] = {kFrameI420,   kFrameYV12,  kFrameYUY2,  kFrameUYVY,   kFrameHDYC,   kFrameYVYU,
                      kFrameARGB32, kFrameRGB32, kFrameRGB24, kFrameRGB555, kFrameRGB565, kFrameRGB8};

// Whether ConvertFrame should accept the pair. A same-family pair of RGB8, RGB555 or RGB565 is
// accepted as a plain copy. Otherwise any pair with RGB8 on either side, or with a 16-bit RGB
// source, must give E_NOTIMPL. For example, RGB565 to RGB565 is true, RGB565 to RGB32 is false and
// RGB32 to RGB565 is true.
bool Converts(DWORD s, DWORD d)
{
    const K a = Kind(s), b = Kind(d);
    if (a == b && (a == K::RGB8 || a == K::RGB555 || a == K::RGB565))
        return true;
    return !(a == K::RGB8 || b == K::RGB8 || a == K::RGB555 || a == K::RGB565);
}

// A region in tight rows: packed (px, w * bpp a row) or planar (y; u and v of
// w / 2 bytes in `chromaRows` rows).
struct Norm {
    // bpp is set only for packed regions and chromaRows only for planar ones.
    int w = 0, h = 0, bpp = 0, chromaRows = 0;
    // The vectors hold their rows at these strides, not at w * bpp, so the pixel operations see
    // the same strides as the frames did.
    int step = 0, ystep = 0, cstep = 0;  // the frames' own steps
    std::vector<uint8_t> px, y, u, v;
};

// A block of `bytes` whose start has the same offset modulo 64 as `like`, so
// that operations whose arithmetic follows alignment see what the frame saw.
struct Like {
    std::vector<uint8_t> store;
    uint8_t* p;
    // store has 128 spare bytes and (want - base) & 63 lies in 0..63, so p + bytes stays inside
    // it. Example: a base ending in 0x10 and a `like` ending in 0x28 give an offset of 0x18.
    Like(size_t bytes, const uint8_t* like) : store(bytes + 128)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(store.data());
        const uintptr_t want = reinterpret_cast<uintptr_t>(like) & 63;
        p = store.data() + ((want - base) & 63);
    }
};

int PackedBpp(K k)
{
    // The remaining families, the three 4:2:2 orders and 16-bit RGB, take 2 bytes a pixel.
    return k == K::RGB32 ? 4 : k == K::RGB24 ? 3 : k == K::RGB8 ? 1 : 2;
}

// Copies the rectangle's rows out of a frame into a Norm at the frame's own steps. Each buffer
// gets one spare row beyond h so that EvenRows can append a duplicate row. Packed rows are read in
// image order, with bottom-up frames flipped. Planar rows are always read top-down.
Norm Extract(const Frame& f, const RECT& r, PixSize size)
{
    Norm n;
    n.w = size.width;
    n.h = size.height;
    const tagPicProps& p = f.props;
    const RefLayout L = LayoutOf(p);
    const int* off = L.off;
    const int* st = L.step;
    const bool bu = L.bottomUp;
    const int H = Rows(p);
    if (Kind(p.fccType) == K::I420) {
        n.ystep = st[0];
        n.cstep = st[1];
        n.y.resize(static_cast<size_t>(n.ystep) * (n.h + 1));
        for (int i = 0; i < n.h; ++i)
            std::memcpy(&n.y[i * n.ystep], f.data() + off[0] + (r.top + i) * st[0] + r.left, n.w);
        // An odd height rounds up: 7 luma rows need 4 chroma rows.
        n.chromaRows = (n.h + 1) / 2;
        n.u.resize(static_cast<size_t>(n.cstep) * n.chromaRows);
        n.v.resize(n.u.size());
        for (int k = 0; k < n.chromaRows; ++k) {
            // The chroma row is clamped to the frame's last one. With H = 7 (3 chroma rows), r.top
            // = 2 and h = 5, rows 1, 2 and min(3, 2) = 2 are read.
            const int c = std::min(r.top / 2 + k, H / 2 - 1);
            std::memcpy(&n.u[k * n.cstep], f.data() + off[1] + c * st[1] + r.left / 2, n.w / 2);
            std::memcpy(&n.v[k * n.cstep], f.data() + off[2] + c * st[2] + r.left / 2, n.w / 2);
        }
        return n;
    }
    n.bpp = PackedBpp(Kind(p.fccType));
    n.step = st[0];
    n.px.resize(static_cast<size_t>(n.step) * (n.h + 1));
    for (int i = 0; i < n.h; ++i) {
        // In a bottom-up frame, image row i is memory row H - 1 - i.
        const int row = bu ? H - 1 - (r.top + i) : r.top + i;
        std::memcpy(&n.px[static_cast<size_t>(i) * n.step], f.data() + off[0] + row * st[0] + r.left * n.bpp,
                    static_cast<size_t>(n.w) * n.bpp);
    }
    return n;
}

// The inverse of Extract: it writes a Norm back into a frame at r, with the same flip for
// bottom-up packed frames.
void Place(const Norm& n, Frame& f, const RECT& r)
{
    const tagPicProps& p = f.props;
    const RefLayout L = LayoutOf(p);
    const int* off = L.off;
    const int* st = L.step;
    const bool bu = L.bottomUp;
    const int H = Rows(p);
    if (Kind(p.fccType) == K::I420) {
        for (int i = 0; i < n.h; ++i)
            std::memcpy(f.data() + off[0] + (r.top + i) * st[0] + r.left, &n.y[i * n.ystep], n.w);
        // Only chroma rows the frame holds are written, so a duplicate produced by Extract's clamp
        // on an odd height is dropped.
        for (int k = 0; k < n.chromaRows && r.top / 2 + k < H / 2; ++k) {
            const int c = r.top / 2 + k;
            std::memcpy(f.data() + off[1] + c * st[1] + r.left / 2, &n.u[k * n.cstep], n.w / 2);
            std::memcpy(f.data() + off[2] + c * st[2] + r.left / 2, &n.v[k * n.cstep], n.w / 2);
        }
        return;
    }
    for (int i = 0; i < n.h; ++i) {
        const int row = bu ? H - 1 - (r.top + i) : r.top + i;
        std::memcpy(f.data() + off[0] + row * st[0] + r.left * n.bpp, &n.px[static_cast<size_t>(i) * n.step],
                    static_cast<size_t>(n.w) * n.bpp);
    }
}

// Byte positions of Y0, U, Y1, V in a group.
void Order(K k, int pos[4])
{
    // UYVY puts U at 0 and Y0 at 1. YVYU puts V at 1 and U at 3.
    static const int yuy2[4] = {0, 1, 2, 3}, uyvy[4] = {1, 0, 3, 2}, yvyu[4] = {0, 3, 2, 1};
    std::memcpy(pos, k == K::YUY2 ? yuy2 : k == K::UYVY ? uyvy : yvyu, sizeof yuy2);
}

// Moves each component of every 4-byte group from its place in `from` to its place in `to`.
// Example: UYVY bytes U, Y0, V, Y1 become YUY2 bytes Y0, U, Y1, V. Trailing bytes short of a whole
// group stay zero.
std::vector<uint8_t> Repack422(const std::vector<uint8_t>& src, K from, K to)
{
    int a[4], b[4];
    Order(from, a);
    Order(to, b);
    std::vector<uint8_t> out(src.size());
    for (size_t g = 0; g + 4 <= src.size(); g += 4)
        for (int i = 0; i < 4; ++i)
            out[g + b[i]] = src[g + a[i]];
    return out;
}

// Rows 0..h-1 of a region with `step`, plus a copy of row h-1 as row h when
// h is odd (the buffer has room for it).
std::vector<uint8_t> EvenRows(std::vector<uint8_t> rows, int step, int rowBytes, int h)
{
    // The parameter is a copy, so the caller's rows stay as they were. Example: h = 7 copies row 6
    // into row 7, giving the 4:2:0 operations whole row pairs.
    if (h & 1)
        std::memcpy(&rows[static_cast<size_t>(h) * step], &rows[static_cast<size_t>(h - 1) * step], rowBytes);
    return rows;
}

// The region converted by the pixel operations: packed targets with the
// target frame's step, at an address aligned like the frame's origin.
Norm Reference(const Norm& s, DWORD sf, DWORD df, const tagPicProps& dp, const uint8_t* dstOrigin)
{
    const K a = Kind(sf), b = Kind(df);
    const RefLayout DL = LayoutOf(dp);
    const int* dst_ = DL.step;
    Norm d;
    d.w = s.w;
    d.h = s.h;
    // he is the height rounded up to even: h = 7 gives he = 8.
    const int w = s.w, h = s.h, he = h + (h & 1);
    // I420 target: planes at the target's steps with he luma rows, in buffers aligned like the
    // target origin.
    if (b == K::I420) {
        d.chromaRows = he / 2;
        d.ystep = dst_[0];
        d.cstep = dst_[1];
        Like y(static_cast<size_t>(d.ystep) * he, dstOrigin), u(static_cast<size_t>(d.cstep) * d.chromaRows, dstOrigin),
            v(static_cast<size_t>(d.cstep) * d.chromaRows, dstOrigin);
        uint8_t* P[3] = {y.p, u.p, v.p};
        const int S[3] = {d.ystep, d.cstep, d.cstep};
        if (a == K::RGB32 || a == K::RGB24) {
            const auto src = EvenRows(s.px, s.step, w * s.bpp, h);
            EXPECT_EQ(0, a == K::RGB32 ? PixConvertRGB32ToI420(src.data(), s.step, P, S, {w, he})
                                       : PixConvertRGB24ToI420(src.data(), s.step, P, S, {w, he}));
        } else {
            // 4:2:2 sources are first repacked to YUY2 order in place, so one YUY2-to-I420
            // operation serves all three orders.
            auto src = s.px;
            for (int i = 0; i < h; ++i) {
                std::vector<uint8_t> row(src.begin() + i * s.step, src.begin() + i * s.step + w * 2);
                row = Repack422(row, a, K::YUY2);
                std::copy(row.begin(), row.end(), src.begin() + i * s.step);
            }
            src = EvenRows(src, s.step, w * 2, h);
            EXPECT_EQ(0, PixConvertYUY2ToI420(src.data(), s.step, P, S, {w, he}));
        }
        d.y.assign(y.p, y.p + static_cast<size_t>(d.ystep) * he);
        d.u.assign(u.p, u.p + static_cast<size_t>(d.cstep) * d.chromaRows);
        d.v.assign(v.p, v.p + static_cast<size_t>(d.cstep) * d.chromaRows);
        return d;
    }
    d.bpp = PackedBpp(b);
    d.step = dst_[0];
    const int ds = d.step;
    // 8 bytes beyond the he rows are spare.
    Like out(static_cast<size_t>(ds) * he + 8, dstOrigin);
    // Copies all he rows at the target step. Place writes back only the first h.
    auto finish = [&] {
        d.px.assign(out.p, out.p + static_cast<size_t>(ds) * he);
        return d;
    };
    if (a == K::I420) {
        // Only the luma gets an extra row. Extract already gave the chroma (h + 1) / 2 rows.
        const auto y = EvenRows(s.y, s.ystep, w, h);
        const uint8_t* P[3] = {y.data(), s.u.data(), s.v.data()};
        const int S[3] = {s.ystep, s.cstep, s.cstep};
        switch (b) {
        case K::RGB555:
        // The 16-bit targets convert only h rows, while RGB32 and RGB24 convert he rows.
        case K::RGB565: {
            auto* q = reinterpret_cast<uint16_t*>(out.p);
            EXPECT_EQ(0, b == K::RGB565 ? PixConvertI420ToRGB565(P, S, q, ds, {w, h})
                                        : PixConvertI420ToRGB555(P, S, q, ds, {w, h}));
            break;
        }
        case K::RGB32: EXPECT_EQ(0, PixConvertI420ToRGB32(P, S, out.p, ds, {w, he}, 255)); break;
        case K::RGB24: EXPECT_EQ(0, PixConvertI420ToRGB24(P, S, out.p, ds, {w, he})); break;
        // The remaining targets are the 4:2:2 orders. U and V are swapped so the YV12 operation
        // reads the I420 planes, then each row is repacked from YUY2 into the target order.
        default: {
            const uint8_t* Q[3] = {P[0], P[2], P[1]};
            EXPECT_EQ(0, PixConvertYV12ToYUY2(Q, S, out.p, ds, {w, he}));
            for (int i = 0; i < h; ++i) {
                std::vector<uint8_t> row(out.p + i * ds, out.p + i * ds + w * 2);
                row = Repack422(row, K::YUY2, b);
                std::copy(row.begin(), row.end(), out.p + i * ds);
            }
            break;
        }
        }
        return finish();
    }
    // RGB sources: RGB32 and RGB24, plus the same-family RGB8 and 16-bit pairs that Converts lets
    // through.
    if (a != K::YUY2 && a != K::UYVY && a != K::YVYU) {
        // Same-family RGB8, RGB555 or RGB565: rows are copied byte for byte.
        if (a == b && a != K::RGB24 && a != K::RGB32) {
            for (int i = 0; i < h; ++i)
                std::memcpy(out.p + i * ds, &s.px[static_cast<size_t>(i) * s.step], static_cast<size_t>(w) * s.bpp);
            return finish();
        }
        if (b == K::YUY2 || b == K::UYVY || b == K::YVYU) {
            // RGB32 to UYVY has its own operation. Every other RGB to 4:2:2 pair goes through YUY2
            // and is then repacked.
            if (a == K::RGB32 && b == K::UYVY) {
                EXPECT_EQ(0, PixConvertRGB32ToUYVY(s.px.data(), s.step, out.p, ds, {w, h}));
                return finish();
            }
            EXPECT_EQ(0, a == K::RGB32 ? PixConvertRGB32ToYUY2(s.px.data(), s.step, out.p, ds, {w, h})
                                       : PixConvertRGB24ToYUY2(s.px.data(), s.step, out.p, ds, {w, h}));
            for (int i = 0; i < h; ++i) {
                std::vector<uint8_t> row(out.p + i * ds, out.p + i * ds + w * 2);
                row = Repack422(row, K::YUY2, b);
                std::copy(row.begin(), row.end(), out.p + i * ds);
            }
            return finish();
        }
        // Alpha becomes 255 when the source has no alpha byte (RGB24) or for RGB32 into ARGB32.
        // Otherwise the source's fourth byte is copied.
        const bool alpha255 = a == K::RGB24 || (sf == kFrameRGB32 && df == kFrameARGB32);
        for (int yy = 0; yy < h; ++yy)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &s.px[static_cast<size_t>(yy) * s.step + x * s.bpp];
                uint8_t* q = out.p + yy * ds + x * d.bpp;
                // Pixel bytes are in blue, green, red order.
                const int B = p[0], G = p[1], R = p[2];
                if (b == K::RGB32) {
                    q[0] = p[0], q[1] = p[1], q[2] = p[2];
                    q[3] = alpha255 ? 255 : p[3];
                } else if (b == K::RGB24) {
                    q[0] = p[0], q[1] = p[1], q[2] = p[2];
                } else {
                    // Example: white in 565 is 31 << 11 | 63 << 5 | 31 = 0xFFFF. Red alone (R =
                    // 255) gives 0xF800, stored low byte first as 00 F8.
                    const int word = b == K::RGB565 ? ((R >> 3) << 11 | (G >> 2) << 5 | B >> 3)
                                                    : ((R >> 3) << 10 | (G >> 3) << 5 | B >> 3);
                    q[0] = static_cast<uint8_t>(word);
                    q[1] = static_cast<uint8_t>(word >> 8);
                }
            }
        return finish();
    }
    // Packed 4:2:2 sources.
    if (b == K::YUY2 || b == K::UYVY || b == K::YVYU) {
        // Between two 4:2:2 orders only the bytes move, with no colour arithmetic.
        for (int i = 0; i < h; ++i) {
            std::vector<uint8_t> row(s.px.begin() + i * s.step, s.px.begin() + i * s.step + w * 2);
            row = Repack422(row, a, b);
            std::copy(row.begin(), row.end(), out.p + i * ds);
        }
        return finish();
    }
    if (a == K::UYVY && b == K::RGB32) {
        // UYVY to RGB32 has its own operation with alpha 255.
        EXPECT_EQ(0, PixConvertUYVYToRGB32(s.px.data(), s.step, out.p, ds, {w, h}, 255));
        return finish();
    }
    // Every other 4:2:2 source to RGB pair is repacked to YUY2 at the source step and then goes
    // through the YUY2 operation. The default branch is RGB555.
    auto yuy2 = s.px;
    for (int i = 0; i < h; ++i) {
        std::vector<uint8_t> row(yuy2.begin() + i * s.step, yuy2.begin() + i * s.step + w * 2);
        row = Repack422(row, a, K::YUY2);
        std::copy(row.begin(), row.end(), yuy2.begin() + i * s.step);
    }
    switch (b) {
    case K::RGB32: EXPECT_EQ(0, PixConvertYUY2ToRGB32(yuy2.data(), s.step, out.p, ds, {w, h}, 255)); break;
    case K::RGB24: EXPECT_EQ(0, PixConvertYUY2ToRGB24(yuy2.data(), s.step, out.p, ds, {w, h})); break;
    case K::RGB565:
        EXPECT_EQ(0, PixConvertYUY2ToRGB565(yuy2.data(), s.step, reinterpret_cast<uint16_t*>(out.p), ds, {w, h}));
        break;
    default:
        EXPECT_EQ(0, PixConvertYUY2ToRGB555(yuy2.data(), s.step, reinterpret_cast<uint16_t*>(out.p), ds, {w, h}));
        break;
    }
    return finish();
}

// Planar into planar: luma rows, and the chroma rows both rectangles reach
// as far as both frames hold them.
void PlanarCopy(const Frame& s, const RECT& rs, Frame& d, const RECT& rd, PixSize size)
{
    // The I420-to-I420 reference is a straight byte copy between frames, with no pixel operation.
    const RefLayout SL = LayoutOf(s.props), DL = LayoutOf(d.props);
    const int *so = SL.off, *ss = SL.step, *dof = DL.off, *dss = DL.step;
    for (int i = 0; i < size.height; ++i)
        std::memcpy(d.data() + dof[0] + (rd.top + i) * dss[0] + rd.left,
                    s.data() + so[0] + (rs.top + i) * ss[0] + rs.left, size.width);
    auto reach = [&](const RECT& r, const Frame& f) {
        // Counts chroma rows from r.top / 2 to the last row the rectangle reaches, clamped to the
        // frame's last chroma row. Example: top 1, height 6, 7 rows gives min(3, 2) - 0 + 1 = 3.
        return std::min((r.top + size.height - 1) / 2, Rows(f.props) / 2 - 1) - r.top / 2 + 1;
    };
    // Only rows that both the source and the target hold are copied.
    const int count = std::min(reach(rs, s), reach(rd, d));
    for (int k = 0; k < count; ++k)
        for (int p = 1; p < 3; ++p)
            std::memcpy(d.data() + dof[p] + (rd.top / 2 + k) * dss[p] + rd.left / 2,
                        s.data() + so[p] + (rs.top / 2 + k) * ss[p] + rs.left / 2, size.width / 2);
}

struct Geometry {
    DWORD w, rowPad;
    LONG h;
};

tagPicProps MakeProps(DWORD fcc, int sizeCase, bool negative, bool pad)
{
    // Even; odd (RGB width and heights); wide enough for the vector blocks.
    const bool yuv = !IsRgbFourcc(fcc);
    // Example: sizeCase 1 gives 14 x 7 for YUV and 13 x 7 for RGB. sizeCase 2 gives 70 x 5 for YUV
    // and 69 x 5 for RGB.
    const DWORD w = sizeCase == 0 ? 16 : sizeCase == 1 ? (yuv ? 14 : 13) : (yuv ? 70 : 69);
    const LONG h = sizeCase == 0 ? 6 : sizeCase == 1 ? 7 : 5;
    // When pad is set, the row width w + 4 adds four pixels to each row.
    return Props(fcc, w, negative ? -h : h, pad ? w + 4 : 0);
}

// One conversion; returns a description of the first failure, or "".
void RunCase(DWORD sf, DWORD df, int sizeCase, int orient, bool crop, int mode, std::mt19937& rng)
{
    // Bit 0 of orient flips the source's height sign and bit 1 the target's. Only sizeCase 1
    // sources get padded rows.
    const tagPicProps sp = MakeProps(sf, sizeCase, orient & 1, sizeCase == 1);
    const tagPicProps dp = MakeProps(df, sizeCase, orient & 2, false);
    // The guard side alternates with the parity of orient + mode, so overruns past either end of
    // each frame get caught.
    const bool flipSides = (orient + mode) & 1;
    Frame src(sp, flipSides ? vgtest::GuardSide::Before : vgtest::GuardSide::After);
    Frame dst(dp, flipSides ? vgtest::GuardSide::After : vgtest::GuardSide::Before);
    src.random(rng);
    // 0xEE marks every target byte the conversion must leave alone.
    dst.fill(0xEE);
    const auto srcBefore = src.bytes();
    const RECT srcRect{2, 1, 10, 6}, dstRect{4, 1, 14, 7};
    // Mode 0 keeps the source without scratch. Mode 1 keeps it with a scratch buffer of
    // GetFrameScratchSize bytes. Mode 2 lets the source be overwritten, so the source check below
    // is skipped.
    const bool preserve = mode != 2;
    std::vector<uint8_t> scratch;
    if (mode == 1)
        scratch.assign(static_cast<size_t>(GetFrameScratchSize(&sp, &dp)), 0);
    const HRESULT hr = ConvertFrame(src.data(), dst.data(), &sp, &dp, crop ? &srcRect : nullptr,
                                    crop ? &dstRect : nullptr, preserve, scratch.empty() ? nullptr : scratch.data());
    std::ostringstream what;
    what << std::hex << sf << " -> " << df << std::dec << " size " << sizeCase << " orient " << orient << " crop "
         << crop << " mode " << mode;
    // A refused pair must return E_NOTIMPL and leave both frames byte for byte as they were.
    if (!Converts(sf, df)) {
        ASSERT_EQ(E_NOTIMPL, hr) << what.str();
        ASSERT_EQ(-1, FirstDiff(srcBefore, src.bytes())) << what.str();
        ASSERT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == 0xEE; }))
            << what.str();
        return;
    }
    ASSERT_EQ(S_OK, hr) << what.str();
    if (preserve) {
        ASSERT_EQ(-1, FirstDiff(srcBefore, src.bytes())) << "source changed: " << what.str();
    }

    // The expected target, from the untouched source.
    Frame orig(sp);
    // Rebuilt from the snapshot because in mode 2 src itself may have changed.
    std::memcpy(orig.data(), srcBefore.data(), srcBefore.size());
    Frame want(dp);
    want.fill(0xEE);
    // The transfer worked out by hand: the crop rectangles cut to their
    // common size and to the frames' height; whole frames cut to their common
    // size, the width to even when a YUV frame takes part.
    const LONG H = std::min(Rows(sp), Rows(dp));
    RECT rs, rd;
    if (crop) {
        // The crop rectangles are 8 x 5 and 10 x 6, so the common width is 8. The bottom is capped
        // at H, which is 5 in sizeCase 2, giving 4 rows there.
        rs = {2, 1, 10, std::min<LONG>(6, H)};
        rd = {4, 1, 12, std::min<LONG>(6, H)};
    } else {
        LONG w = static_cast<LONG>(std::min(sp.nWidth, dp.nWidth));
        // Example: a 13-wide RGB24 source into a 14-wide YUY2 target gives min 13, rounded down to
        // 12.
        if (!IsRgbFourcc(sf) || !IsRgbFourcc(df))
            w &= ~1;
        rs = rd = {0, 0, w, H};
    }
    RECT cs, cd;
    // The library's own rectangle computation, asked with preserve false, must match the
    // hand-worked rectangles exactly.
    ASSERT_EQ(S_OK, ComputeFrameRects(&sp, &dp, &cs, &cd, false, crop ? &srcRect : nullptr, crop ? &dstRect : nullptr));
    ASSERT_TRUE(cs.left == rs.left && cs.top == rs.top && cs.right == rs.right && cs.bottom == rs.bottom &&
                cd.left == rd.left && cd.top == rd.top && cd.right == rd.right && cd.bottom == rd.bottom)
        << what.str();
    const PixSize size{rs.right - rs.left, rs.bottom - rs.top};
    if (Kind(sf) == K::I420 && Kind(df) == K::I420)
        PlanarCopy(orig, rs, want, rd, size);
    else {
        // The origin the conversion writes from: the rectangle's top row, or
        // for a bottom-up target the lowest image row of the rectangle.
        const RefLayout L = LayoutOf(dp);
        // Example: 7 rows, rd.top = 1 and height 5 give memory row 1 as the origin.
        const int row = L.bottomUp ? Rows(dp) - (rd.top + size.height) : rd.top;
        const uint8_t* origin = dst.data() + row * L.step[0] + rd.left * (IsPlanar(df) ? 1 : Bpp(df));
        // The origin pointer only sets the alignment of the reference buffers. The result is
        // placed into `want` at rd.
        Place(Reference(Extract(orig, rs, size), sf, df, dp, origin), want, rd);
    }
    // The whole target is compared, so bytes outside rd must still be 0xEE.
    ASSERT_EQ(-1, FirstDiff(want.bytes(), dst.bytes())) << what.str();
}

class ConvertFrameMatrix : public vgtest::VariantTest {};

}  // namespace

TEST_P(ConvertFrameMatrix, EveryPair)
{
    // The fixed seed makes every run draw the same frame contents.
    std::mt19937 rng(1234);
    for (DWORD sf : kAll)
        for (DWORD df : kAll)
            for (int sizeCase = 0; sizeCase < 3; ++sizeCase)
                for (int orient = 0; orient < 4; ++orient)
                    for (bool crop : {false, true})
                        for (int mode = 0; mode < 3; ++mode) {
                            RunCase(sf, df, sizeCase, orient, crop, mode, rng);
                            // A failed ASSERT only leaves RunCase, so the loops stop here to
                            // report the first failing case.
                            if (HasFatalFailure())
                                return;
                        }
}

// The whole matrix runs once for each entry of vgtest::AllVariants().
INSTANTIATE_TEST_SUITE_P(AllVariants, ConvertFrameMatrix, vgtest::AllVariants(), vgtest::VariantName);
