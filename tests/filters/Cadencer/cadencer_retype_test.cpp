// The frame rate converter given a new picture size while it streams, and
// a new output rate while stopped: whole frames and gap frames of the new
// picture reach the sink, in place and in copy mode, and the upstream
// allocator stays the upstream's.
#include <gtest/gtest.h>

#include "cadencer_fixture.h"
#include "framework/media_type.h"
#include "limited_allocator.h"
#include "platform/vmem.h"
#include "watchdog.h"

namespace {

constexpr int kWide = 2 * kWidth;
constexpr LONG kWideBytes = kWide * 2 * kHeight;

// Frame i of 25 fps, `width` pixels wide: every line its own value.
ScriptStep WideFrame(int i, int width = kWide)
{
    ScriptStep s;
    s.payload.resize(static_cast<size_t>(width) * 2 * kHeight);
    for (size_t b = 0; b < s.payload.size(); ++b)
        s.payload[b] = static_cast<BYTE>(i * 37 + static_cast<int>(b / (width * 2)) * 13 + 5);
    s.start = i * 400000;
    s.stop = s.start + 400000;
    return s;
}

// How the output comes by its buffers.
enum class Buffers {
    InPlace,           // the upstream's own
    ReadOnlyUpstream,  // the sink's (copy mode): the upstream's are read-only and too few
};

class CadencerBuffers : public CadencerGraph {
protected:
    // Source -> converter -> sink at 16 x 8, 25 fps in, 50 fps out; the sink
    // states no buffer size. The source's buffers hold the wide picture too.
    void ConnectFor(Buffers b)
    {
        if (b == Buffers::ReadOnlyUpstream) {
            source->SetReadOnly(true);
            source->SetOwnAllocatorOnly(true);
            sink->SetRequirements(ALLOCATOR_PROPERTIES{6, 0, 1, 0});
        }
        ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
        ASSERT_NO_FATAL_FAILURE(Connect(MakeVideoType(kWidth, kHeight, 400000), kWideBytes, 4));
        upstream = source->OutputPin()->GetAllocator();
        ASSERT_NE(nullptr, upstream);
        ASSERT_EQ(b == Buffers::InPlace, IsSameComObject(upstream, sink->NotifiedAllocator()));
    }

    // Before a reconnection while stopped: the upstream has the 6 buffers
    // the sink asked for by now, so asking for one more keeps the output of
    // copy mode on the sink's allocator.
    void KeepCopyMode(Buffers b)
    {
        if (b == Buffers::ReadOnlyUpstream)
            sink->SetRequirements(ALLOCATOR_PROPERTIES{7, 0, 1, 0});
    }

    // Pushes wide frames 0 .. count-1 into `slots` output slots each: each
    // goes out whole, and the slots after each but the last get whole
    // copies of it. The upstream allocator stays committed; a sink in copy
    // mode holds the output's, with buffers for the picture.
    void ExpectWideFramesWhole(int count, int slots)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(S_OK, source->PushStep(WideFrame(i))) << i;
        const std::vector<RecordedEvent> s = Samples();
        ASSERT_EQ(static_cast<size_t>((count - 1) * slots + 1), s.size());
        for (size_t k = 0; k < s.size(); ++k) {
            EXPECT_EQ(WideFrame(static_cast<int>(k) / slots).payload, s[k].payload) << k;
            EXPECT_EQ(static_cast<LONGLONG>(k) * 400000 / slots, s[k].start) << k;
        }
        EXPECT_LT(0, CountFreeBuffers(upstream)) << "the upstream allocator stays committed";
        if (!IsSameComObject(upstream, sink->NotifiedAllocator())) {
            ALLOCATOR_PROPERTIES props{};
            ASSERT_EQ(S_OK, sink->NotifiedAllocator()->GetProperties(&props));
            EXPECT_LE(kWideBytes, props.cbBuffer);
        }
    }

    IMemAllocator* upstream = nullptr;
};

struct RetypeCase {
    const char* name;
    Buffers buffers;
    FILTER_STATE state;  // the filter's state at the new type
};

class CadencerRetype : public CadencerBuffers, public ::testing::WithParamInterface<RetypeCase> {};

// Paused or running, a wider picture from upstream: the converter's copies
// and gap frames hold all of it, though the sink states no buffer size.
TEST_P(CadencerRetype, AWiderPictureGoesOutWhole)
{
    Watchdog dog(std::chrono::seconds(120));
    const RetypeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectFor(c.buffers));
    const CTestMediaType wide = MakeVideoType(kWide, kHeight, 400000);
    if (c.state == State_Stopped) {
        // The upstream connects anew with the new type; the converter has
        // the graph reconnect its output with it.
        source->SetMediaTypes({wide});
        ASSERT_EQ(S_OK, graph->Disconnect(source->Output()));  // both ends
        ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, wide.get()));
        upstream = source->OutputPin()->GetAllocator();
    } else {
        ASSERT_EQ(S_OK, c.state == State_Paused ? control->Pause() : control->Run());
        ASSERT_EQ(S_OK, in->ReceiveConnection(source->Output(), wide.get()));
    }
    // Stopped, the reconnection may choose anew: a read-only upstream that
    // now has the buffers the sink asks for serves it too.
    if (c.state != State_Stopped) {
        EXPECT_EQ(c.buffers == Buffers::InPlace, IsSameComObject(upstream, sink->NotifiedAllocator()));
    }
    ASSERT_EQ(S_OK, control->Run());
    ExpectWideFramesWhole(3, 2);
    ASSERT_EQ(S_OK, control->Stop());
}

INSTANTIATE_TEST_SUITE_P(Cases, CadencerRetype,
                         ::testing::Values(RetypeCase{"InPlaceStopped", Buffers::InPlace, State_Stopped},
                                           RetypeCase{"ReadOnlyStopped", Buffers::ReadOnlyUpstream, State_Stopped},
                                           RetypeCase{"InPlacePaused", Buffers::InPlace, State_Paused},
                                           RetypeCase{"InPlaceRunning", Buffers::InPlace, State_Running},
                                           RetypeCase{"CopyPaused", Buffers::ReadOnlyUpstream, State_Paused},
                                           RetypeCase{"CopyRunning", Buffers::ReadOnlyUpstream, State_Running}),
                         [](const ::testing::TestParamInfo<RetypeCase>& i) { return std::string(i.param.name); });

class CadencerNewRate : public CadencerBuffers, public ::testing::WithParamInterface<Buffers> {};

// A wider picture while running, then a new output rate while stopped: the
// reconnection it makes keeps buffers that hold the picture.
TEST_P(CadencerNewRate, KeepsBuffersForThePicture)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(ConnectFor(GetParam()));
    ASSERT_EQ(S_OK, control->Run());
    const CTestMediaType wide = MakeVideoType(kWide, kHeight, 400000);
    ASSERT_EQ(S_OK, in->ReceiveConnection(source->Output(), wide.get()));
    ASSERT_EQ(S_OK, control->Stop());
    KeepCopyMode(GetParam());
    ASSERT_EQ(S_OK, rate->SetOutputRate(100000));
    upstream = source->OutputPin()->GetAllocator();
    ASSERT_EQ(GetParam() == Buffers::InPlace, IsSameComObject(upstream, sink->NotifiedAllocator()));
    ASSERT_EQ(S_OK, control->Run());
    ExpectWideFramesWhole(3, 4);
    ASSERT_EQ(S_OK, control->Stop());
}

INSTANTIATE_TEST_SUITE_P(Modes, CadencerNewRate, ::testing::Values(Buffers::InPlace, Buffers::ReadOnlyUpstream),
                         [](const ::testing::TestParamInfo<Buffers>& i) {
                             return std::string(i.param == Buffers::InPlace ? "InPlace" : "Copy");
                         });

// Copy mode, running, a picture wider than the sink's allocator can give
// buffers for: no copy can be made, so nothing goes out (no empty sample,
// no gap frame) and upstream hears of the failure.
TEST_F(CadencerBuffers, CopyModeDeliversNoCopyThatFailed)
{
    Watchdog dog(std::chrono::seconds(120));
    ComPtr<LimitedAllocator> capped;
    capped.Attach(new LimitedAllocator());
    sink->SetOfferedAllocator(capped);
    ASSERT_NO_FATAL_FAILURE(ConnectFor(Buffers::ReadOnlyUpstream));
    ASSERT_TRUE(IsSameComObject(capped, sink->NotifiedAllocator()));
    capped->cap = kFrameBytes;  // the sink's allocator cannot grow
    ASSERT_EQ(S_OK, control->Run());
    const CTestMediaType wide = MakeVideoType(kWide, kHeight, 400000);
    ASSERT_EQ(S_OK, in->ReceiveConnection(source->Output(), wide.get()));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(FAILED(source->PushStep(WideFrame(i)))) << i;
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_TRUE(Samples().empty());
}

// Copy mode on the output's own greedy allocator: the gap frame and the
// copy of every frame take no new buffer memory, the last buffer of each
// being kept until the next one of its kind is asked for, however slowly
// downstream takes them. A stop finds every buffer of both allocators back.
TEST_F(CadencerBuffers, CopyModeGapFramesNeedNoNewBufferMemory)
{
    Watchdog dog(std::chrono::seconds(120));
    sink->SetOffersAllocator(false);
    ASSERT_NO_FATAL_FAILURE(ConnectFor(Buffers::ReadOnlyUpstream));
    IMemAllocator* output = sink->NotifiedAllocator();
    ASSERT_NE(nullptr, output);
    for (eFR_Interlace mode : {eFRI_Progressive, eFRI_InterlacedTopFirst}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(S_OK, rate->SetInterlacing(mode));
        sink->Clear();
        ASSERT_EQ(S_OK, control->Run());
        long expected = 0;
        for (int i = 0; i < 12; ++i) {
            if (i == 4)
                VirtualAllocFailNth(1);  // from here a block commit fails
            // The sink holds the gap frame until the copy has its buffer
            // too, then lets both go back to back.
            sink->SetKeepSamples(true);
            ASSERT_EQ(S_OK, source->PushStep(Frame(i, 0, 400000)));
            expected += i == 0 ? 1 : 2;
            ASSERT_TRUE(sink->WaitSamples(expected)) << i;
            sink->ReleaseKept();
        }
        // Nothing was committed since: the armed failure is still waiting.
        ExpectArmedCommitFailureUnused();
        ASSERT_EQ(S_OK, control->Stop());
        ExpectUpstreamBuffersFree(source);
        ALLOCATOR_PROPERTIES props{};
        ASSERT_EQ(S_OK, output->GetProperties(&props));
        ASSERT_EQ(S_OK, output->Commit());
        EXPECT_EQ(props.cBuffers, CountFreeBuffers(output));
        output->Decommit();
    }
}

}  // namespace
