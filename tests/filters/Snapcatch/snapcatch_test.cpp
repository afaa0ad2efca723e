// The grabber end to end: the real libSnapcatch.so registered by regsvr into
// a temporary registry, created by class id and run between the scripted
// source and the recording sink.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "platform/gdi.h"
#include "pix/pix_types.h"
#include "pix_variants.h"
#include "platform/window.h"
#include "snapcatch_fixture.h"

namespace {

// Frame size shared by the tests. Both sides are even, so YUY2 pixel pairs and the two interlaced
// fields divide the frame exactly: 64 x 48 gives 24 rows per field.
constexpr int W = 64, H = 48;

// Deterministic filler bytes: byte i is (i*7 + seed*13 + (i >> 8)) & 0xFF. With seed 0, bytes 0
// and 1 are 0 and 7, and byte 256 is (1792 + 1) & 0xFF = 1. The i >> 8 term shifts each 256-byte
// block so that blocks differ, and different seeds make buffers that tests can tell apart.
std::vector<BYTE> Pattern(size_t n, int seed = 0)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = BYTE((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return v;
}

// A 32-bit overlay of w x h pixels: colours from a pattern, alpha a(x, y) of
// the stored row y.
std::vector<BYTE> Overlay(int w, int h, const std::function<BYTE(int, int)>& alpha, int seed = 3)
{
    // The colours come from the pattern with seed 3 by default, so they differ from a seed-0
    // frame. The loop then overwrites the fourth byte of every 4-byte pixel with the alpha for
    // that stored position.
    std::vector<BYTE> v = Pattern(size_t(4) * w * h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[4 * (y * w + x) + 3] = alpha(x, y);
    return v;
}

// A sample step covering [start, start + duration) in 100 ns units; the default duration is
// 400000, i.e. 40 ms. The media times are fixed at 77 and 78 so tests can check that the media
// start reaches callbacks, events and GetLastFrameTime unchanged.
ScriptStep Frame(std::vector<BYTE> bytes, REFERENCE_TIME start, REFERENCE_TIME duration = 400000)
{
    ScriptStep s;
    s.payload = std::move(bytes);
    s.start = start;
    s.stop = start + duration;
    s.hasMediaTime = true;
    s.mediaStart = 77;
    s.mediaStop = 78;
    return s;
}

// A new-segment event that lasts 10 s from start, with the given playback rate. A segment start of
// 10000000 and rate 2.0, as used below, is what makes the overlay time differ from the sample's
// own start.
ScriptStep Segment(REFERENCE_TIME start, double rate)
{
    ScriptStep s = StreamEvent(ScriptStep::NewSegment, start, start + 100000000);
    s.rate = rate;
    return s;
}

// The blend the grabber is expected to produce: (s*a + d*(255 - a) + 255) >> 8. With s 200 and d
// 40: a = 255 gives 51255 >> 8 = 200, a = 0 gives 10455 >> 8 = 40, and a = 128 gives 30935 >> 8 =
// 120. At full alpha the result is always exactly s, because 255*(s + 1) / 256 rounds down to s.
BYTE Mix(int s, int d, int a)
{
    return BYTE((s * a + d * (255 - a) + 255) >> 8);
}

// Checks what registration and creation expose. The first enumerated connection point carries the
// events interface, and no IDispatch point exists. IMarshal answers. The ProgID's CurVer key was
// written to the registry.
TEST_F(SnapcatchGraph, RegistersAndOffersItsInterfaces)
{
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, filter.As(&container));
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    // Next hands out a raw reference, so it is released by hand once the interface id has been
    // read.
    IConnectionPoint* p = nullptr;
    ASSERT_EQ(S_OK, points->Next(1, &p, nullptr));
    IID iid{};
    EXPECT_EQ(S_OK, p->GetConnectionInterface(&iid));
    EXPECT_EQ(iid, IID_ISnapcatchEvents);
    p->Release();
    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &none));
    ComPtr<IUnknown> marshal;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    HKEY key = nullptr;
    // The key is only opened to prove that it exists, then closed at once.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Snapcatch.CoSnapcatch\\CurVer", 0, KEY_READ, &key));
    RegCloseKey(key);
}

TEST_F(SnapcatchGraph, Rgb32OverlayFollowsTheBlendFormulaAndCallbacksSeeTheSample)
{
    // RGB32 at 64 x 48 with buffers of exactly one frame, 12288 bytes.
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameRGB32, W, H), W * H * 4));
    // A bottom-up overlay whose alpha ramps over its 256 pixels.
    std::vector<BYTE> overlay = Overlay(16, 16, [](int x, int y) { return BYTE(y * 16 + x); });
    auto cbRef = New<TestCallback>();
    TestCallback& cb = *cbRef;
    // Every overlay request gets the same answer. It places the 16 x 16 picture at picture
    // position (8, 8), with a row stride of 64 bytes (16 pixels of 4 bytes). The positive height
    // marks it as bottom-up.
    cb.answer = [&](int) { return OverlayAnswer{S_OK, {8, 8}, {16, 16}, 64, overlay.data(), 0}; };
    // Registered through the sample interface, yet the overlay records checked below also fill in.
    // So this single registration serves both kinds of request.
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberSampleCallback*>(&cb)));
    const std::vector<BYTE> frame = Pattern(W * H * 4);
    // The segment starts at 1 s with rate 2, and the frame starts at 0.5 s. The expected times
    // further down are derived from these two values.
    source->SetScript({Segment(10000000, 2.0), Frame(frame, 5000000)});
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    const std::vector<BYTE>& got = samples[0].payload;
    ASSERT_EQ(got.size(), frame.size());
    // Picture pixel (X, Y) lies on stored row H - 1 - Y of the frame; overlay
    // pixel (x, y) on stored row 15 - y of the overlay.
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            for (int b = 0; b < 4; ++b) {
                // RGB32 frames are stored bottom-up, so picture row Y sits on stored row H - 1 -
                // Y. For X = 8, Y = 8 that is stored row 39, giving byte offset 4*(39*64 + 8) + b.
                const size_t at = size_t(4) * ((H - 1 - Y) * W + X) + b;
                BYTE expect = frame[at];
                if (X >= 8 && X < 24 && Y >= 8 && Y < 24) {
                    // The overlay is also bottom-up: picture row Y maps to overlay stored row 15 -
                    // (Y - 8). For X = 8, Y = 8 that is overlay row 15, offset 960, whose alpha is
                    // 15*16 + 0 = 240.
                    const size_t o = size_t(4) * ((15 - (Y - 8)) * 16 + (X - 8));
                    // All four bytes are mixed with the overlay's alpha, including byte 3 itself.
                    // So the frame's own fourth byte is blended, not copied.
                    expect = Mix(overlay[o + b], frame[at], overlay[o + 3]);
                }
                ASSERT_EQ(got[at], expect) << X << "," << Y << " byte " << b;
            }
    std::lock_guard<std::mutex> g(cb.lock);
    ASSERT_EQ(cb.samples.size(), 1u);
    // Sample callback times are the frame times shifted by the segment start: 5000000 + 10000000 =
    // 15000000, and the stop is 400000 later.
    EXPECT_EQ(cb.samples[0].start, 15000000);
    EXPECT_EQ(cb.samples[0].stop, 15400000);
    EXPECT_EQ(cb.samples[0].mediaStart, 77);
    ASSERT_EQ(cb.overlays.size(), 1u);
    // 5000000 * 2 + 10000000 = 20000000. The overlay time scales the stream time by the rate,
    // while the sample times above do not.
    EXPECT_EQ(cb.overlays[0].time, 20000000) << "start x rate + segment start";
    EXPECT_EQ(cb.outcomes, std::vector<HRESULT>{S_OK});
    // Each overlay handed out comes back through the release call, with the same pointer and its
    // blend outcome.
    EXPECT_EQ(cb.released, std::vector<BYTE*>{overlay.data()});
    int64_t last = 0;
    int media = 0;
    // The last frame time reported is the overlay-style time, not the sample start. The media
    // start is taken from the sample.
    EXPECT_EQ(S_OK, grabber->GetLastFrameTime(&last, &media));
    EXPECT_EQ(last, 20000000);
    EXPECT_EQ(media, 77);
}

// Two opaque overlays, one per field: the frame's rows of each field take
// their own overlay's colour.
struct FieldCase {
    // Frame format under test; kFrameYUY2 means 2 bytes per pixel, anything else here 4.
    DWORD fourcc;
    // Chooses the sign of the overlay's height, so both overlay orientations must give the same
    // field assignment.
    bool bottomUpOverlay;
    int firstPassRow;  // stored row (within each pair) of the frame the first pass blends
};

class SnapcatchFields : public SnapcatchGraph, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SnapcatchFields, EachPassBlendsOnlyItsFieldsRows)
{
    const FieldCase c = GetParam();
    // Bytes per pixel of the frame format: 2 for YUY2, 4 for RGB32. These set buffer sizes and the
    // width of each compared pixel pair.
    const int bpp = c.fourcc == kFrameYUY2 ? 2 : 4;
    // Interlaced, field 1 first, described through a VideoInfo2 format. These flags are what make
    // the grabber ask for one overlay per field.
    ASSERT_NO_FATAL_FAILURE(
        Connect(MakeRawVideoType(c.fourcc, W, H,
                                 {.format = FORMAT_VideoInfo2,
                                  .interlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First}),
                W * H * bpp));
    // Two solid, fully opaque colours. By the alpha-255 property of Mix, each blended pixel
    // becomes exactly its overlay's colour after conversion, so a comparison can tell which pass
    // wrote a row.
    std::vector<BYTE> first(16 * 16 * 4), second(16 * 16 * 4);
    for (size_t i = 0; i < first.size(); i += 4) {
        first[i] = 200, first[i + 1] = 40, first[i + 2] = 90, first[i + 3] = 255;
        second[i] = 20, second[i + 1] = 220, second[i + 2] = 120, second[i + 3] = 255;
    }
    const LONG cy = c.bottomUpOverlay ? 16 : -16;
    auto cbRef = New<TestCallback>();
    TestCallback& cb = *cbRef;
    // The call number's parity chooses the picture: call 0 gets first, call 1 gets second.
    cb.answer = [&](int call) {
        return OverlayAnswer{S_OK, {8, 8}, {16, cy}, 64, call % 2 ? second.data() : first.data(), 0};
    };
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberOverlayCallback*>(&cb)));
    // A uniform grey frame makes every pixel outside the overlay easy to check for being
    // untouched.
    const std::vector<BYTE> frame(size_t(W) * H * bpp, 0x80);
    source->SetScript({Frame(frame, 1000000)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    {
        std::lock_guard<std::mutex> g(cb.lock);
        ASSERT_EQ(cb.overlays.size(), 2u);
        // The first field's request carries the sample start; the second comes half a duration
        // later, 1000000 + 400000/2.
        EXPECT_EQ(cb.overlays[0].time, 1000000);
        EXPECT_EQ(cb.overlays[1].time, 1000000 + 200000) << "T + D / 2";
        EXPECT_EQ(cb.outcomes, (std::vector<HRESULT>{S_OK, S_OK}));
    }
    // The colour of each overlay in the frame's format.
    auto pixelOf = [&](const std::vector<BYTE>& ov) {
        std::vector<BYTE> argb(ov.begin(), ov.begin() + 8), out(8);
        tagPicProps from{kFrameARGB32, 2, -1, 2}, to{c.fourcc, 2, -1, 2};
        EXPECT_EQ(S_OK, ConvertFrame(argb.data(), out.data(), &from, &to, nullptr, nullptr, true, nullptr));
        return std::vector<BYTE>(out.begin(), out.begin() + 2 * bpp);
    };
    const std::vector<BYTE> colour[2] = {pixelOf(first), pixelOf(second)};
    const std::vector<BYTE>& got = samples[0].payload;
    // In this test YUY2 frames are laid out top-down and RGB32 bottom-up. The loop maps each
    // stored row back to its picture row before checking coverage.
    const bool frameBottomUp = c.fourcc != kFrameYUY2;
    for (int stored = 0; stored < H; ++stored) {
        const int picture = frameBottomUp ? H - 1 - stored : stored;
        const BYTE* row = got.data() + size_t(stored) * W * bpp;
        const bool inside = picture >= 8 && picture < 24;
        // Pixels are walked two at a time so each YUY2 pair is compared as one unit. RGB32 is
        // compared the same way for uniformity.
        for (int x = 0; x < W; x += 2) {
            const bool covered = inside && x >= 8 && x < 24;
            std::vector<BYTE> px(row + x * bpp, row + (x + 2) * bpp);
            if (!covered) {
                ASSERT_EQ(px, std::vector<BYTE>(2 * bpp, 0x80)) << stored << "," << x;
                continue;
            }
            // Stored-row parity selects the pass. For RGB32, firstPassRow is 1: stored row 47 is
            // odd, maps to picture row 0, and gets the first overlay. For YUY2, stored row 0 is
            // picture row 0 and also gets the first overlay. In both formats, even picture rows
            // take the first pass.
            const int pass = (stored % 2 == c.firstPassRow) ? 0 : 1;
            ASSERT_EQ(px, colour[pass]) << "stored row " << stored << " x " << x;
        }
    }
}

// Each format is run with both overlay orientations; only the frame's row order changes which
// stored parity the first pass takes.
INSTANTIATE_TEST_SUITE_P(Parity, SnapcatchFields,
                         ::testing::Values(FieldCase{kFrameYUY2, true, 0}, FieldCase{kFrameYUY2, false, 0},
                                           FieldCase{kFrameRGB32, true, 1}, FieldCase{kFrameRGB32, false, 1}));

// The grabber never runs the processor setup: its overlay conversion is the
// generic variant's, whose colour conversion differs in bytes from others'.
TEST_F(SnapcatchGraph, OverlaysAreConvertedByTheGenericVariant)
{
    // A 32 x 2 overlay. Its width is a multiple of the YUY2 pair size and large enough for variant
    // differences to appear.
    constexpr int ow = 32, oh = 2;
    // Converts ARGB to YUY2 with the given pixel variant forced for the scope; variant 0 serves as
    // the generic reference.
    auto convert = [&](const std::vector<BYTE>& argb, int variant) {
        vgtest::ScopedVariant use(variant);
        std::vector<BYTE> in = argb, out(ow * oh * 2);
        tagPicProps from{kFrameARGB32, ow, -oh, ow}, to{kFrameYUY2, ow, -oh, ow};
        EXPECT_EQ(S_OK, ConvertFrame(in.data(), out.data(), &from, &to, nullptr, nullptr, true, nullptr));
        return out;
    };
    // An opaque picture whose conversion some other variant writes differently.
    std::vector<BYTE> ov;
    int other = -1;
    // Tries up to 64 seeds, stopping at the first picture for which some variant's bytes differ
    // from variant 0's. If none differs, other stays -1.
    for (int seed = 0; seed < 64 && other < 0; ++seed) {
        ov = Overlay(
            ow, oh, [](int, int) { return BYTE(255); }, seed);
        const auto generic = convert(ov, 0);
        for (int v = 1; v < PixVariantCount && other < 0; ++v)
            if (convert(ov, v) != generic)
                other = v;
    }
    // Without such a picture, the closing inequality could not separate the generic conversion
    // from any other.
    ASSERT_GE(other, 0) << "no picture tells the variants apart";
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    auto cbRef = New<TestCallback>();
    TestCallback& cb = *cbRef;
    // The overlay is placed at the origin with a negative height, so it is not bottom-up, matching
    // the top-down YUY2 frame row for row. The stride is 4 bytes per ARGB pixel.
    cb.answer = [&](int) { return OverlayAnswer{S_OK, {0, 0}, {ow, -oh}, 4 * ow, ov.data(), 0}; };
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberOverlayCallback*>(&cb)));
    source->SetScript({Frame(std::vector<BYTE>(W * H * 2, 0x80), 0)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    std::vector<BYTE> got;
    // Collects the covered area: the first ow pixels (ow*2 bytes) of the first oh stored rows.
    for (int y = 0; y < oh; ++y)
        got.insert(got.end(), samples[0].payload.begin() + y * W * 2, samples[0].payload.begin() + y * W * 2 + ow * 2);
    // Because the overlay is opaque, the covered bytes must equal its conversion exactly. Equality
    // with variant 0 and inequality with the found variant pin down which conversion the grabber
    // used.
    EXPECT_EQ(got, convert(ov, 0));
    EXPECT_NE(got, convert(ov, other)) << "variant " << other;
}

TEST_F(SnapcatchGraph, UnusableOverlayAnswersAreOutcomesAndNeverWrites)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameRGB32, W, H), W * H * 4));
    std::vector<BYTE> ov = Overlay(20, 20, [](int, int) { return BYTE(255); });
    // One answer per request, chosen in order by the call number. The loops below check two
    // groups. Entries 0 to 6 (refusal, missing bits, bad sizes or strides) must come back as
    // E_INVALIDARG. Entries 8 to 11 lie wholly outside the frame and must come back as S_FALSE.
    // The 0x7FFFFFF0 positions would overflow a 32-bit int if the size were simply added. {W, 0}
    // starts exactly at the right edge and so covers nothing.
    const std::vector<OverlayAnswer> answers = {
        {S_FALSE, {0, 0}, {20, 20}, 80, ov.data(), -1},        // refused by the callback
        {S_OK, {0, 0}, {20, 20}, 80, nullptr, -1},             // no bits
        {S_OK, {0, 0}, {0, 20}, 80, ov.data(), -1},            // no width
        {S_OK, {0, 0}, {-3, 20}, 80, ov.data(), -1},           // negative width
        {S_OK, {0, 0}, {20, 0}, 80, ov.data(), -1},            // no height
        {S_OK, {0, 0}, {20, 20}, 40, ov.data(), -1},           // stride below the width
        {S_OK, {0, 0}, {20, 20}, -80, ov.data(), -1},          // negative stride
        {S_OK, {0, 0}, {20, 0x40000000}, 80, ov.data(), -1},   // beyond 32-bit byte counts
        {S_OK, {0x7FFFFFF0, 5}, {20, 20}, 80, ov.data(), -1},  // far right
        {S_OK, {-0x7FFFFFF0, 5}, {20, 20}, 80, ov.data(), -1},
        {S_OK, {5, -0x7FFFFFF0}, {20, -20}, 80, ov.data(), -1},
        {S_OK, {W, 0}, {20, 20}, 80, ov.data(), 0},  // just outside
    };
    auto cbRef = New<TestCallback>();
    TestCallback& cb = *cbRef;
    // The modulo keeps any extra requests within the table, though the count check below expects
    // exactly one request per entry.
    cb.answer = [&](int call) { return answers[size_t(call) % answers.size()]; };
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberOverlayCallback*>(&cb)));
    const std::vector<BYTE> frame = Pattern(W * H * 4);
    source->SetScript({Frame(frame, 0)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    // Whatever the answers, not a single byte of the frame may change.
    EXPECT_EQ(samples[0].payload, frame);
    std::lock_guard<std::mutex> g(cb.lock);
    // One outcome per answer shows that a rejected overlay does not stop the pass; the grabber
    // keeps asking with the next index.
    ASSERT_EQ(cb.outcomes.size(), answers.size());
    for (size_t i = 0; i + 5 < answers.size(); ++i)
        EXPECT_EQ(cb.outcomes[i], E_INVALIDARG) << i;
    for (size_t i = answers.size() - 4; i < answers.size(); ++i)
        EXPECT_EQ(cb.outcomes[i], S_FALSE) << i;
    for (size_t i = 0; i < cb.overlays.size(); ++i)
        EXPECT_EQ(cb.overlays[i].index, int(i)) << "indices count up within the pass";
}

TEST_F(SnapcatchGraph, ClippedOverlayBlendsOnlyItsInsidePart)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    std::vector<BYTE> ov = Overlay(20, 20, [](int, int) { return BYTE(255); });
    auto cbRef = New<TestCallback>();
    TestCallback& cb = *cbRef;
    // A 20 x 20 top-down overlay at (-10, -10): only its bottom-right quarter falls inside the
    // frame, on picture pixels 0 to 9 of rows 0 to 9.
    cb.answer = [&](int) { return OverlayAnswer{S_OK, {-10, -10}, {20, -20}, 80, ov.data(), 0}; };
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberOverlayCallback*>(&cb)));
    const std::vector<BYTE> frame(W * H * 2, 0x10);
    source->SetScript({Frame(frame, 0)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Only the outside area is checked for exact values. Inside, it is enough to show
            // below that a write happened.
            const bool inside = x < 10 && y < 10;
            const BYTE* p = samples[0].payload.data() + (y * W + x) * 2;
            if (!inside) {
                ASSERT_TRUE(p[0] == 0x10 && p[1] == 0x10) << x << "," << y;
            }
        }
    // The very first byte lies in the clipped-in corner, so it must have been blended away from
    // 0x10.
    EXPECT_NE(samples[0].payload[0], 0x10);
    std::lock_guard<std::mutex> g(cb.lock);
    EXPECT_EQ(cb.outcomes, std::vector<HRESULT>{S_OK});
}

TEST_F(SnapcatchGraph, CaptureGivesTheFrameOrAFieldAsABitmap)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    LONG handle = 0;
    // A null handle pointer is rejected before any check of the state.
    EXPECT_EQ(E_POINTER, grabber->CaptureVideoFrame(nullptr, 0));
    EXPECT_EQ(VFW_E_WRONG_STATE, grabber->CaptureVideoFrame(&handle, 0)) << "stopped";
    // Even stored rows dark, odd rows bright.
    std::vector<BYTE> frame(W * H * 2);
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W * 2; ++i)
            frame[y * W * 2 + i] = i % 2 ? 128 : (y % 2 ? 200 : 40);
    source->SetScript({Frame(frame, 0)});
    // Paused with no sample delivered yet, there is nothing to capture, so the call reports the
    // wrong state.
    ASSERT_EQ(S_OK, control->Pause());
    EXPECT_EQ(VFW_E_WRONG_STATE, grabber->CaptureVideoFrame(&handle, 0)) << "nothing held yet";
    source->PushAll();
    struct Want {
        int fields;
        LONG height;
        int brightness;  // 0 mixed, 1 dark, 2 bright
    };
    // Each entry gives the fields argument, the bitmap height expected for it, and which rows it
    // should show. Values 0 to 2 and 7 give full-height bitmaps; 3 and 4 give half height (24).
    const Want wants[] = {{0, 48, 0}, {1, 48, 1}, {2, 48, 2}, {3, 24, 1}, {4, 24, 2}, {7, 48, 2}};
    for (const Want& w : wants) {
        ASSERT_EQ(S_OK, grabber->CaptureVideoFrame(&handle, w.fields)) << w.fields;
        HBITMAP bm = LongToHandle<HBITMAP>(handle);
        BITMAPINFO info{};
        // 40 is the size of BITMAPINFOHEADER. With no bits buffer, the call is expected to fill
        // the header and return the bitmap's height.
        info.bmiHeader.biSize = 40;
        ASSERT_EQ(GetDIBits(nullptr, bm, 0, 0, nullptr, &info, DIB_RGB_COLORS), w.height) << w.fields;
        EXPECT_EQ(info.bmiHeader.biWidth, W);
        // Rows are asked for as 24-bit. 64 pixels * 3 = 192 bytes, already a multiple of 4, so
        // rows carry no padding and the row*W*3 indexing is exact.
        info.bmiHeader.biBitCount = 24;
        std::vector<BYTE> rgb(size_t(W) * 3 * w.height);
        ASSERT_EQ(GetDIBits(nullptr, bm, 0, w.height, rgb.data(), &info, DIB_RGB_COLORS), w.height);
        // Luma is sampled at pixel 10 on two neighbouring rows. A mixed frame must show them
        // different; a single field shows the same brightness on both.
        const int middle = rgb[(w.height / 2) * W * 3 + 3 * 10];
        const int next = rgb[(w.height / 2 + 1) * W * 3 + 3 * 10];
        if (w.brightness == 0)
            EXPECT_NE(middle, next) << "the whole frame alternates";
        else
            EXPECT_EQ(middle > 128, w.brightness == 2) << w.fields;
        // The returned handle is a bitmap the caller owns, so each one is deleted here.
        EXPECT_TRUE(DeleteObject(bm));
    }
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(VFW_E_WRONG_STATE, grabber->CaptureVideoFrame(&handle, 0));
}

TEST_F(SnapcatchGraph, CaptureOfAudioReportsTheFailedConversion)
{
    // An audio connection with 4096-byte buffers; the delivered step is Timed rather than a
    // picture.
    ASSERT_NO_FATAL_FAILURE(Connect(MakeAudioType(), 4096));
    source->SetScript({Timed(1, 0)});
    ASSERT_EQ(S_OK, control->Pause());
    source->PushAll();
    LONG handle = 123;
    // Capture of a non-video sample fails, and the handle is reset to 0 rather than left at 123.
    EXPECT_TRUE(FAILED(grabber->CaptureVideoFrame(&handle, 0)));
    EXPECT_EQ(handle, 0);
    int channels = 0, rate = 0;
    EXPECT_EQ(S_OK, grabber->GetAudioProps(&channels, &rate, nullptr));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    tagPicProps props;
    // A video query on an audio connection reports the wrong media type instead of filling the
    // props.
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, grabber->GetVideoProps(&props));
}

TEST_F(SnapcatchGraph, CaptureOfCompressedVideoReportsTheFailedConversion)
{
    // The RGB32 type is rewritten into a compressed one: the subtype's first three fields and the
    // header's compression are set to the MJPG code.
    CTestMediaType mjpg = MakeRawVideoType(kFrameRGB32, W, H);
    const DWORD fcc = MAKEFOURCC('M', 'J', 'P', 'G');
    mjpg.get()->subtype.Data1 = fcc;
    mjpg.get()->subtype.Data2 = 0x0000, mjpg.get()->subtype.Data3 = 0x0010;
    GetVideoInfoHeader(mjpg.get())->bmiHeader.biCompression = fcc;
    ASSERT_NO_FATAL_FAILURE(Connect(mjpg, W * H * 4));
    source->SetScript({Frame(Pattern(1000), 0)});
    ASSERT_EQ(S_OK, control->Pause());
    source->PushAll();
    // The compressed sample still passes through; only capture is expected to fail.
    ASSERT_EQ(Samples().size(), 1u);
    LONG handle = 123;
    // Several field selections are tried, and each must fail and zero the handle again.
    for (int fields : {0, 1, 3}) {
        EXPECT_TRUE(FAILED(grabber->CaptureVideoFrame(&handle, fields))) << fields;
        EXPECT_EQ(handle, 0);
    }
}

TEST_F(SnapcatchGraph, ShortSamplesAreNeitherBlendedNorCapturedPastTheirEnd)
{
    // Buffers of half a frame.
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameRGB32, W, H), W * H * 2));
    // The opaque 16 x 16 overlay sits at picture (0, 0). In a bottom-up RGB32 frame that means
    // stored rows 32 to 47, but a half-size buffer holds only rows 0 to 23. The blend would
    // therefore land past the sample's end.
    std::vector<BYTE> ov = Overlay(16, 16, [](int, int) { return BYTE(255); });
    auto cbRef = New<TestCallback>();
    TestCallback& cb = *cbRef;
    cb.answer = [&](int) { return OverlayAnswer{S_OK, {0, 0}, {16, 16}, 64, ov.data(), 0}; };
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberOverlayCallback*>(&cb)));
    const std::vector<BYTE> half = Pattern(W * H * 2);
    source->SetScript({Frame(half, 0)});
    ASSERT_EQ(S_OK, control->Pause());
    source->PushAll();
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].payload, half);
    std::lock_guard<std::mutex> g(cb.lock);
    ASSERT_EQ(cb.outcomes.size(), 1u);
    // The overlay request is still made, but its outcome reports the overflow, and the payload
    // above is unchanged.
    EXPECT_EQ(cb.outcomes[0], VFW_E_BUFFER_OVERFLOW);
    LONG handle = 0;
    // Capture also checks the held sample's length against the picture before reading it.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, grabber->CaptureVideoFrame(&handle, 0));
}

// Sets the grabber up in copy mode: the output takes the downstream
// allocator (upstream's is read-only, with buffers of outputBytes), then
// upstream names yet another allocator.
void EnterCopyMode(FilterGraphRig& rig, DWORD fourcc = kFrameRGB32, LONG sourceBytes = W * H * 4)
{
    // The input connects first, with upstream buffers of sourceBytes.
    rig.source->SetMediaTypes({MakeRawVideoType(fourcc, W, H)});
    rig.source->SetBufferSize(sourceBytes, 4);
    ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.source->Output(), rig.in, nullptr));
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, rig.in.As(&mem));
    ComPtr<IMemAllocator> readOnly, another;
    // Three buffers of one RGB32 frame, no alignment beyond 1; both allocators use these
    // properties.
    ALLOCATOR_PROPERTIES want{3, W * H * 4, 1, 0}, got{};
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&readOnly));
    ASSERT_EQ(S_OK, readOnly->SetProperties(&want, &got));
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&another));
    ASSERT_EQ(S_OK, another->SetProperties(&want, &got));
    // The first notification is read-only, so the grabber cannot blend in place in upstream's
    // buffers. The output pin, connected next, takes downstream's allocator.
    ASSERT_EQ(S_OK, mem->NotifyAllocator(readOnly, TRUE));
    ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.out, rig.sink->Input(), nullptr));
    // The second notification comes only after the output is connected, so it names a different,
    // writable allocator. The test thus covers a change of upstream allocator after copy mode has
    // been chosen.
    ASSERT_EQ(S_OK, mem->NotifyAllocator(another, FALSE));
}

TEST_F(SnapcatchGraph, CopyModeBlendsIntoTheCopyNotTheUpstreamBuffer)
{
    ASSERT_NO_FATAL_FAILURE(EnterCopyMode(*this));
    std::vector<BYTE> ov = Overlay(16, 16, [](int, int) { return BYTE(255); });
    // Implements both callback interfaces on one object, starting with a reference count of 1.
    struct Keeper final : public VgRefCounted<IGrabberSampleCallback, IGrabberOverlayCallback> {
        Keeper() : VgRefCounted(1) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            *ppv = riid == IID_IGrabberOverlayCallback  ? static_cast<IGrabberOverlayCallback*>(this)
                   : riid == IID_IGrabberSampleCallback ? static_cast<void*>(static_cast<IGrabberSampleCallback*>(this))
                                                        : nullptr;
            if (!*ppv)
                return E_NOINTERFACE;
            AddRef();
            return S_OK;
        }
        HRESULT OnSample(REFERENCE_TIME, REFERENCE_TIME, LONGLONG, LONGLONG, DWORD, IMediaSample* s) override
        {
            // The sample is held past the call, so that after delivery the test can read the
            // upstream buffer the grabber received.
            kept = s;
            return S_OK;
        }
        HRESULT GetOverlay(REFERENCE_TIME, LONGLONG, POINT* pos, SIZE* size, int* stride, BYTE** bits, int*) override
        {
            *pos = {0, 0}, *size = {16, 16}, *stride = 64, *bits = ov;
            return S_OK;
        }
        HRESULT ReleaseOverlay(BYTE*, HRESULT hr) override
        {
            outcome = hr;
            return S_OK;
        }
        BYTE* ov = nullptr;
        ComPtr<IMediaSample> kept;
        HRESULT outcome = E_FAIL;
    };
    auto keeperRef = New<Keeper>();
    Keeper& keeper = *keeperRef;
    keeper.ov = ov.data();
    ASSERT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberSampleCallback*>(&keeper)));
    const std::vector<BYTE> frame = Pattern(W * H * 4);
    source->SetScript({Frame(frame, 0)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(keeper.outcome, S_OK);
    // The sink's payload differs from the source frame, so the blend went into the copy that went
    // downstream.
    EXPECT_NE(samples[0].payload, frame) << "the copy carries the overlay";
    ASSERT_TRUE(keeper.kept);
    BYTE* upstream = nullptr;
    keeper.kept->GetPointer(&upstream);
    // The kept sample is upstream's, and its bytes still equal the source frame.
    EXPECT_EQ(0, std::memcmp(upstream, frame.data(), frame.size())) << "the upstream buffer is untouched";
    // The held upstream sample is dropped before the callback is detached.
    keeper.kept = nullptr;
    // Detaches keeper, so the grabber keeps no pointer to an object that dies with this scope.
    grabber->ResetCallback();
}

TEST_F(SnapcatchGraph, ACopyThatFailsIsNotDelivered)
{
    // YUY2 samples of half a picture: the line-by-line copy refuses them.
    ASSERT_NO_FATAL_FAILURE(EnterCopyMode(*this, kFrameYUY2, W * H));
    // Each sample holds W*H bytes, half of the W*H*2 a YUY2 picture needs.
    source->SetScript({Frame(Pattern(W * H), 0)});
    ASSERT_EQ(S_OK, control->Run());
    const std::vector<HRESULT> results = source->PushAll();
    ASSERT_EQ(results.size(), 1u);
    // The push itself reports failure, and the sink receives nothing: a failed copy is not passed
    // on.
    EXPECT_TRUE(FAILED(results[0])) << std::hex << results[0];
    EXPECT_TRUE(Samples().empty());
}

// Copy mode, and upstream buffers grown to hold a larger picture than the
// output's: an in-band type of that picture gives the output pin the type
// and buffers that hold it, so the copies go out whole.
TEST_F(SnapcatchGraph, CopyModeCopiesAnInBandLargerPictureWhole)
{
    // 2W x 2H YUY2 at 2 bytes per pixel, i.e. 128 * 96 * 2 = 24576 bytes, four times the
    // connection's buffer.
    constexpr LONG bytes = 2 * W * 2 * H * 2;
    ComPtr<IMemAllocator> output;
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&output));
    // Downstream offers its own allocator. Upstream is read-only and insists on its own allocator,
    // which forces copy mode.
    sink->SetOfferedAllocator(output);
    source->SetReadOnly(true);
    source->SetOwnAllocatorOnly(true);
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    ASSERT_TRUE(IsSameComObject(output, sink->NotifiedAllocator()));
    // Upstream buffers are grown before running, so each sample can carry the larger picture.
    IMemAllocator* upstream = source->OutputPin()->GetAllocator();
    ALLOCATOR_PROPERTIES grown{}, actual{};
    ASSERT_EQ(S_OK, upstream->GetProperties(&grown));
    grown.cbBuffer = bytes;
    ASSERT_EQ(S_OK, upstream->SetProperties(&grown, &actual));
    // The first sample announces the larger type in-band; the second uses it without announcing
    // again.
    ScriptStep larger = Frame(Pattern(bytes, 1), 0);
    larger.typeChange = MakeRawVideoType(kFrameYUY2, 2 * W, 2 * H);
    source->SetScript({larger, Frame(Pattern(bytes, 2), 400000)});
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const auto samples = Samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_TRUE(samples[0].typeChange.IsSet());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(samples[i].payload == Pattern(bytes, i + 1)) << i;
    tagPicProps props{};
    ASSERT_EQ(S_OK, grabber->GetVideoProps(&props));
    EXPECT_EQ(DWORD(2 * W), props.nWidth);
    EXPECT_EQ(2 * H, props.nHeight);
    ALLOCATOR_PROPERTIES buffers{};
    ASSERT_EQ(S_OK, output->GetProperties(&buffers));
    // The output allocator was grown to at least the larger picture, otherwise the copies could
    // not have fit.
    EXPECT_LE(bytes, buffers.cbBuffer);
    ASSERT_EQ(S_OK, control->Stop());
}

// The frame duration and width of a pin's connection type.
struct PinType {
    REFERENCE_TIME avg = 0;
    LONG width = 0;
};
// Reads a pin's current connection type. If the pin reports no type, both fields stay 0.
PinType TypeOf(IPin* pin)
{
    CTestMediaType t;
    PinType f;
    if (pin->ConnectionMediaType(t.get()) != S_OK)
        return f;
    f.avg = GetAvgTimePerFrame(t.get());
    DWORD fourcc = 0;
    LONG height = 0;
    GetBitmapInfo(t.get(), &fourcc, &f.width, &height, nullptr);
    return f;
}

// Paused, samples passing in place: a new input type goes to the output
// and on downstream; a type downstream refuses leaves every pin's type as
// it was, and samples go on passing in place.
TEST_F(SnapcatchGraph, RetypeWhilePausedInPlaceGoesDownstream)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    ASSERT_TRUE(IsSameComObject(sink->NotifiedAllocator(), source->OutputPin()->GetAllocator()));
    ASSERT_EQ(S_OK, control->Pause());
    const CTestMediaType slower = MakeRawVideoType(kFrameYUY2, W, H, {.avg = 333667});
    // A new type on the already connected input while paused; all three pins then carry its frame
    // duration.
    EXPECT_EQ(S_OK, in->ReceiveConnection(source->Output(), slower.get()));
    for (IPin* p : {in.Get(), out.Get(), sink->Input()})
        EXPECT_EQ(333667, TypeOf(p).avg);

    // The sink now refuses retypes, and the grabber passes the same error back upstream.
    sink->SetRetypeResult(VFW_E_TYPE_NOT_ACCEPTED);
    const CTestMediaType narrow = MakeRawVideoType(kFrameYUY2, W / 2, H);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, in->ReceiveConnection(source->Output(), narrow.get()));
    for (IPin* p : {in.Get(), out.Get(), sink->Input()}) {
        // The narrower width was refused everywhere, and the duration accepted earlier still
        // stands on every pin.
        EXPECT_EQ(W, TypeOf(p).width);
        EXPECT_EQ(333667, TypeOf(p).avg);
    }
    tagPicProps props{};
    ASSERT_EQ(S_OK, grabber->GetVideoProps(&props));
    EXPECT_EQ(DWORD(W), props.nWidth);

    // The sink keeps delivered samples. The free-buffer count below can then show whose buffer
    // arrived.
    sink->SetKeepSamples(true);
    const std::vector<BYTE> frame = Pattern(W * H * 2);
    source->SetScript({Frame(frame, 0)});
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const auto samples = Samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_EQ(frame, samples[0].payload);
    EXPECT_EQ(333667, GetAvgTimePerFrame(samples[0].pinType.get()));
    // The sink holds the upstream's own sample.
    ALLOCATOR_PROPERTIES upstreamProps{};
    IMemAllocator* upstream = source->OutputPin()->GetAllocator();
    ASSERT_EQ(S_OK, upstream->GetProperties(&upstreamProps));
    // One upstream buffer is still held by the sink, so the sample it received is upstream's own
    // and was not copied.
    EXPECT_EQ(upstreamProps.cBuffers - 1, CountFreeBuffers(upstream));
    ASSERT_EQ(S_OK, control->Stop());
    // The kept sample is only released after Stop, once nothing else is running.
    sink->ReleaseKept();
}

// Running in copy mode: a new input type of the same geometry only changes
// the output's type; another geometry also gives the output allocator the
// downstream requirements of the new picture, so its copies fit. A type
// downstream refuses is refused.
TEST_F(SnapcatchGraph, RetypeWhileRunningInCopyModeRenegotiatesANewGeometry)
{
    // The upstream keeps its own read-only allocator; the output copies into
    // the one the sink offers.
    ComPtr<IMemAllocator> output;
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&output));
    sink->SetOfferedAllocator(output);
    source->SetReadOnly(true);
    source->SetOwnAllocatorOnly(true);
    // Connection buffers are sized for the double-width picture used later.
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameRGB32, W, H), 2 * W * H * 4));
    IMemAllocator* upstream = source->OutputPin()->GetAllocator();
    ASSERT_FALSE(IsSameComObject(output, upstream));
    EXPECT_TRUE(IsSameComObject(output, sink->NotifiedAllocator())) << "the sink holds what its samples come from";
    ASSERT_EQ(S_OK, control->Run());
    ALLOCATOR_PROPERTIES before{}, after{};
    ASSERT_EQ(S_OK, output->GetProperties(&before));
    // Downstream asks for more buffers but states no size.
    sink->SetRequirements(ALLOCATOR_PROPERTIES{5, 0, 1, 0});

    const CTestMediaType slower = MakeRawVideoType(kFrameRGB32, W, H, {.avg = 333667});
    EXPECT_EQ(S_OK, in->ReceiveConnection(source->Output(), slower.get()));
    ASSERT_EQ(S_OK, output->GetProperties(&after));
    // Same geometry: the output allocator keeps its count and size even though downstream now asks
    // for more buffers.
    EXPECT_EQ(before.cBuffers, after.cBuffers);
    EXPECT_EQ(before.cbBuffer, after.cbBuffer);
    EXPECT_EQ(333667, TypeOf(out).avg);
    EXPECT_EQ(333667, TypeOf(sink->Input()).avg);

    const CTestMediaType wide = MakeRawVideoType(kFrameRGB32, 2 * W, H, {.avg = 333667});
    EXPECT_EQ(S_OK, in->ReceiveConnection(source->Output(), wide.get()));
    ASSERT_EQ(S_OK, output->GetProperties(&after));
    // New geometry: the 5 buffers are taken from downstream, and the size comes from the picture,
    // at least 128 * 48 * 4 = 24576 bytes.
    EXPECT_EQ(5, after.cBuffers);
    EXPECT_GE(after.cbBuffer, 2 * W * H * 4);
    EXPECT_TRUE(IsSameComObject(output, sink->NotifiedAllocator()));
    EXPECT_EQ(2 * W, TypeOf(out).width);
    EXPECT_EQ(2 * W, TypeOf(sink->Input()).width);
    ALLOCATOR_PROPERTIES upstreamProps{};
    ASSERT_EQ(S_OK, upstream->GetProperties(&upstreamProps));
    // Every upstream buffer is free, so the retype returned all samples while keeping the
    // allocator usable for the push below.
    EXPECT_EQ(upstreamProps.cBuffers, CountFreeBuffers(upstream)) << "the upstream allocator stays committed";
    const std::vector<BYTE> frame = Pattern(2 * W * H * 4);
    source->SetScript({Frame(frame, 0)});
    // The push happens while still running, right after the retype. The copy must carry the wide
    // picture in full.
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    auto samples = Samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_EQ(frame, samples[0].payload);

    // A failing retype downstream is reported upstream unchanged, and all pins keep the wide type.
    sink->SetRetypeResult(E_FAIL);
    const CTestMediaType narrow = MakeRawVideoType(kFrameRGB32, W, H);
    EXPECT_EQ(E_FAIL, in->ReceiveConnection(source->Output(), narrow.get()));
    for (IPin* p : {in.Get(), out.Get(), sink->Input()})
        EXPECT_EQ(2 * W, TypeOf(p).width);
    ASSERT_EQ(S_OK, control->Stop());
}

TEST_F(SnapcatchGraph, AnInBandTypeRefreshesTheOutputTypeAfterDelivery)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    // The payload is exactly one 32 x 16 YUY2 picture, matching the in-band type.
    ScriptStep changed = Frame(std::vector<BYTE>(32 * 16 * 2, 9), 0);
    changed.typeChange = MakeRawVideoType(kFrameYUY2, 32, 16);
    source->SetScript({changed, Frame(std::vector<BYTE>(32 * 16 * 2, 8), 400000)});
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    auto samples = Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_TRUE(samples[0].typeChange.IsSet());
    tagPicProps props{};
    // The grabber's video props follow the in-band type once the sample has gone through.
    ASSERT_EQ(S_OK, grabber->GetVideoProps(&props));
    EXPECT_EQ(props.nWidth, 32u);
    EXPECT_EQ(props.nHeight, 16);
}

// In place, the output pin takes the type its connection has after a typed
// sample went downstream, whatever downstream answered; upstream hears the
// answer.
TEST_F(SnapcatchGraph, AnInBandTypeRefreshesTheOutputTypeWhateverDownstreamAnswers)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    ASSERT_EQ(S_OK, control->Run());
    // n counts the pushes made so far; width grows by 16 each round, so every push is a real type
    // change.
    long n = 0;
    LONG width = 16;
    for (HRESULT answer : {E_FAIL, S_FALSE, S_OK}) {
        // Sets up the sink so that this push's result is answer; S_OK passes -1.
        sink->FailFrom(answer == S_OK ? -1 : n, answer);
        ScriptStep changed = Frame(std::vector<BYTE>(width * H * 2, 9), 0);
        changed.typeChange = MakeRawVideoType(kFrameYUY2, width, H);
        // Upstream receives downstream's answer unchanged.
        EXPECT_EQ(answer, source->PushStep(changed)) << answer;
        // Whatever the answer, the sink's connection and the output pin both carry the pushed
        // width.
        EXPECT_EQ(width, TypeOf(sink->Input()).width) << answer;
        EXPECT_EQ(width, TypeOf(out).width) << answer;
        ++n;
        width += 16;
    }
    ASSERT_EQ(S_OK, control->Stop());
}

TEST_F(SnapcatchGraph, InterfaceAnswersAsDocumented)
{
    tagPicProps props{};
    // A null pointer is checked before the connection.
    EXPECT_EQ(E_POINTER, grabber->GetVideoProps(nullptr));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, grabber->GetVideoProps(&props));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, grabber->GetAudioProps(nullptr, nullptr, nullptr));
    int64_t last = 5;
    int media = 5;
    EXPECT_EQ(S_OK, grabber->GetLastFrameTime(&last, &media));
    // Before any frame, the last time is 0 and the media time -1; null outputs are accepted.
    EXPECT_EQ(last, 0);
    EXPECT_EQ(media, -1);
    EXPECT_EQ(S_OK, grabber->GetLastFrameTime(nullptr, nullptr));

    auto bothRef = New<TestCallback>(), overlayOnlyRef = New<TestCallback>(false, true);
    auto neitherRef = New<TestCallback>(false, false);
    TestCallback &both = *bothRef, &overlayOnly = *overlayOnlyRef, &neither = *neitherRef;
    EXPECT_EQ(S_OK, grabber->SetCallback(nullptr));
    // A callback that offers neither interface is refused.
    EXPECT_EQ(E_NOINTERFACE, grabber->SetCallback(static_cast<IGrabberSampleCallback*>(&neither)));
    EXPECT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberSampleCallback*>(&both)));
    // The overlay-only callback replaces the overlay side, while the sample side registered
    // through both stays. The checks after the push confirm this split.
    EXPECT_EQ(S_OK, grabber->SetCallback(static_cast<IGrabberOverlayCallback*>(&overlayOnly)));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    EXPECT_EQ(S_OK, grabber->GetVideoProps(&props));
    EXPECT_EQ(props.nWidth, DWORD(W));
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, grabber->GetAudioProps(nullptr, nullptr, nullptr));
    source->SetScript({Frame(std::vector<BYTE>(W * H * 2, 1), 0)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    {
        std::lock_guard<std::mutex> g(both.lock);
        EXPECT_EQ(both.samples.size(), 1u) << "the sample callback stayed";
        EXPECT_TRUE(both.overlays.empty()) << "the overlay callback was replaced";
    }
    {
        std::lock_guard<std::mutex> g(overlayOnly.lock);
        EXPECT_EQ(overlayOnly.overlays.size(), 1u);
    }
    EXPECT_EQ(S_OK, grabber->ResetCallback());
    ASSERT_EQ(S_OK, control->Stop());
    // The filter can be removed from a stopped graph while its callbacks are reset.
    EXPECT_EQ(S_OK, graph->RemoveFilter(filter));
}

TEST_F(SnapcatchGraph, AllocatorHooksRaiseToThreeBuffers)
{
    // Only the input connected: the requirements are the passed ones raised.
    source->SetMediaTypes({MakeRawVideoType(kFrameYUY2, W, H)});
    source->SetBufferSize(W * H * 2, 2);
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, in.As(&mem));
    // Zero count, size and alignment, with a prefix of 7. The answer raises the count to 3 and the
    // size and alignment to 1, and keeps the prefix.
    ALLOCATOR_PROPERTIES props{0, 0, 0, 7};
    EXPECT_EQ(S_OK, mem->GetAllocatorRequirements(&props));
    EXPECT_EQ(props.cBuffers, 3);
    EXPECT_EQ(props.cbBuffer, 1);
    EXPECT_EQ(props.cbAlign, 1);
    EXPECT_EQ(props.cbPrefix, 7);
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(S_OK, source->OutputPin()->GetAllocator()->GetProperties(&actual));
    // The input connection also changed upstream's own allocator from 2 buffers to 3.
    EXPECT_EQ(actual.cBuffers, 3) << "the upstream allocator was raised from 2";

    // An allocator of two buffers gets three; a committed one refuses.
    ComPtr<IMemAllocator> two, committed;
    ALLOCATOR_PROPERTIES want{2, 1000, 1, 0}, got{};
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&two));
    ASSERT_EQ(S_OK, two->SetProperties(&want, &got));
    // A notified allocator with 2 buffers is set to 3 in place.
    EXPECT_EQ(S_OK, mem->NotifyAllocator(two, FALSE));
    ASSERT_EQ(S_OK, two->GetProperties(&got));
    EXPECT_EQ(got.cBuffers, 3);
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&committed));
    ASSERT_EQ(S_OK, committed->SetProperties(&want, &got));
    ASSERT_EQ(S_OK, committed->Commit());
    // A committed allocator cannot be resized, so the notification fails.
    EXPECT_TRUE(FAILED(mem->NotifyAllocator(committed, FALSE)));
    // Decommitted so the allocator is not left committed.
    committed->Decommit();
    EXPECT_EQ(E_POINTER, mem->NotifyAllocator(nullptr, FALSE));
}

TEST_F(SnapcatchGraph, EventsReachASinkOnTheAdvisingThreadInOrder)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    ComPtr<IConnectionPoint> point = EventPoint();
    auto eventsRef = New<RecordingSink>(), refusesRef = New<RecordingSink>(false);
    RecordingSink &events = *eventsRef, &refuses = *refusesRef;
    DWORD cookie = 99;
    // A null sink is rejected before anything is stored.
    EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
    // A sink that does not answer for the event interface is refused, and the cookie is set to 0
    // rather than left at 99.
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(&refuses, &cookie));
    EXPECT_EQ(cookie, 0u);
    ASSERT_EQ(S_OK, point->Advise(&events, &cookie));
    EXPECT_EQ(cookie, 1u);
    // Cookies are slots: a freed one is reused, the fifth sink doubles the array.
    std::vector<ComPtr<RecordingSink>> moreRefs;
    for (int i = 0; i < 5; ++i)
        moreRefs.push_back(New<RecordingSink>());
    auto more = [&](int i) -> RecordingSink& { return *moreRefs[i]; };
    DWORD cookies[5];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, point->Advise(&more(i), &cookies[i]));
    // Three more sinks after the first get cookies 2, 3 and 4.
    EXPECT_EQ(cookies[2], 4u);
    EXPECT_EQ(S_OK, point->Unadvise(cookies[0]));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookies[0]));
    ASSERT_EQ(S_OK, point->Advise(&more(3), &cookies[3]));
    // The freed cookie 2 is handed out again.
    EXPECT_EQ(cookies[3], 2u);
    ASSERT_EQ(S_OK, point->Advise(&more(4), &cookies[4]));
    EXPECT_EQ(cookies[4], 5u);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    CONNECTDATA data[8];
    ULONG n = 0;
    // Five live connections: events and more(1) to more(4). Each enumerated entry holds a
    // reference, released right after.
    connections->Next(8, data, &n);
    EXPECT_EQ(n, 5u);
    for (ULONG i = 0; i < n; ++i)
        data[i].pUnk->Release();

    // The streaming thread pushes; this thread owns the window and pumps.
    const int kSamples = 6;
    std::vector<ScriptStep> script;
    for (int i = 0; i < kSamples; ++i)
        script.push_back(Frame(std::vector<BYTE>(W * H * 2, BYTE(i)), i * 400000));
    source->SetScript(script);
    ASSERT_EQ(S_OK, control->Run());
    std::atomic<bool> pushed{false};
    // Samples are pushed from another thread while this thread pumps messages, so events are
    // delivered through the window on this thread.
    std::thread streaming([&] {
        source->PushAll();
        pushed = true;
    });
    PumpUntil([&] { return pushed.load(); });
    streaming.join();
    auto calls = events.Calls();
    ASSERT_EQ(calls.size(), size_t(kSamples));
    for (int i = 0; i < kSamples; ++i) {
        EXPECT_EQ(calls[i].thread, GetCurrentThreadId());
        // The first event argument is a double; the next four are 32-bit integers.
        EXPECT_EQ(calls[i].types[0], VT_R8);
        for (int a = 1; a < 5; ++a)
            EXPECT_EQ(calls[i].types[a], VT_I4);
        // Stream time in seconds: i * 400000 / 10^7 = i * 0.04.
        EXPECT_DOUBLE_EQ(calls[i].dblTime, i * 0.04);
        EXPECT_EQ(calls[i].lMediaTime, 77);
        // The size of one YUY2 frame, 64 * 48 * 2 = 6144.
        EXPECT_EQ(calls[i].cbSampleData, W * H * 2);
        EXPECT_EQ(calls[i].pbSampleData, 0) << "no address fits a 32-bit long";
    }
    // The sink on the reused cookie receives every event, while the unadvised one gets none.
    EXPECT_EQ(more(3).Count(), size_t(kSamples));
    EXPECT_EQ(more(0).Count(), 0u) << "unadvised";
    for (DWORD c : {cookie, cookies[1], cookies[2], cookies[3], cookies[4]})
        EXPECT_EQ(S_OK, point->Unadvise(c));
}

TEST_F(SnapcatchGraph, AQuitTakenWhileWaitingIsPostedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    ComPtr<IConnectionPoint> point = EventPoint();
    auto eventsRef = New<RecordingSink>();
    RecordingSink& events = *eventsRef;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&events, &cookie));
    source->SetScript({Frame(std::vector<BYTE>(W * H * 2, 1), 0)});
    ASSERT_EQ(S_OK, control->Run());
    // The window lives on this thread, which is also the streaming thread:
    // its wait pumps the quit and the event message.
    PostQuitMessage(42);
    source->PushAll();
    // The event was still delivered, although the quit was in the queue ahead of it.
    EXPECT_EQ(events.Count(), 1u);
    MSG msg;
    // After the push, the quit is back in the queue with its exit code 42, so the wait re-posted
    // what it took.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, WPARAM(42));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

TEST_F(SnapcatchGraph, AWindowlessGrabberDoesNotWaitAndAStoppedOneDoesNotFire)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    source->SetScript({Frame(std::vector<BYTE>(W * H * 2, 1), 0)});
    ASSERT_EQ(S_OK, control->Run());
    // With no sink advised, the push simply passes.
    EXPECT_EQ(source->PushAll(), std::vector<HRESULT>{S_OK});
    // A window whose thread is gone: samples pass unqueued.
    auto eventsRef = New<RecordingSink>();
    RecordingSink& events = *eventsRef;
    ComPtr<IConnectionPoint> point = EventPoint();
    DWORD cookie = 0;
    // The sink is advised from a thread that ends at once, leaving the window with no thread that
    // pumps it.
    std::thread([&] { EXPECT_EQ(S_OK, point->Advise(&events, &cookie)); }).join();
    // The push still returns S_OK without waiting, and no event reaches the sink.
    EXPECT_EQ(source->PushAll(), std::vector<HRESULT>{S_OK});
    EXPECT_EQ(events.Count(), 0u);
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

}  // namespace
