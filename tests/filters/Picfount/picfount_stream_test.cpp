// The still-picture source streaming into the recording sink: segments,
// times, end of stream, slideshows, the stride a sink asks for and seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include "framework/allocator_core.h"
#include "framework/allocator_memory.h"
#include "framework/raw_format.h"
#include "limited_allocator.h"
#include "picfount_fixture.h"

namespace {

constexpr DWORD kARGB32 = 0x773C9AC0;
constexpr DWORD kYUY2 = 0x32595559;
constexpr REFERENCE_TIME kFrame = 400000;

using Kind = ScriptStep::Kind;

// Every 4-byte pixel of a payload equals `pixel`.
bool AllPixels(const std::vector<BYTE>& payload, const BYTE (&pixel)[4])
{
    if (payload.empty() || payload.size() % 4)
        return false;
    for (size_t i = 0; i < payload.size(); i += 4)
        if (std::memcmp(payload.data() + i, pixel, 4) != 0)
            return false;
    return true;
}

// The events from the first one of `kind` on.
std::vector<RecordedEvent> From(const std::vector<RecordedEvent>& events, Kind kind, size_t skip = 0)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == kind && skip-- == 0)
            return std::vector<RecordedEvent>(events.begin() + static_cast<long>(i), events.end());
    return {};
}

using PicfountStream = PicfountGraph;

TEST_F(PicfountStream, RedCountedStreamEndsAfterThreeFrames)
{
    ASSERT_EQ(S_OK, Output(kARGB32, 64, 48));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"red")));
    StopAt(1200000);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, control->Pause());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(5));

    const std::vector<RecordedEvent> e = sink->Events();
    ASSERT_EQ(5u, e.size());
    EXPECT_EQ(Kind::NewSegment, e[0].kind);
    EXPECT_EQ(0, e[0].start);
    EXPECT_EQ(1200000, e[0].stop);
    EXPECT_EQ(1.0, e[0].rate);
    const BYTE red[4] = {0x00, 0x00, 0xFF, 0xFF};
    for (int i = 0; i < 3; ++i) {
        const RecordedEvent& s = e[static_cast<size_t>(i) + 1];
        ASSERT_EQ(Kind::Sample, s.kind) << i;
        EXPECT_EQ(64u * 48 * 4, s.payload.size());
        EXPECT_TRUE(AllPixels(s.payload, red)) << i;
        EXPECT_EQ(S_OK, s.timeResult);
        EXPECT_EQ(i * kFrame, s.start);
        EXPECT_EQ((i + 1) * kFrame, s.stop);
        EXPECT_EQ(S_OK, s.mediaTimeResult);
        EXPECT_EQ(i, s.mediaStart);
        EXPECT_EQ(i + 1, s.mediaStop);
        EXPECT_TRUE(s.syncPoint);
        EXPECT_EQ(i == 0, s.discontinuity) << i;
    }
    EXPECT_EQ(Kind::EndOfStream, e[4].kind);
}

TEST_F(PicfountStream, SlideshowShowsOnePicturePerFrameThenEnds)
{
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 4));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"red|green|blue")));
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(5));
    const std::vector<RecordedEvent> e = sink->Events();
    ASSERT_EQ(5u, e.size());
    const BYTE colours[3][4] = {{0, 0, 0xFF, 0xFF}, {0, 0xFF, 0, 0xFF}, {0xFF, 0, 0, 0xFF}};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(AllPixels(e[static_cast<size_t>(i) + 1].payload, colours[i])) << i;
    EXPECT_EQ(Kind::EndOfStream, e[4].kind);
}

TEST_F(PicfountStream, SlideshowOfFilesAndAColourShowsEachInTurn)
{
    const pictest::TempDir dir;
    const pictest::Bgra bmp{10, 20, 30, 255}, tga{40, 50, 60, 255}, png{70, 80, 90, 255};
    dir.Write("one.bmp", pictest::MakeBmp(pictest::BmpSpec{24, 16, 8}, Plain(16, 8, bmp)));
    dir.Write("two.tga", MakeTga24(Plain(16, 8, tga)));
    ASSERT_TRUE(pictest::WritePng(dir.path() + "/three.png", Plain(16, 8, png), false));
    const std::u16string list =
        dir.Wide("one.bmp") + u"|" + dir.Wide("two.tga") + u"|" + dir.Wide("three.png") + u"|blue";

    ASSERT_EQ(S_OK, Output(kARGB32, 16, 8));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(list.c_str())));
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(6));
    const std::vector<RecordedEvent> e = sink->Events();
    ASSERT_EQ(6u, e.size());
    const BYTE want[4][4] = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {0xFF, 0, 0, 0xFF}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Kind::Sample, e[static_cast<size_t>(i) + 1].kind) << i;
        EXPECT_TRUE(AllPixels(e[static_cast<size_t>(i) + 1].payload, want[i])) << i;
    }
    EXPECT_EQ(Kind::EndOfStream, e[5].kind);
}

TEST_F(PicfountStream, FramesUseTheStrideTheSinkConnectsWith)
{
    // Set while unconnected, then a sink that takes the same picture with
    // wider rows.
    const CTestMediaType set = MakeRawVideoType(kYUY2, 640, 480);
    ASSERT_EQ(S_OK, config->SetFormat(const_cast<AM_MEDIA_TYPE*>(set.get())));
    const TypeFacts f = Facts(Format().get());
    EXPECT_EQ(kYUY2, f.fourcc);
    EXPECT_EQ(640, f.width);
    EXPECT_EQ(480, f.height);

    const CTestMediaType wide = MakeRawVideoType(kYUY2, 640, 480, {.rowWidth = 704});
    StopAt(2 * kFrame);
    ASSERT_EQ(S_OK, Connect(wide.get()));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(4));
    const std::vector<RecordedEvent> samples = Samples();
    ASSERT_EQ(2u, samples.size());
    for (const RecordedEvent& s : samples) {
        EXPECT_EQ(704u * 2 * 480, s.payload.size());
        EXPECT_EQ(704, Facts(s.pinType.get()).rowWidth);
    }
}

TEST_F(PicfountStream, SeekWhileRunningFlushesAndOpensANewSegment)
{
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 2));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"white")));
    StopAt(40 * kFrame);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitSamples(3));

    LONGLONG current = 30 * kFrame;
    ASSERT_EQ(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    // The stream ends at frame 40 again: its end of stream closes the wait.
    ASSERT_TRUE(sink->WaitEvents(1));
    for (int i = 0; i < 500 && From(From(sink->Events(), Kind::EndFlush), Kind::EndOfStream).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::vector<RecordedEvent> all = sink->Events();
    const std::vector<RecordedEvent> flushed = From(all, Kind::BeginFlush);
    ASSERT_FALSE(flushed.empty());
    ASSERT_EQ(Kind::EndFlush, flushed.at(1).kind);
    const std::vector<RecordedEvent> segment = From(flushed, Kind::NewSegment);
    ASSERT_GE(segment.size(), 12u);
    EXPECT_EQ(30 * kFrame, segment[0].start);
    EXPECT_EQ(40 * kFrame, segment[0].stop);
    for (size_t i = 1; i <= 10; ++i) {
        ASSERT_EQ(Kind::Sample, segment[i].kind) << i;
        EXPECT_EQ(static_cast<LONGLONG>(29 + i), segment[i].mediaStart) << i;
        EXPECT_EQ(static_cast<LONGLONG>(i - 1) * kFrame, segment[i].start) << i;
        EXPECT_EQ(i == 1, segment[i].discontinuity) << i;
    }
    EXPECT_EQ(Kind::EndOfStream, segment[11].kind);
}

TEST_F(PicfountStream, StopThenPauseGoesOnWithTheNextFrame)
{
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 2));
    StopAt(2 * kFrame);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(4));
    ASSERT_EQ(S_OK, control->Stop());

    // Moving the end flushes the sink, while stopped too.
    StopAt(4 * kFrame);
    const std::vector<RecordedEvent> flush = sink->Events();
    ASSERT_EQ(6u, flush.size());
    EXPECT_EQ(Kind::BeginFlush, flush[4].kind);
    EXPECT_EQ(Kind::EndFlush, flush[5].kind);
    sink->Clear();
    ASSERT_EQ(S_OK, control->Pause());
    ASSERT_TRUE(sink->WaitEvents(4));
    const std::vector<RecordedEvent> e = sink->Events();
    ASSERT_EQ(4u, e.size());
    EXPECT_EQ(Kind::NewSegment, e[0].kind);
    EXPECT_EQ(2 * kFrame, e[0].start);
    EXPECT_EQ(2, e[1].mediaStart);
    EXPECT_EQ(0, e[1].start);
    EXPECT_TRUE(e[1].discontinuity);
    EXPECT_EQ(3, e[2].mediaStart);
    EXPECT_EQ(kFrame, e[2].start);
    EXPECT_FALSE(e[2].discontinuity);
    EXPECT_EQ(Kind::EndOfStream, e[3].kind);
}

TEST_F(PicfountStream, AllocatorHoldsTwoFramesWhoeverOffersIt)
{
    for (bool sinkOffers : {true, false}) {
        SCOPED_TRACE(sinkOffers ? "the sink's allocator" : "the pin's own allocator");
        sink->SetOffersAllocator(sinkOffers);
        ASSERT_EQ(S_OK, Output(kARGB32, 32, 16));
        StopAt(2 * kFrame);
        ASSERT_EQ(S_OK, Connect());
        ALLOCATOR_PROPERTIES props{};
        ASSERT_NE(nullptr, sink->NotifiedAllocator());
        ASSERT_EQ(S_OK, sink->NotifiedAllocator()->GetProperties(&props));
        EXPECT_GE(props.cBuffers, 2);
        EXPECT_GE(props.cbBuffer, 32 * 16 * 4);
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(sink->WaitEvents(4));
        EXPECT_EQ(2u, Samples().size());
        ASSERT_EQ(S_OK, control->Stop());
        ASSERT_EQ(S_OK, out->Disconnect());  // the sink's side goes with it
        sink->Clear();
        LONGLONG start = 0;
        ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    }
}

// A downstream allocator that cannot give two buffers of the frame is not
// used: the pin streams from an allocator of its own. A sink that takes no
// allocator at all fails the connection, and the filter stays stopped and
// unconnected, ready for the next connection.
TEST_F(PicfountStream, ADownstreamAllocatorShortOfTwoBuffersIsReplaced)
{
    struct Case {
        const char* what;
        LONG grant;
        HRESULT refusal;
    } cases[] = {
        {"a single buffer", 1, S_OK},
        {"SetProperties fails", 8, E_OUTOFMEMORY},
    };
    const BYTE red[4] = {0x00, 0x00, 0xFF, 0xFF};
    ASSERT_EQ(S_OK, Output(kARGB32, 32, 16));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"red")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<LimitedAllocator> offered;
        offered.Attach(new LimitedAllocator(c.grant, c.refusal));
        sink->SetOfferedAllocator(offered.Get());
        StopAt(2 * kFrame);
        ASSERT_EQ(S_OK, Connect());
        IMemAllocator* used = sink->NotifiedAllocator();
        ASSERT_NE(nullptr, used);
        EXPECT_FALSE(IsSameComObject(used, offered.Get()));
        ALLOCATOR_PROPERTIES props{};
        ASSERT_EQ(S_OK, used->GetProperties(&props));
        EXPECT_GE(props.cBuffers, 2);
        EXPECT_GE(props.cbBuffer, 32 * 16 * 4);
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(sink->WaitEvents(4));
        const std::vector<RecordedEvent> samples = Samples();
        ASSERT_EQ(2u, samples.size());
        for (const RecordedEvent& e : samples)
            EXPECT_TRUE(AllPixels(e.payload, red));
        ASSERT_EQ(S_OK, control->Stop());
        EXPECT_EQ(0, offered->commits.load());
        ASSERT_EQ(S_OK, out->Disconnect());
        sink->Clear();
        LONGLONG start = 0;
        ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    }
    sink->SetOfferedAllocator(nullptr);

    sink->SetNotifyResult(E_ACCESSDENIED);
    EXPECT_EQ(E_ACCESSDENIED, Connect());
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(&peer));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, sink->Input()->ConnectedTo(&peer));
    EXPECT_EQ(VFW_E_WRONG_STATE, filter->Pause());
    EXPECT_EQ(State_Stopped, State());

    sink->SetNotifyResult(S_OK);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(4));
    EXPECT_EQ(2u, Samples().size());
}

// A type the downstream allocator attaches to a sample becomes the pin's;
// a frame that does not fit the sample's buffer under that type is not written.
TEST_F(PicfountStream, TypeAttachedByTheAllocatorIsTakenOver)
{
    struct Case {
        const char* what;
        int rowWidth;
        REFERENCE_TIME avg;
        size_t samples;
    } cases[] = {
        {"another rate", 32, 333667, 3},
        {"rows wider than the buffers", 48, 400000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, Output(kARGB32, 32, 16));
        StopAt(3 * kFrame);
        ASSERT_EQ(S_OK, Connect());
        ComPtr<IMemAllocatorEx> allocator;
        ASSERT_EQ(S_OK,
                  sink->NotifiedAllocator()->QueryInterface(IID_IMemAllocatorEx, reinterpret_cast<void**>(&allocator)));
        const CTestMediaType next = MakeRawVideoType(kARGB32, 32, 16, {.avg = c.avg, .rowWidth = c.rowWidth});
        ASSERT_EQ(S_OK, allocator->SetPendingMediaType(next.get()));
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(sink->WaitEvents(c.samples ? c.samples + 2 : 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<RecordedEvent> samples = Samples();
        ASSERT_EQ(c.samples, samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(static_cast<LONGLONG>(i) * c.avg, samples[i].start) << i;
            EXPECT_EQ(i == 0, samples[i].typeChange.IsSet()) << i;
        }
        const TypeFacts f = Facts(Format().get());
        EXPECT_EQ(c.rowWidth, f.rowWidth);
        EXPECT_EQ(c.avg, f.avg);
        ASSERT_EQ(S_OK, control->Stop());
        ASSERT_EQ(S_OK, out->Disconnect());
        sink->Clear();
        LONGLONG start = 0;
        ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    }
}

TEST_F(PicfountStream, RefusedSampleIdlesTheThreadUntilASeek)
{
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 2));
    ASSERT_EQ(S_OK, Connect());
    sink->FailFrom(0, S_FALSE);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitSamples(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, sink->SampleCount());

    // A seek wakes it for one more sample, which is refused again.
    LONGLONG current = 0;
    ASSERT_EQ(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    EXPECT_TRUE(sink->WaitSamples(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(2, sink->SampleCount());
}

}  // namespace
