// The smart tee while stopped: registration, IForkwise and its checks, the
// pins, the preview's media types (derivation, the offered list,
// acceptance) and its allocator.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include "forkwise_fixture.h"
#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "registration_check.h"

using namespace forkwise;

namespace {

constexpr int kW = 720;
constexpr int kH = 576;
// A YUY2 picture takes two bytes per pixel, so one 720x576 frame is 720 * 576 * 2 = 829,440 bytes;
// the input buffers below are sized from this.
constexpr LONG kYuy2Frame = kW * kH * 2;

// H.264 in a VIDEOINFOHEADER: a compressed video type.
constexpr GUID kSubtypeH264 = {0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Starts from a plain 64x32 video type and sets both the subtype and the header's biCompression to
// the H.264 subtype (its Data1 as the fourcc), so the two agree and the type reads as compressed
// wherever the filter looks.
CTestMediaType CompressedType()
{
    CTestMediaType t = MakeVideoType(64, 32);
    t.get()->subtype = kSubtypeH264;
    GetVideoInfoHeader(t.get())->bmiHeader.biCompression = kSubtypeH264.Data1;
    return t;
}

// A 720x576 picture flagged AMINTERLACE_IsInterlaced, YUY2 in a VIDEOINFOHEADER2 unless the caller
// picks another fourcc or FORMAT_VideoInfo, as the preview type test does for its older-layout
// case.
CTestMediaType Interlaced(DWORD fourcc = MEDIASUBTYPE_YUY2.Data1, const GUID& format = FORMAT_VideoInfo2)
{
    return MakeRawVideoType(fourcc, kW, kH, {.format = format, .interlaceFlags = AMINTERLACE_IsInterlaced});
}

// Every type a pin offers, in order.
std::vector<CTestMediaType> Offered(IPin* pin)
{
    std::vector<CTestMediaType> types;
    ComPtr<IEnumMediaTypes> e;
    if (pin->EnumMediaTypes(&e) != S_OK)
        return types;
    AM_MEDIA_TYPE* pmt = nullptr;
    // Each type is stored in the list and the enumerator's allocation is then freed with
    // DestroyMediaType; the loop ends as soon as Next stops returning S_OK.
    while (e->Next(1, &pmt, nullptr) == S_OK) {
        types.emplace_back(pmt);
        DestroyMediaType(pmt);
        // Stops after 65 types so an enumerator that never ends cannot hang the test; callers
        // compare sizes, so such a list still fails there.
        if (types.size() > 64)
            break;
    }
    return types;
}

struct Entry {
    GUID subtype;
    GUID format;
};

void ExpectList(const std::vector<CTestMediaType>& got, const std::vector<Entry>& want)
{
    // ASSERT rather than EXPECT: after a size mismatch the loop below would index past the end of
    // got.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].subtype, got[i].get()->subtype) << "position " << i;
        EXPECT_EQ(want[i].format, got[i].get()->formattype) << "position " << i;
        tagPicProps p{};
        // A non-negative result means GetRawPicProps could read the type; every offered type must
        // keep the input's 720-pixel width, whatever its subtype or layout.
        EXPECT_LE(0, GetRawPicProps(got[i].get(), &p)) << "position " << i;
        EXPECT_EQ(static_cast<DWORD>(kW), p.nWidth) << "position " << i;
    }
}

// The table formats a YUY2-sized picture is offered in, each as
// VIDEOINFOHEADER then VIDEOINFOHEADER2.
std::vector<Entry> TableFormats()
{
    // Seven subtypes in two layouts each give 14 entries; the order counts because ExpectList
    // compares position by position.
    std::vector<Entry> v;
    for (const GUID* s : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_YVYU,
                          &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_HDYC}) {
        v.push_back({*s, FORMAT_VideoInfo});
        v.push_back({*s, FORMAT_VideoInfo2});
    }
    return v;
}

TEST_F(ForkwiseGraph, RegistersAsTheScriptsSayAndUnregistersCleanly)
{
    // The registry after this first run is the baseline; the run with false must then write every
    // scripted entry, and a second run with true must bring the registry back to exactly that
    // baseline.
    ASSERT_EQ(0, RunRegsvr(true));
    const RegistrySnapshot before = SnapshotRegistry();
    ASSERT_EQ(0, RunRegsvr(false));
    ExpectScriptedServer(SnapshotRegistry(), {&CLSID_CoForkwise, u"Forkwise.CoForkwise", u"Vantrell Smart Tee",
                                              &LIBID_FORKWISELib, u"Forkwise 1.0 Type Library", &CLSID_ForkwisePage,
                                              u"Forkwise.ForkwisePage", u"ForkwisePage Class"});
    ExpectMapped(CLSID_CoForkwise, u"Vantrell Smart Tee");
    // The page is created by class id as well.
    ComPtr<IPropertyPage> pageObject;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_ForkwisePage, nullptr, CLSCTX_INPROC_SERVER, &pageObject));
    pageObject = nullptr;

    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before, SnapshotRegistry());
}

TEST_F(ForkwiseGraph, NewFilterDefaultsAndThreePins)
{
    // The outputs start at values no default has (7 here, 5, 1 and a 0x5A fill below), so a getter
    // that returns S_OK without writing shows up as a mismatch.
    LONG flag = 7;
    EXPECT_EQ(S_OK, tee->IsPreviewEnabled());
    EXPECT_EQ(S_OK, tee->IsRawVideo(&flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(S_FALSE, tee->IsKeepTimestamp());
    EXPECT_EQ(S_OK, tee->IsDropPreviewSamples(&flag));
    EXPECT_EQ(1, flag);
    // The null rules differ by method: IsDropPreviewSamples and GetAudioSkip accept null outputs
    // and return S_OK, while the other getters below return E_POINTER.
    EXPECT_EQ(S_OK, tee->IsDropPreviewSamples(nullptr));
    eFWDeinterlace mode = eFWD_OneField;
    EXPECT_EQ(S_OK, tee->GetPreviewDeinterlace(&mode));
    EXPECT_EQ(eFWD_None, mode);
    double scale = 0;
    EXPECT_EQ(S_OK, tee->GetAudioRateScale(&scale));
    EXPECT_EQ(1.0, scale);
    int skip = 5;
    EXPECT_EQ(S_OK, tee->GetVideoFramesSkip(&skip));
    EXPECT_EQ(0, skip);
    int64_t period = 1, length = 1;
    EXPECT_EQ(S_OK, tee->GetAudioSkip(&period, &length));
    EXPECT_EQ(0, period);
    EXPECT_EQ(0, length);
    SPreviewVideoProps props;
    std::memset(&props, 0x5A, sizeof(props));
    EXPECT_EQ(S_OK, tee->GetVideoProps(&props));
    const SPreviewVideoProps zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &props, sizeof(props)));
    EXPECT_EQ(E_POINTER, tee->GetVideoProps(nullptr));
    EXPECT_EQ(E_POINTER, tee->GetPreviewDeinterlace(nullptr));
    EXPECT_EQ(E_POINTER, tee->GetAudioRateScale(nullptr));
    EXPECT_EQ(E_POINTER, tee->GetVideoFramesSkip(nullptr));
    EXPECT_EQ(S_OK, tee->GetAudioSkip(nullptr, nullptr));

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(&pins));
    std::vector<std::u16string> names;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info;
        // Both the pin and the filter reference that QueryPinInfo puts in info are released, so
        // enumerating leaves no extra references behind.
        pin->QueryPinInfo(&info);
        names.push_back(info.achName);
        if (info.pFilter)
            info.pFilter->Release();
        pin->Release();
    }
    EXPECT_EQ((std::vector<std::u16string>{u"Input", u"Capture", u"Preview"}), names);
}

TEST_F(ForkwiseGraph, SettersAnswerAndCheckTheirArguments)
{
    // Setters answer S_FALSE when the value equals the stored one and S_OK when it changes it;
    // mode 9 lies outside the named modes and is still stored and read back.
    EXPECT_EQ(S_FALSE, tee->SetPreviewDeinterlace(eFWD_None));
    EXPECT_EQ(S_OK, tee->SetPreviewDeinterlace(static_cast<eFWDeinterlace>(9)));  // stored as given
    eFWDeinterlace mode = eFWD_None;
    tee->GetPreviewDeinterlace(&mode);
    EXPECT_EQ(9, mode);
    EXPECT_EQ(S_FALSE, tee->SetAudioRateScale(1.0));
    // Zero, a negative, NaN and both infinities are refused, and the refusals leave the stored
    // scale at 1.0.
    for (double bad :
         {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(E_INVALIDARG, tee->SetAudioRateScale(bad)) << bad;
    double scale = 0;
    tee->GetAudioRateScale(&scale);
    EXPECT_EQ(1.0, scale);
    // A negative period reads back as 0, while the length is kept as given.
    EXPECT_EQ(S_OK, tee->SetAudioSkip(-5, 100));
    int64_t period = 1, length = 1;
    tee->GetAudioSkip(&period, &length);
    EXPECT_EQ(0, period);
    EXPECT_EQ(100, length);
    // The frame skip count is stored unchecked, INT_MIN and INT_MAX included.
    for (int n : {INT_MIN, -1, INT_MAX}) {
        EXPECT_EQ(S_OK, tee->SetVideoFramesSkip(n));
        int got = 0;
        tee->GetVideoFramesSkip(&got);
        EXPECT_EQ(n, got);
    }
    // A null record zeroes the properties, the deinterlace mode with them.
    EXPECT_EQ(S_OK, tee->SetVideoProps(nullptr));
    tee->GetPreviewDeinterlace(&mode);
    EXPECT_EQ(eFWD_None, mode);
    SPreviewVideoProps props{};
    // After the null call zeroed everything, an all-zero record changes nothing, hence S_FALSE; a
    // negative crop margin is then refused.
    EXPECT_EQ(S_FALSE, tee->SetVideoProps(&props));
    props.rcCropInput.left = -1;
    EXPECT_EQ(E_INVALIDARG, tee->SetVideoProps(&props));
    props.rcCropInput.left = 0;
    props.nBorderColor = 0x123456;
    props.nApsectX = 16;
    EXPECT_EQ(S_OK, tee->SetVideoProps(&props));
    SPreviewVideoProps back{};
    tee->GetVideoProps(&back);
    // The whole record round-trips, border colour and nApsectX included.
    EXPECT_EQ(0, std::memcmp(&props, &back, sizeof(props)));

    // OnlyRawVideo changes only while the input is unconnected.
    EXPECT_EQ(S_OK, tee->OnlyRawVideo(1));
    ConnectInput(MakeVideoType(16, 8), 256);
    // Once connected, OnlyRawVideo is refused with VFW_E_ALREADY_CONNECTED and the raw-only flag
    // stays 1.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, tee->OnlyRawVideo(0));
    LONG raw = 0;
    EXPECT_EQ(S_OK, tee->IsRawVideo(&raw));
    EXPECT_EQ(1, raw);
}

TEST_F(ForkwiseGraph, MarginsThatLeaveNoPictureAreRefused)
{
    ConnectInput(Interlaced(), kYuy2Frame);
    struct Case {
        RECT crop, borders;
        HRESULT hr;
    };
    // Margins are checked against the connected 720x576 input: a crop of 8+8 and 4+4 leaves 704 by
    // 568 and is taken; 360+360 crops all 720 columns and borders of 300+276 fill all 576 rows,
    // leaving no picture; INT_MAX pairs, whose sum overflows an int, and a negative border are
    // refused too.
    const Case cases[] = {
        {{8, 4, 8, 4}, {0, 0, 0, 0}, S_OK},
        {{360, 0, 360, 0}, {0, 0, 0, 0}, E_INVALIDARG},
        {{0, 0, 0, 0}, {0, 300, 0, 276}, E_INVALIDARG},
        {{INT_MAX, 0, INT_MAX, 0}, {0, 0, 0, 0}, E_INVALIDARG},
        {{0, 0, 0, 0}, {0, INT_MAX, 0, INT_MAX}, E_INVALIDARG},
        {{0, 0, 0, 0}, {-1, 0, 0, 0}, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SPreviewVideoProps p{};
        p.rcCropInput = c.crop;
        p.rcOutputBorders = c.borders;
        EXPECT_EQ(c.hr, tee->SetVideoProps(&p)) << c.crop.left << " " << c.borders.top;
    }
    SPreviewVideoProps back{};
    tee->GetVideoProps(&back);
    // Only the first case was stored: each refused call leaves the earlier record in place, so the
    // left crop still reads 8.
    EXPECT_EQ(8, back.rcCropInput.left);
}

TEST_F(ForkwiseGraph, CompressedVideoIsRefusedWhileOnlyRawVideo)
{
    source->SetMediaTypes({CompressedType()});
    // With the default OnlyRawVideo(1) the direct connection of the H.264 type fails; switching it
    // off while unconnected lets the same type through.
    EXPECT_NE(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    EXPECT_EQ(S_OK, tee->OnlyRawVideo(0));
    EXPECT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    // The preview takes it only as the input's own type.
    CTestMediaType other = CompressedType();
    GetVideoInfoHeader(other.get())->bmiHeader.biWidth = 32;
    // For a compressed input the preview takes only an equal type: changing just the width from 64
    // to 32 gets S_FALSE.
    EXPECT_EQ(S_FALSE, preview->QueryAccept(other.get()));
    EXPECT_EQ(S_OK, preview->QueryAccept(CompressedType().get()));
}

// The preview type derived from an interlaced 720x576 YUY2 input under each
// deinterlace mode and margins, in both format layouts.
TEST_F(ForkwiseGraph, PreviewTypeFollowsTheSettings)
{
    struct Case {
        const GUID* format;
        eFWDeinterlace mode;
        RECT crop;
        REFERENCE_TIME avg;
        DWORD flags;
        RECT source, target;
    };
    // The eFWD_None row shows the input's own 400000 per frame; DoubleRate halves it to 200000,
    // and only eFWD_None keeps the interlace flag; a crop of 8,4,8,4 gives rcSource 8,4,712,572
    // (720 - 8, 576 - 4) while rcTarget stays the full 720x576 frame.
    const Case cases[] = {
        {&FORMAT_VideoInfo2, eFWD_DoubleRate, {0, 0, 0, 0}, 200000, 0, {0, 0, kW, kH}, {0, 0, kW, kH}},
        {&FORMAT_VideoInfo2, eFWD_Progressive, {0, 0, 0, 0}, 400000, 0, {0, 0, kW, kH}, {0, 0, kW, kH}},
        {&FORMAT_VideoInfo2, eFWD_None, {0, 0, 0, 0}, 400000, AMINTERLACE_IsInterlaced, {0, 0, kW, kH}, {0, 0, kW, kH}},
        {&FORMAT_VideoInfo2, eFWD_OneField, {8, 4, 8, 4}, 400000, 0, {8, 4, 712, 572}, {0, 0, kW, kH}},
        {&FORMAT_VideoInfo, eFWD_DoubleRate, {8, 4, 8, 4}, 200000, 0, {8, 4, 712, 572}, {0, 0, kW, kH}},
    };
    ConnectInput(Interlaced(), kYuy2Frame);
    for (const Case& c : cases) {
        SPreviewVideoProps p{};
        p.eDeinterlace = c.mode;
        p.rcCropInput = c.crop;
        // The record is stored before the reconnect below, since the preview type is derived only
        // when the input connects.
        tee->SetVideoProps(&p);
        CTestMediaType input = Interlaced(MEDIASUBTYPE_YUY2.Data1, *c.format);
        // The preview derives its type from the input when the input connects.
        graph->Disconnect(in);
        graph->Disconnect(source->Output());
        ConnectInput(input, kYuy2Frame);
        std::vector<CTestMediaType> offered = Offered(preview);
        ASSERT_FALSE(offered.empty());
        const AM_MEDIA_TYPE* t = offered[0].get();
        EXPECT_EQ(c.avg, GetAvgTimePerFrame(t)) << c.mode;
        RECT src{}, dst{};
        // Only the VIDEOINFOHEADER2 layout carries interlace flags; the VIDEOINFOHEADER case
        // compares its rectangles alone.
        if (const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(t)) {
            EXPECT_EQ(c.flags, v2->dwInterlaceFlags) << c.mode;
            src = v2->rcSource;
            dst = v2->rcTarget;
        } else if (const VIDEOINFOHEADER* v1 = GetVideoInfoHeader(t)) {
            src = v1->rcSource;
            dst = v1->rcTarget;
        }
        EXPECT_EQ(0, std::memcmp(&c.source, &src, sizeof(RECT))) << c.mode;
        EXPECT_EQ(0, std::memcmp(&c.target, &dst, sizeof(RECT))) << c.mode;
    }
}

TEST_F(ForkwiseGraph, AudioRateScaleGivesTheScaledRate)
{
    // 19200 bytes per buffer is 100 ms of 48 kHz stereo at four bytes a sample frame.
    ConnectInput(MakeAudioType(48000, 2), 19200);
    EXPECT_EQ(S_OK, tee->SetAudioRateScale(1.001));
    std::vector<CTestMediaType> offered = Offered(preview);
    ASSERT_EQ(1u, offered.size());
    const WAVEFORMATEX* wfx = GetWaveFormat(offered[0].get());
    ASSERT_NE(nullptr, wfx);
    EXPECT_EQ(WAVE_FORMAT_PCM, wfx->wFormatTag);
    // 48000 * 1.001 = 48048 samples a second; the block stays 2 channels * 2 bytes = 4, so the
    // byte rate is 48048 * 4 = 192,192.
    EXPECT_EQ(48048u, wfx->nSamplesPerSec);
    EXPECT_EQ(2, wfx->nChannels);
    EXPECT_EQ(16, wfx->wBitsPerSample);
    EXPECT_EQ(4, wfx->nBlockAlign);
    EXPECT_EQ(48048u * 4, wfx->nAvgBytesPerSec);
    EXPECT_EQ(S_OK, tee->SetAudioRateScale(1.0));
    offered = Offered(preview);
    ASSERT_EQ(1u, offered.size());
    // At scale 1.0 the offered type equals the input's type field for field.
    EXPECT_TRUE(IsEqualMediaType(MakeAudioType(48000, 2).get(), offered[0].get()));
    // Connected with the scaled type.
    EXPECT_EQ(S_OK, tee->SetAudioRateScale(1.001));
    // The scaled rate holds for the actual connection too, not only for the offered list.
    ASSERT_EQ(S_OK, ConnectPreview());
    EXPECT_EQ(48048u, GetWaveFormat(PreviewConnectionType().get())->nSamplesPerSec);
}

TEST_F(ForkwiseGraph, OfferedTypesListEveryConvertibleFormatOnce)
{
    struct Case {
        const GUID* input;
        std::vector<Entry> head;  // before the table formats
    };
    // A YUY2 input is offered its own type twice in VIDEOINFOHEADER2 ahead of the 14 table
    // entries; HDYC also gets UYVY in both layouts before the table; I420 and RGB24 get the table
    // alone.
    const Case cases[] = {
        {&MEDIASUBTYPE_YUY2, {{MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2}, {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2}}},
        {&MEDIASUBTYPE_HDYC,
         {{MEDIASUBTYPE_HDYC, FORMAT_VideoInfo2},
          {MEDIASUBTYPE_HDYC, FORMAT_VideoInfo2},
          {MEDIASUBTYPE_UYVY, FORMAT_VideoInfo},
          {MEDIASUBTYPE_UYVY, FORMAT_VideoInfo2}}},
        // No own entries: the list starts with the table, each type once.
        {&MEDIASUBTYPE_I420, {}},
        {&MEDIASUBTYPE_RGB24, {}},
    };
    for (const Case& c : cases) {
        graph->Disconnect(in);
        graph->Disconnect(source->Output());
        // Four bytes per pixel, 720 * 576 * 4 = 1,658,880, covers every input subtype in the
        // cases.
        ConnectInput(MakeRawVideoType(c.input->Data1, kW, kH, {.format = FORMAT_VideoInfo2}), kW * kH * 4);
        std::vector<Entry> want = c.head;
        for (const Entry& e : TableFormats())
            want.push_back(e);
        ExpectList(Offered(preview), want);
    }
}

TEST_F(ForkwiseGraph, PreviewAcceptsConvertibleVideoOfAnySize)
{
    // With the input unconnected the preview refuses even RGB32; once connected it takes table
    // subtypes at any size (RGB32 320x240, YV12 64x48) but not RGB565, compressed video or audio.
    EXPECT_EQ(S_FALSE, preview->QueryAccept(MakeRawVideoType(MEDIASUBTYPE_RGB32.Data1, 320, 240).get()));
    ConnectInput(Interlaced(), kYuy2Frame);
    EXPECT_EQ(S_OK, preview->QueryAccept(MakeRawVideoType(MEDIASUBTYPE_RGB32.Data1, 320, 240).get()));
    EXPECT_EQ(S_OK, preview->QueryAccept(MakeRawVideoType(MEDIASUBTYPE_YV12.Data1, 64, 48).get()));
    EXPECT_EQ(S_FALSE, preview->QueryAccept(MakeRawVideoType(MEDIASUBTYPE_RGB565.Data1, kW, kH).get()));
    EXPECT_EQ(S_FALSE, preview->QueryAccept(CompressedType().get()));
    EXPECT_EQ(S_FALSE, preview->QueryAccept(MakeAudioType().get()));
}

TEST_F(ForkwiseGraph, PreviewAllocatorHoldsSixPicturesAtLeast)
{
    // Input buffers of 829,440 + 4096 = 833,536 bytes, larger than one YUY2 frame.
    ConnectInput(Interlaced(), kYuy2Frame + 4096);
    previewSink->SetAcceptedTypes({MakeRawVideoType(MEDIASUBTYPE_RGB32.Data1, kW, kH)});
    ASSERT_EQ(S_OK, ConnectPreview());
    CTestMediaType t = PreviewConnectionType();
    EXPECT_EQ(MEDIASUBTYPE_RGB32, t.get()->subtype);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_NE(nullptr, previewSink->NotifiedAllocator());
    previewSink->NotifiedAllocator()->GetProperties(&props);
    // At least six buffers, each able to hold one 720x576 RGB32 picture of 1,658,880 bytes.
    EXPECT_GE(props.cBuffers, 6);
    EXPECT_GE(props.cbBuffer, kW * kH * 4);
    // A preview picture smaller than the input's buffers: the buffers are
    // still as large as the input's.
    graph->Disconnect(preview);
    graph->Disconnect(previewSink->Input());
    // An empty list lifts the RGB32-only rule, so the sink takes the YV12 type handed to
    // ConnectPreview.
    previewSink->SetAcceptedTypes({});
    ASSERT_EQ(S_OK, ConnectPreview(MakeRawVideoType(MEDIASUBTYPE_YV12.Data1, 64, 48).get()));
    previewSink->NotifiedAllocator()->GetProperties(&props);
    // A 64x48 YV12 picture needs only 4608 bytes at 12 bits a pixel, yet each buffer is still at
    // least the input's 833,536.
    EXPECT_GE(props.cbBuffer, kYuy2Frame + 4096);
}

}  // namespace
