// The still-picture source without streaming: registration, settings and the
// output type they make, bad settings, the stream capabilities, seeking in
// frames, connection rules and the property page.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include "fourcc_name.h"
#include "framework/media_type.h"
#include "framework/registration.h"
#include "framework/source_stream.h"
#include "picfount_fixture.h"
#include "picfount_page.h"
#include "platform/errorinfo.h"
#include "platform/gdi.h"
#include "platform/mapper.h"
#include "platform/proppage.h"
#include "platform/strings.h"
#include "registration_check.h"

using namespace picfount;

namespace {

// Values that TypeFacts::fourcc and the FourCC helpers report for the four output kinds used here,
// paired with their names in FourccNamesBothWays. kFrame is one frame at 25 per second in 100 ns
// REFERENCE_TIME units: 10,000,000 / 25 = 400000.
constexpr DWORD kYUY2 = 0x32595559, kUYVY = 0x59565955, kRGB32 = 0xE436EB7E, kARGB32 = 0x773C9AC0;
constexpr REFERENCE_TIME kFrame = 400000;

using Picfount = PicfountGraph;

TEST_F(Picfount, RegistersBothClassesAndOneOutputPin)
{
    // The run with true goes first so the snapshot holds a registry without the server. The same
    // run at the end must bring the registry back to exactly this snapshot, so registration leaves
    // nothing behind.
    ASSERT_EQ(0, RunRegsvr(true));
    const RegistrySnapshot before = SnapshotRegistry();
    ASSERT_EQ(0, RunRegsvr(false));
    // Registration must write the filter class, the type library and the page class, each with its
    // ProgID and name.
    ExpectScriptedServer(SnapshotRegistry(), {&CLSID_CoPicfount, u"Picfount.CoPicfount", u"Vantrell Still Source",
                                              &LIBID_PICFOUNTLib, u"Picfount 1.0 Type Library", &CLSID_PicfountPage,
                                              u"Picfount.PicfountPage", u"PicfountPage Class"});
    // Each mapper entry for the filter class must have a single output pin that takes major type
    // Video with a null subtype.
    for (const VgFilterRegistration& reg : ExpectMapped(CLSID_CoPicfount, u"Vantrell Still Source", {u"Out"})) {
        ASSERT_EQ(1u, reg.pins.size());
        EXPECT_EQ(REG_PINFLAG_B_OUTPUT, reg.pins[0].flags);
        ASSERT_EQ(1u, reg.pins[0].mediaTypes.size());
        EXPECT_EQ(MEDIATYPE_Video, reg.pins[0].mediaTypes[0].first);
        EXPECT_EQ(GUID_NULL, reg.pins[0].mediaTypes[0].second);
    }
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before, SnapshotRegistry());
}

TEST_F(Picfount, FreshFilterOffersUyvy720x576At25)
{
    // With no settings, the output type comes from the default picture: UYVY at 720 x 576 and 25
    // frames per second, in a plain VIDEOINFOHEADER.
    const TypeFacts f = Facts(Format().get());
    EXPECT_EQ(kUYVY, f.fourcc);
    EXPECT_EQ(720, f.width);
    EXPECT_EQ(576, f.height);
    EXPECT_EQ(kFrame, f.avg);
    EXPECT_EQ(FORMAT_VideoInfo, f.format);
    BSTR name = nullptr;
    int w = -1, h = -1;
    // The stored settings stay empty: no FourCC text and a 0 x 0 size, which the next test shows
    // stands for the picture's own size.
    ASSERT_EQ(S_OK, picfount->GetOutputFormat(&name, &w, &h));
    EXPECT_EQ(0u, SysStringLen(name));
    SysFreeString(name);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    // Every out pointer of GetOutputFormat may be null. The other getters and setters that take a
    // pointer return E_POINTER for null.
    EXPECT_EQ(S_OK, picfount->GetOutputFormat(nullptr, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, picfount->GetFrameRate(nullptr));
    EXPECT_EQ(E_POINTER, picfount->GetOutputProps(nullptr));
    EXPECT_EQ(E_POINTER, picfount->SetOutputProps(nullptr));
}

TEST_F(Picfount, SettingsMakeTheOutputType)
{
    // Each case sets a FourCC text, a size and a rate, then checks both the output type and what
    // the getters hand back.
    struct Case {
        const char* what;
        const WCHAR* fourcc;
        int width, height;
        double rate;
        DWORD wantFourcc;
        LONG wantWidth, wantHeight;
        REFERENCE_TIME wantAvg;
        const char* wantName;
    } cases[] = {
        {"rgb32 in lower case", u"rgb32", 640, 480, 25, kRGB32, 640, 480, kFrame, "RGB32"},
        {"no text, no size: the picture's", nullptr, 0, 0, 25, kUYVY, 720, 576, kFrame, ""},
        {"29.97 snaps", u"YUY2", 320, 240, 29.97, kYUY2, 320, 240, 333667, "YUY2"},
        {"rate 0 is 25", u"ARGB32", 64, 48, 0, kARGB32, 64, 48, kFrame, "ARGB32"},
    };
    // For "29.97 snaps" the type carries 10,000,000 / 29.97, which is 333667 to the nearest unit.
    // A rate of 0 puts the 25-per-second 400000 in the type, while GetFrameRate still returns 0.
    for (const Case& c : cases) {
        ASSERT_EQ(S_OK, picfount->SetOutputFormat(Text(c.fourcc), c.width, c.height)) << c.what;
        ASSERT_EQ(S_OK, picfount->SetFrameRate(c.rate)) << c.what;
        const TypeFacts f = Facts(Format().get());
        EXPECT_EQ(c.wantFourcc, f.fourcc) << c.what;
        EXPECT_EQ(c.wantWidth, f.width) << c.what;
        EXPECT_EQ(c.wantHeight, f.height) << c.what;
        EXPECT_EQ(c.wantAvg, f.avg) << c.what;
        BSTR name = nullptr;
        int w = -1, h = -1;
        ASSERT_EQ(S_OK, picfount->GetOutputFormat(&name, &w, &h));
        // The name comes back in its canonical case, RGB32 for the text rgb32, and is empty when
        // no text was set.
        EXPECT_EQ(c.wantName, VgWideToUtf8(name)) << c.what;
        SysFreeString(name);
        // The getter returns the size as it was set, so 0 x 0 reads back as 0 even though the type
        // carries the picture's 720 x 576.
        EXPECT_EQ(c.width, w) << c.what;
        EXPECT_EQ(c.height, h) << c.what;
        double rate = -1;
        EXPECT_EQ(S_OK, picfount->GetFrameRate(&rate));
        EXPECT_EQ(c.rate, rate);
    }
}

TEST_F(Picfount, InterlaceAndAspectGiveAVideoInfo2Type)
{
    // Each case sets interlace and aspect through VG_VID_PROPS and expects a VIDEOINFOHEADER2
    // type.
    struct Case {
        eVGInterlace interlace;
        int16_t ax, ay;
        DWORD wantFlags, wantX, wantY;
    } cases[] = {
        {eVGI_Field2First, 0, 0, 0xA1, 5, 4},
        {eVGI_Field1First, 0, 0, 0xA5, 5, 4},
        {eVGI_Progressive, 16, 9, 0, 16, 9},
    };
    // Aspect 0:0 takes the frame's own shape: the default 720:576 reduces to 5:4. The two
    // interlaced cases differ only in bit 0x04 of the flags, which Field1First adds to 0xA1.
    for (const Case& c : cases) {
        VG_VID_PROPS p{};
        p.eInterlace = c.interlace;
        p.nAspectX = c.ax;
        p.nAspectY = c.ay;
        p.eKeepAspect = eVGKA_Crop;
        ASSERT_EQ(S_OK, picfount->SetOutputProps(&p));
        const CTestMediaType t = Format();
        const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(t.get());
        ASSERT_NE(nullptr, v2);
        EXPECT_EQ(c.wantFlags, v2->dwInterlaceFlags);
        EXPECT_EQ(c.wantX, v2->dwPictAspectRatioX);
        EXPECT_EQ(c.wantY, v2->dwPictAspectRatioY);
        VG_VID_PROPS back{};
        ASSERT_EQ(S_OK, picfount->GetOutputProps(&back));
        // The props read back byte for byte as written, including the zero aspect fields, so the
        // derived 5:4 is not stored in them.
        EXPECT_EQ(0, std::memcmp(&p, &back, sizeof(p)));
    }
}

TEST_F(Picfount, SettingsThatMakeNoFrameAreRefused)
{
    // A valid RGB32 64 x 48 setting is made first so that each refusal can be shown to leave it in
    // place.
    ASSERT_EQ(S_OK, picfount->SetOutputFormat(Text(u"RGB32"), 64, 48));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        DWORD fourcc;
        int width, height;
        double rate;
    } cases[] = {
        {"negative width", kRGB32, -8, 48, 25},
        {"negative height", kRGB32, 64, -48, 25},
        {"odd YUY2 width", kYUY2, 63, 48, 25},
        {"unknown FourCC", 0x44434241, 64, 48, 25},
        {"no video", 0xFFFFFFFF, 64, 48, 25},
        {"beyond the int range", kRGB32, 40000, 40000, 25},
        {"NaN rate", kRGB32, 64, 48, nan},
        {"negative rate", kRGB32, 64, 48, -1},
        {"infinite rate", kRGB32, 64, 48, std::numeric_limits<double>::infinity()},
    };
    // Each case must return E_INVALIDARG and leave both the output type and the stored props at
    // RGB32 64 x 48. For "beyond the int range": 40000 x 40000 pixels x 4 bytes = 6,400,000,000,
    // which is above INT_MAX of 2,147,483,647.
    for (const Case& c : cases) {
        VG_VID_PROPS p{};
        p.fccType = static_cast<eVGFCC>(c.fourcc);
        p.nWidth = c.width;
        p.nHeight = c.height;
        p.dblRate = c.rate;
        EXPECT_EQ(E_INVALIDARG, picfount->SetOutputProps(&p)) << c.what;
        const TypeFacts f = Facts(Format().get());
        EXPECT_EQ(kRGB32, f.fourcc) << c.what;
        EXPECT_EQ(64, f.width) << c.what;
        VG_VID_PROPS kept{};
        picfount->GetOutputProps(&kept);
        EXPECT_EQ(64, kept.nWidth) << c.what;
    }
    // The narrower setters refuse in the same way: 641 is an odd YUY2 width, and -25 is a negative
    // rate.
    EXPECT_EQ(E_INVALIDARG, picfount->SetOutputFormat(Text(u"YUY2"), 641, 480));
    EXPECT_EQ(E_INVALIDARG, picfount->SetFrameRate(-25));
}

TEST(PicfountNames, FourccNamesBothWays)
{
    struct Case {
        const WCHAR* text;
        uint32_t fourcc;
        const char* name;
    } cases[] = {
        {u"rgb32", 0xE436EB7E, "RGB32"},   {u"ArGb32", 0x773C9AC0, "ARGB32"}, {u"RGB24", 0xE436EB7D, "RGB24"},
        {u"rgb565", 0xE436EB7B, "RGB565"}, {u"yuy2", 0x32595559, "YUY2"},     {u"i420", 0x30323449, "I420"},
        {u"v210", 0x30313276, "v210"},     {u"HDYC", 0x43594448, "HDYC"},     {u"r2", 0x00003272, "0x3272"},
    };
    // Parsing ignores case, while the name written back has a fixed case (v210 stays lower case).
    // A value with no name, like the one parsed from r2, is written in hex.
    for (const Case& c : cases) {
        EXPECT_EQ(c.fourcc, ParseFourccName(c.text)) << VgWideToUtf8(c.text);
        WCHAR buffer[16];
        EXPECT_EQ(c.name, VgWideToUtf8(FourccToName(c.fourcc, buffer)));
    }
    // A null text parses to 0. The values 0 and 3 are the Windows BI_RGB and BI_BITFIELDS
    // compression values and get those names; any other unknown value prints in hex.
    EXPECT_EQ(0u, ParseFourccName(nullptr));
    WCHAR buffer[16];
    EXPECT_EQ("BI_BITFIELDS", VgWideToUtf8(FourccToName(3, buffer)));
    EXPECT_EQ("BI_RGB", VgWideToUtf8(FourccToName(0, buffer)));
    EXPECT_EQ("0x8001FFFF", VgWideToUtf8(FourccToName(0x8001FFFF, buffer)));
}

TEST_F(Picfount, StreamCapabilities)
{
    int count = 0, size = 0;
    // 128 is sizeof VIDEO_STREAM_CONFIG_CAPS, the block that GetStreamCaps fills. The count of 36
    // makes index 36 the first one out of range below.
    ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
    EXPECT_EQ(36, count);
    EXPECT_EQ(128, size);
    EXPECT_EQ(E_POINTER, config->GetNumberOfCapabilities(&count, nullptr));

    // In these cases, indexes 0 to 3 are YUY2 and index 4 begins UYVY. Index 0 is 720 x 486 at
    // 29.97, index 1 is 720 x 576 at 25, and index 3 is the 576 line as VIDEOINFOHEADER2 with a
    // 4:3 picture aspect.
    struct Case {
        int index;
        DWORD fourcc;
        LONG height;
        REFERENCE_TIME avg;
        bool vih2;
        DWORD bitRate;
    } cases[] = {
        {0, kYUY2, 486, 333667, false, 0},
        {1, kYUY2, 576, 400000, false, 20736000},
        {3, kYUY2, 576, 400000, true, 0},
        {4, kUYVY, 486, 333667, false, 0},
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        // caps is filled as raw bytes, so the struct must span the full 128 bytes that the count
        // call reported.
        ASSERT_EQ(S_OK, config->GetStreamCaps(c.index, &pmt, reinterpret_cast<BYTE*>(&caps))) << c.index;
        const TypeFacts f = Facts(pmt);
        EXPECT_EQ(c.fourcc, f.fourcc) << c.index;
        EXPECT_EQ(720, f.width);
        EXPECT_EQ(c.height, f.height) << c.index;
        EXPECT_EQ(c.avg, f.avg) << c.index;
        EXPECT_EQ(c.vih2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo, pmt->formattype) << c.index;
        if (c.vih2) {
            EXPECT_EQ(4u, GetVideoInfoHeader2(pmt)->dwPictAspectRatioX);
            EXPECT_EQ(3u, GetVideoInfoHeader2(pmt)->dwPictAspectRatioY);
        } else {
            EXPECT_EQ(c.bitRate, GetVideoInfoHeader(pmt)->dwBitRate) << c.index;
        }
        // The caps format GUID must match the format type of the media type returned with it.
        EXPECT_EQ(pmt->formattype, caps.guid);
        EXPECT_EQ(720, caps.InputSize.cx);
        EXPECT_EQ(c.height, caps.InputSize.cy);
        EXPECT_EQ(c.height, caps.MaxCroppingSize.cy);
        EXPECT_EQ(128, caps.MinOutputSize.cx);
        EXPECT_EQ(96, caps.MinOutputSize.cy);
        EXPECT_EQ(2048, caps.MaxOutputSize.cx);
        EXPECT_EQ(2, caps.OutputGranularityX);
        EXPECT_EQ(2, caps.CropGranularityY);
        EXPECT_EQ(1, caps.CropAlignX);
        // Frame intervals run from 166667 (10,000,000 / 60, so 60 per second) to 10,000,000 (one
        // per second).
        EXPECT_EQ(166667, caps.MinFrameInterval);
        EXPECT_EQ(10000000, caps.MaxFrameInterval);
        EXPECT_EQ(16384, caps.MinBitsPerSecond);
        EXPECT_EQ(1006632960, caps.MaxBitsPerSecond);
        // The caller owns the returned type and frees it here.
        DestroyMediaType(pmt);
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    BYTE caps[128];
    // An index past the end or below zero gives S_FALSE rather than an error, and pmt stays null.
    EXPECT_EQ(S_FALSE, config->GetStreamCaps(36, &pmt, caps));
    EXPECT_EQ(S_FALSE, config->GetStreamCaps(-1, &pmt, caps));
    EXPECT_EQ(nullptr, pmt);
    EXPECT_EQ(E_POINTER, config->GetStreamCaps(0, nullptr, caps));
}

TEST_F(Picfount, SetFormatRefusesWhatTheFramesCannotBe)
{
    // RGB565 has a name in the FourCC table but cannot be set as a type. Both this refusal and a
    // null type leave the UYVY default in place.
    const CTestMediaType rgb565 = MakeRawVideoType(0xE436EB7B, 64, 48);
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(rgb565.get())));
    EXPECT_EQ(E_POINTER, config->SetFormat(nullptr));
    EXPECT_EQ(kUYVY, Facts(Format().get()).fourcc);
    // A VIDEOINFOHEADER2 type is mapped back into props. 10,000,000 / 333667 is about 29.97 per
    // second, the aspect comes back as 4:3 (the same ratio as 64:48), and keep-aspect reads crop.
    const CTestMediaType v2 = MakeRawVideoType(kYUY2, 64, 48, {.format = FORMAT_VideoInfo2, .avg = 333667});
    ASSERT_EQ(S_OK, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(v2.get())));
    VG_VID_PROPS p{};
    picfount->GetOutputProps(&p);
    EXPECT_EQ(eVGFCC_YUY2, p.fccType);
    EXPECT_EQ(64, p.nWidth);
    EXPECT_NEAR(29.97, p.dblRate, 0.001);
    EXPECT_EQ(eVGI_Progressive, p.eInterlace);
    EXPECT_EQ(4, p.nAspectX);
    EXPECT_EQ(3, p.nAspectY);
    EXPECT_EQ(eVGKA_Crop, p.eKeepAspect);
}

TEST_F(Picfount, SeekingCountsFrames)
{
    // All nine low bits are asked for, but only 63 (0x3F) survive. The partial answer gives
    // S_FALSE, as IMediaSeeking does when some of the asked capabilities are missing.
    DWORD caps = 0x1FF;
    EXPECT_EQ(S_FALSE, seeking->CheckCapabilities(&caps));
    EXPECT_EQ(63u, caps);
    // Positions are kept as frames internally, yet only media time is offered as a format, so
    // switching to frames is refused.
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_OK, seeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(E_INVALIDARG, seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    // A zero rate is refused, while a rate of 2.0 is kept and read back.
    EXPECT_EQ(E_INVALIDARG, seeking->SetRate(0));
    EXPECT_EQ(S_OK, seeking->SetRate(2.0));
    double rate = 0;
    EXPECT_EQ(S_OK, seeking->GetRate(&rate));
    EXPECT_EQ(2.0, rate);
    LONGLONG t = 0;
    // Preroll and time-format conversion are not provided.
    EXPECT_EQ(E_NOTIMPL, seeking->GetPreroll(&t));
    EXPECT_EQ(E_NOTIMPL, seeking->ConvertTimeFormat(&t, nullptr, 0, nullptr));

    // The cases run in order and share state: the relative case starts from frame 250, which the
    // earlier cases set.
    struct Case {
        const char* what;
        LONGLONG position;
        DWORD flags;
        LONGLONG writtenBack, current;
    } cases[] = {
        {"absolute 10 s", 100000000, AM_SEEKING_AbsolutePositioning, 100000000, 100000000},
        {"absolute truncates", 100000001, AM_SEEKING_AbsolutePositioning, 100000001, 100000000},
        {"relative 4 s from frame 250", 40000000, AM_SEEKING_RelativePositioning, 140000000, 140000000},
        {"no positioning bits", 5, AM_SEEKING_NoPositioning, 5, 140000000},
    };
    // 100000001 / 400000 = 250.0000025, which truncates to frame 250 and reads back as 100000000;
    // the caller's value is left as given. A relative 40000000 is 100 frames, so the position
    // lands on frame 350, and that 140000000 is also written back. With no positioning bits
    // nothing moves, and the input 5 stays unchanged.
    for (const Case& c : cases) {
        LONGLONG position = c.position;
        ASSERT_EQ(S_OK, seeking->SetPositions(&position, c.flags, nullptr, 0)) << c.what;
        EXPECT_EQ(c.writtenBack, position) << c.what;
        LONGLONG current = 0;
        EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&current));
        EXPECT_EQ(c.current, current) << c.what;
    }
}

TEST_F(Picfount, DurationsHoldAtTheRangeInsteadOfWrapping)
{
    // The initial stop frame times 400000 exceeds 64 bits.
    LONGLONG duration = 0, stop = 0, earliest = -1, latest = 0;
    // Until a stop is set, the duration, the stop and the latest available time all read LLONG_MAX
    // instead of a wrapped product.
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(LLONG_MAX, duration);
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&stop));
    EXPECT_EQ(LLONG_MAX, stop);
    EXPECT_EQ(S_OK, seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    EXPECT_EQ(LLONG_MAX, latest);

    // A stop of 1200000 is 3 frames at 400000. A relative stop of LLONG_MAX must then come back as
    // LLONG_MAX, not as a wrapped value.
    StopAt(1200000);
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(1200000, duration);
    LONGLONG relative = LLONG_MAX;
    ASSERT_EQ(S_OK, seeking->SetPositions(nullptr, 0, &relative, AM_SEEKING_RelativePositioning));
    EXPECT_EQ(LLONG_MAX, relative);
}

TEST(PicfountPositions, FrameTimesSaturate)
{
    // The product frame x duration is clamped to the LONGLONG range. 193273528230000 x 47721 =
    // 9,223,206,040,663,830,000 fits under LLONG_MAX (9,223,372,036,854,775,807), but x 47722 =
    // 9,223,399,314,192,060,000 does not, so it clamps. LLONG_MIN x -1 overflows upward to
    // LLONG_MAX, and negative frames give negative times.
    struct Case {
        LONGLONG frame, duration, want;
    } cases[] = {
        {250, 400000, 100000000},
        {-3, 400000, -1200000},
        {193273528230000LL, 400000, LLONG_MAX},
        {193273528230000LL, 47721, 193273528230000LL * 47721},
        {193273528230000LL, 47722, LLONG_MAX},
        {-193273528230000LL, 400000, LLONG_MIN},
        {LLONG_MIN, -1, LLONG_MAX},
        {0, 400000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, SaturatedFrameTime(c.frame, c.duration)) << c.frame << " x " << c.duration;
}

TEST_F(Picfount, WithoutAFrameDurationPositionsReadZeroAndSeeksUse25)
{
    // A type with an average time of 0 has no frame duration, so the duration reads 0.
    const CTestMediaType noRate = MakeRawVideoType(kRGB32, 64, 48, {.avg = 0});
    ASSERT_EQ(S_OK, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(noRate.get())));
    LONGLONG duration = -1;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(0, duration);
    // The seek to 2000000 still counts in frames of 400000 (25 per second), which lands on frame
    // 5.
    LONGLONG position = 2000000;
    ASSERT_EQ(S_OK, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    // Frame 5 at 400000; read back with the type's duration 0.
    ASSERT_EQ(S_OK, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(MakeRawVideoType(kRGB32, 64, 48).get())));
    LONGLONG current = 0;
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&current));
    EXPECT_EQ(2000000, current);

    // A negative duration is no rate: the settings stay usable.
    ASSERT_EQ(S_OK, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(MakeRawVideoType(kRGB32, 64, 48, {.avg = -5}).get())));
    // An average time of -5 is treated as no rate: the frame rate reads 0, and a later format
    // setting still succeeds.
    double rate = -1;
    EXPECT_EQ(S_OK, picfount->GetFrameRate(&rate));
    EXPECT_EQ(0.0, rate);
    EXPECT_EQ(S_OK, picfount->SetOutputFormat(Text(u"YUY2"), 64, 48));
}

TEST_F(Picfount, SlideshowStopFrameGoesWithTheSlideshow)
{
    LONGLONG stop = 0;
    // Three '|'-separated pictures give a stop of three frames, and a single picture brings the
    // stop back to LLONG_MAX.
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"red|green|blue")));
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&stop));
    EXPECT_EQ(3 * kFrame, stop);
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"white")));
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&stop));
    EXPECT_EQ(LLONG_MAX, stop);
    // A stop the client set stays with a single picture.
    StopAt(5 * kFrame);
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"black")));
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&stop));
    EXPECT_EQ(5 * kFrame, stop);
}

TEST_F(Picfount, CurrentFileAndItsType)
{
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(S_OK, filter.As(&file));
    // A null name pointer gives E_POINTER.
    EXPECT_EQ(E_POINTER, file->GetCurFile(nullptr, nullptr));
    // "red" plus 300 '|' is 303 characters; GetCurFile returns only the first 259, one less than
    // MAX_PATH.
    const std::u16string longName = u"red" + std::u16string(300, u'|');
    ASSERT_EQ(S_OK, file->Load(longName.c_str(), nullptr));
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt;
    // The type is filled with 0xCD bytes first, so reading a UYVY FourCC from it shows that
    // GetCurFile wrote the format. The caller then frees its contents.
    std::memset(&mt, 0xCD, sizeof(mt));
    ASSERT_EQ(S_OK, file->GetCurFile(&name, &mt));
    EXPECT_EQ(longName.substr(0, 259), std::u16string(name));
    CoTaskMemFree(name);
    EXPECT_EQ(kUYVY, Facts(&mt).fourcc);
    FreeMediaTypeContents(&mt);
}

TEST_F(Picfount, OpaqueAlphaIsRgb32FromAFileButArgb32FromAHandle)
{
    // 12 x 6 pixels of alpha 255; the output FourCC and size come from the picture.
    const pictest::TempDir dir;
    const pictest::Image image = Plain(12, 6, pictest::Bgra{1, 2, 3, 255});
    dir.Write("opaque.bmp", pictest::MakeBmp(pictest::BmpSpec{32, 12, 6}, image));
    // Loaded from a file, the all-opaque 32-bit picture gives RGB32, with its size taken from the
    // picture.
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(dir.Wide("opaque.bmp").c_str())));
    TypeFacts f = Facts(Format().get());
    EXPECT_EQ(kRGB32, f.fourcc);
    EXPECT_EQ(12, f.width);
    EXPECT_EQ(6, f.height);

    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 12;
    header.biHeight = 6;
    header.biPlanes = 1;
    header.biBitCount = 32;
    BITMAPINFO info{};
    info.bmiHeader = header;
    std::vector<BYTE> bits(12 * 6 * 4, 255);
    // The same opaque pixels, every byte 255, passed as a GDI bitmap handle give ARGB32 instead.
    HBITMAP bitmap = CreateDIBitmap(nullptr, &header, CBM_INIT, bits.data(), &info, DIB_RGB_COLORS);
    ASSERT_NE(nullptr, bitmap);
    ASSERT_EQ(S_OK, picfount->SetPictureHandle(HandleToLong(bitmap)));
    f = Facts(Format().get());
    EXPECT_EQ(kARGB32, f.fourcc);
    EXPECT_EQ(12, f.width);
    DeleteObject(bitmap);

    // A zero handle gives E_INVALIDARG, and an arbitrary value that was never a bitmap handle must
    // also fail.
    EXPECT_EQ(E_INVALIDARG, picfount->SetPictureHandle(0));
    EXPECT_TRUE(FAILED(picfount->SetPictureHandle(0x7FFFFFF0)));
    // A missing file changes nothing.
    EXPECT_TRUE(FAILED(picfount->SetPicture(Text(dir.Wide("missing/none.png").c_str()))));
    EXPECT_EQ(kARGB32, Facts(Format().get()).fourcc);
}

// A picture the source cannot read fails with an error object that says why,
// for the interface that was called.
TEST_F(Picfount, AnUnreadablePictureSaysWhy)
{
    const pictest::TempDir dir;
    pictest::BmpFile bmp =
        pictest::IndexedBmp(124, 8, 4, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, std::vector<uint32_t>(8, 1));
    dir.Write("palette.bmp", pictest::MakeBmpFile(bmp));
    // The same bitmap is written twice, once as is and once with compression set, so the two files
    // differ only in their compression.
    bmp.compression = 1;  // RLE8
    dir.Write("rle.bmp", pictest::MakeBmpFile(bmp));
    // The text file has a .png name, but its first bytes are the letters "not ", which the error
    // message lists in hex.
    dir.Write("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});

    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(S_OK, filter.As(&support));
    // Of these three interfaces, error info is declared only for IPicfount and IFileSourceFilter;
    // IBaseFilter gets S_FALSE.
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IPicfount));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IFileSourceFilter));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IBaseFilter));

    // Reads the thread's error object, returns its description and writes its interface GUID to
    // iid. It returns "(none)" when no object is set.
    auto taken = [](GUID* iid) {
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK)
            return std::string("(none)");
        BSTR text = nullptr;
        info->GetDescription(&text);
        info->GetGUID(iid);
        std::string s = VgWideToUtf8(text);
        SysFreeString(text);
        return s;
    };
    GUID iid{};
    // A failure through IPicfount carries IPicfount's GUID, and the failure through
    // IFileSourceFilter::Load below carries that interface's GUID.
    EXPECT_EQ(E_FAIL, picfount->SetPicture(Text(dir.Wide("rle.bmp").c_str())));
    EXPECT_EQ("unsupported BMP variant: RLE8 compression", taken(&iid));
    EXPECT_EQ(IID_IPicfount, iid);
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(S_OK, filter.As(&file));
    EXPECT_EQ(E_FAIL, file->Load(dir.Wide("text.png").c_str(), nullptr));
    EXPECT_EQ("not a BMP, GIF, JPEG, PNG, TGA or TIFF picture: it starts with 6E 6F 74 20", taken(&iid));
    EXPECT_EQ(IID_IFileSourceFilter, iid);

    // The uncompressed copy loads, and its width of 4 sets the output type.
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(dir.Wide("palette.bmp").c_str())));
    EXPECT_EQ(4, Facts(Format().get()).width);
}

TEST_F(Picfount, APictureSizeTheFourccCannotTakeIsCutToItsMultiples)
{
    // A 15 x 7 picture: I420 takes even sizes only, RGB32 any.
    const pictest::TempDir dir;
    dir.Write("odd.bmp", pictest::MakeBmp(pictest::BmpSpec{24, 15, 7}, Plain(15, 7, pictest::Bgra{9, 9, 9, 255})));
    // A 0 x 0 size takes the picture's size, cut down to the FourCC's multiples: 15 x 7 becomes 14
    // x 6 for I420. Switching to RGB32 gives the full 15 x 7 again, so the cut is taken from the
    // picture each time and is not stored.
    ASSERT_EQ(S_OK, picfount->SetOutputFormat(Text(u"I420"), 0, 0));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(dir.Wide("odd.bmp").c_str())));
    TypeFacts f = Facts(Format().get());
    EXPECT_EQ(0x30323449u, f.fourcc);
    EXPECT_EQ(14, f.width);
    EXPECT_EQ(6, f.height);
    ASSERT_EQ(S_OK, picfount->SetOutputFormat(Text(u"RGB32"), 0, 0));
    f = Facts(Format().get());
    EXPECT_EQ(15, f.width);
    EXPECT_EQ(7, f.height);
    // A size the client gives is not cut: it is refused.
    EXPECT_EQ(E_INVALIDARG, picfount->SetOutputFormat(Text(u"I420"), 15, 0));
}

TEST_F(Picfount, SettingsReconnectAConnectedStoppedPin)
{
    // Changing the format while connected and stopped reconnects the pin. Both the output pin's
    // connection type and the sink's input type change to YUY2 32 x 16.
    ASSERT_EQ(S_OK, Output(kRGB32, 64, 48));
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, picfount->SetOutputFormat(Text(u"YUY2"), 32, 16));
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(S_OK, out->ConnectionMediaType(&mt));
    const TypeFacts f = Facts(&mt);
    FreeMediaTypeContents(&mt);
    EXPECT_EQ(kYUY2, f.fourcc);
    EXPECT_EQ(32, f.width);
    EXPECT_EQ(16, f.height);
    EXPECT_EQ(kYUY2, Facts(&sink->InputPinObject()->MediaType().m_mt).fourcc);
}

TEST_F(Picfount, ConnectionRules)
{
    // Pausing the filter directly is refused with VFW_E_WRONG_STATE, and the state stays stopped.
    // Stopping when already stopped returns S_OK, and disconnecting an unconnected pin returns
    // S_FALSE.
    EXPECT_EQ(VFW_E_WRONG_STATE, filter->Pause());
    EXPECT_EQ(State_Stopped, State());
    EXPECT_EQ(S_OK, filter->Stop());
    EXPECT_EQ(S_FALSE, out->Disconnect());
    const CTestMediaType other = MakeRawVideoType(kRGB32, 32, 32);
    // Connecting with a type other than the current output type is refused.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, Connect(other.get()));
    ASSERT_EQ(S_OK, Connect());
    // While the graph is paused, disconnecting and every setting change are refused with
    // VFW_E_NOT_STOPPED. After Stop, the disconnect succeeds.
    ASSERT_EQ(S_OK, control->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, out->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, picfount->SetOutputFormat(Text(u"RGB32"), 64, 48));
    EXPECT_EQ(VFW_E_NOT_STOPPED, picfount->SetFrameRate(30));
    EXPECT_EQ(VFW_E_NOT_STOPPED, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(other.get())));
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(S_OK, out->Disconnect());

    ComPtr<IPin> none;
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(u"Out", &none));
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(S_OK, out.As(&pages));
    // The pin lists exactly one page by class id, and the caller frees the array.
    CAUUID ids{};
    ASSERT_EQ(S_OK, pages->GetPages(&ids));
    ASSERT_EQ(1u, ids.cElems);
    EXPECT_EQ(u"{71F96467-78F3-11D0-A18C-00A0C9118956}", GuidKey(ids.pElems[0]));
    CoTaskMemFree(ids.pElems);
    // A second JoinFilterGraph call with the fixture's graph fails with E_FAIL.
    EXPECT_EQ(E_FAIL, filter->JoinFilterGraph(graph.Get(), u"again"));
    // The pin names a page; the filter offers none.
    ComPtr<ISpecifyPropertyPages> filterPages;
    EXPECT_EQ(E_NOINTERFACE, filter.As(&filterPages));
}

TEST(PicfountPage, CreatedByClassIdAndShowsOneText)
{
    VgScopedRegistry registry;
    // Registering under a scoped registry lets COM create the page by its class id.
    ASSERT_EQ(0, RunRegsvr(false));
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PicfountPage, nullptr, CLSCTX_INPROC_SERVER, &page));
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    // The page reports a fixed 271 x 105 size. The caller owns the title string and frees it.
    EXPECT_EQ(271, info.size.cx);
    EXPECT_EQ(105, info.size.cy);
    CoTaskMemFree(info.pszTitle);
    // Activating with no parent window succeeds and leaves the page clean.
    EXPECT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Deactivate());

    // The same class in-process, to read its dialog.
    CComObject<CPicfountPage>* local = nullptr;
    // Created directly, the page's dialog can be reached, and it shows only its static placeholder
    // text.
    ASSERT_EQ(S_OK, CComObject<CPicfountPage>::Create(nullptr, &local));
    ASSERT_EQ(S_OK, local->Activate(nullptr, nullptr, FALSE));
    EXPECT_EQ("Insert your controls here.", VgWideToUtf8(local->Dialog()->GetDlgItemText(IDC_PICFOUNT_STATIC)));
    local->Deactivate();
    static_cast<IPropertyPage*>(local)->Release();
}

}  // namespace
