// The rate keeper on one thread: registration, the interface, the allocator
// rules, the PCM re-cut with its carry, and bad input. Every sample here is
// due at once (a large time ahead, or pacing off), so nothing waits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "framework/registration.h"
#include "paceward_fixture.h"
#include "platform/mapper.h"
#include "registration_check.h"

namespace {

constexpr REFERENCE_TIME kFarAhead = 100000000000;  // 10,000 s: everything is due

// Returns true at the first path that contains `text`; an empty snapshot gives false.
bool HasKeyWith(const RegistrySnapshot& snapshot, const std::string& text)
{
    for (const auto& [path, value] : snapshot)
        if (path.find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(PacewardGraph, RegistersInTheMakersCategoryOnly)
{
    // The snapshot `before` comes from the same call that ends the test, so it must hold no
    // category key. Registering must then add it.
    ASSERT_EQ(0, RunRegsvr(true));
    const RegistrySnapshot before = SnapshotRegistry();
    const std::string category = VgWideToUtf8(GuidKey(CLSID_VantrellFilterCategory));
    EXPECT_FALSE(HasKeyWith(before, category));
    ASSERT_EQ(0, RunRegsvr(false));
    const RegistrySnapshot after = SnapshotRegistry();

    ExpectScriptedServer(after, {&CLSID_CoPaceward, u"Paceward.CoPaceward", u"Vantrell Rate Keeper", &LIBID_PACEWARDLib,
                                 u"Paceward 1.0 Type Library"});
    EXPECT_TRUE(HasKeyWith(after, category));
    ExpectMapped(CLSID_CoPaceward, u"Vantrell Rate Keeper", {}, {&CLSID_VantrellFilterCategory});
    VgFilterRegistration reg;
    // Any answer but S_OK means the class id has no entry in the legacy category, so only the
    // category above lists the filter.
    EXPECT_NE(S_OK, VgQueryFilterRegistration(CLSID_LegacyAmFilterCategory, GuidKey(CLSID_CoPaceward).c_str(), &reg));

    // The object map holds the filter only: no page class.
    size_t classes = 0;
    // rfind at position 0 is a prefix test. Each class under HKCR\CLSID with an in-process
    // ThreadingModel value adds one.
    for (const auto& [path, value] : after)
        if (path.rfind("HKCR\\CLSID\\{", 0) == 0 && path.find("\\InprocServer32@ThreadingModel") != std::string::npos)
            ++classes;
    EXPECT_EQ(1u, classes);

    // The last filter of the category takes the category with it.
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before, SnapshotRegistry());
}

TEST_F(PacewardGraph, NewFilterPacesFortyMillisecondsAhead)
{
    int64_t ahead = 0;
    EXPECT_EQ(S_OK, pace->GetTimeAhead(&ahead));
    // kAhead is 400000 units of 100 ns, that is 40 ms.
    EXPECT_EQ(kAhead, ahead);
    EXPECT_EQ(E_POINTER, pace->GetTimeAhead(nullptr));
    LONG on = 7;
    // IsKeepRate answers by its return as well as its out value: S_OK with 1 when on, S_FALSE with
    // 0 when off. With a null pointer it answers by the return only.
    EXPECT_EQ(S_OK, pace->IsKeepRate(&on));
    EXPECT_EQ(1, on);
    EXPECT_EQ(S_OK, pace->KeepRate(0));
    EXPECT_EQ(S_FALSE, pace->IsKeepRate(&on));
    EXPECT_EQ(0, on);
    EXPECT_EQ(S_FALSE, pace->IsKeepRate(nullptr));
    // Any non-zero value turns pacing on, as -3 shows.
    EXPECT_EQ(S_OK, pace->KeepRate(-3));
    EXPECT_EQ(S_OK, pace->IsKeepRate(nullptr));
    for (int64_t v : {INT64_MIN, int64_t{-1}, int64_t{0}, INT64_MAX}) {
        EXPECT_EQ(S_OK, pace->SetTimeAhead(v));
        EXPECT_EQ(S_OK, pace->GetTimeAhead(&ahead));
        EXPECT_EQ(v, ahead);
    }
}

TEST_F(PacewardGraph, NoReconnectionWhileRunning)
{
    Connect(MakeVideoType(64, 48), 8192, 2);
    ASSERT_EQ(S_OK, rig.control->Run());
    CTestMediaType type = MakeVideoType(64, 48);
    // While running, the state check answers first. Once stopped, the pin is still connected, so
    // the second refusal comes from a separate check.
    EXPECT_EQ(VFW_E_NOT_STOPPED, rig.in->ReceiveConnection(source->Output(), type.get()));
    ASSERT_EQ(S_OK, rig.control->Stop());
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, rig.in->ReceiveConnection(source->Output(), type.get()));
}

ALLOCATOR_PROPERTIES PropertiesOf(IMemAllocator* a)
{
    ALLOCATOR_PROPERTIES p{};
    EXPECT_EQ(S_OK, a->GetProperties(&p));
    return p;
}

TEST_F(PacewardGraph, AudioUpstreamGetsEightBuffersOfItsOwnSize)
{
    Connect(MakeAudioType(), 19200, 4);
    // Connect asked for four 19200-byte buffers; for audio the source ends up with eight of the
    // same size.
    const ALLOCATOR_PROPERTIES connected = PropertiesOf(source->OutputPin()->GetAllocator());
    EXPECT_EQ(8, connected.cBuffers);
    EXPECT_EQ(19200, connected.cbBuffer);

    // A notified allocator of four buffers, with alignment and prefix.
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, rig.in.As(&mem));
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&allocator));
    ALLOCATOR_PROPERTIES want = {4, 19200, 16, 8}, actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&want, &actual));
    const ALLOCATOR_PROPERTIES before = PropertiesOf(allocator);
    EXPECT_EQ(4, before.cBuffers);
    // NotifyAllocator raises only cBuffers, here from 4 to 8, and leaves the size, alignment 16
    // and prefix 8 as they were set.
    EXPECT_EQ(S_OK, mem->NotifyAllocator(allocator, FALSE));
    const ALLOCATOR_PROPERTIES raised = PropertiesOf(allocator);
    EXPECT_EQ(8, raised.cBuffers);
    EXPECT_EQ(before.cbBuffer, raised.cbBuffer);
    EXPECT_EQ(16, raised.cbAlign);
    EXPECT_EQ(8, raised.cbPrefix);

    // One that cannot change (committed) ends the notification with E_FAIL.
    ComPtr<IMemAllocator> fixed;
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&fixed));
    ASSERT_EQ(S_OK, fixed->SetProperties(&want, &actual));
    ASSERT_EQ(S_OK, fixed->Commit());
    // A committed allocator cannot take new properties, so the notification returns E_FAIL and the
    // count stays four.
    EXPECT_EQ(E_FAIL, mem->NotifyAllocator(fixed, FALSE));
    EXPECT_EQ(4, PropertiesOf(fixed).cBuffers);
    fixed->Decommit();
}

TEST_F(PacewardGraph, VideoUpstreamKeepsItsBufferCount)
{
    Connect(MakeVideoType(64, 48), 8192, 2);
    // A video connection gets no raise and keeps the two buffers it asked for.
    EXPECT_EQ(2, PropertiesOf(source->OutputPin()->GetAllocator()).cBuffers);
}

TEST_F(PacewardGraph, KeepRateOffPassesEverythingAtOnceUnchanged)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, pace->KeepRate(0));
    ASSERT_EQ(S_OK, rig.control->Run());
    const std::vector<BYTE> pcm = PcmBytes(19200, 0);
    // With pacing on, 19200 bytes would be cut into ten pieces, as in the Hundred case; here they
    // come out as one sample with its own times.
    EXPECT_EQ(S_OK, source->PushStep(Stamped(50000000, 51000000, pcm)));
    EXPECT_EQ(S_OK, source->PushStep(Untimed(PcmBytes(4800, 19200))));
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ(pcm, s[0].payload);
    EXPECT_EQ(50000000, s[0].start);
    EXPECT_EQ(51000000, s[0].stop);
    // No media times are added, and the untimed second sample gains no times either.
    EXPECT_NE(S_OK, s[0].mediaTimeResult);
    EXPECT_EQ(4800u, s[1].payload.size());
    EXPECT_NE(S_OK, s[1].timeResult);
    // An AdviseCount of 0 means the clock was never asked to wake the thread.
    EXPECT_EQ(0, clock->AdviseCount());
}

struct RecutCase {
    const char* name;
    std::vector<size_t> buffers;  // PCM bytes per input sample
    std::vector<size_t> pieces;   // bytes per delivered sample
};

// gtest prints a parameter through PrintTo, so failures show the case name.
void PrintTo(const RecutCase& c, std::ostream* os)
{
    *os << c.name;
}

class PcmRecut : public PacewardGraph, public ::testing::WithParamInterface<RecutCase> {};

TEST_P(PcmRecut, PiecesAreContiguousAndNothingIsLost)
{
    const RecutCase& c = GetParam();
    Connect(MakeAudioType(), 65536, 4);
    ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
    ASSERT_EQ(S_OK, rig.control->Run());
    std::vector<BYTE> sent;
    for (size_t n : c.buffers) {
        // Numbering each buffer from sent.size() makes all buffers one continuous byte run, which
        // Joined must reproduce in order.
        std::vector<BYTE> bytes = PcmBytes(n, sent.size());
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(S_OK, source->PushStep(Untimed(std::move(bytes))));
    }
    // End of stream sends out whatever carry is left, such as the final 960 bytes of the
    // TwentyFive case.
    EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndOfStream)));
    const std::vector<RecordedEvent> s = Samples();
    std::vector<size_t> sizes;
    for (const RecordedEvent& e : s)
        sizes.push_back(e.payload.size());
    EXPECT_EQ(c.pieces, sizes);
    EXPECT_EQ(sent, Joined(s));
    LONGLONG frames = 0;
    for (const RecordedEvent& e : s) {
        ASSERT_EQ(S_OK, e.mediaTimeResult);
        EXPECT_EQ(frames, e.mediaStart);
        // A frame is 4 bytes, so a 1920-byte piece spans 480 frames. With untimed input, media
        // times count frames from 0.
        frames += static_cast<LONGLONG>(e.payload.size() / 4);
        EXPECT_EQ(frames, e.mediaStop);
        ASSERT_EQ(S_OK, e.timeResult);
        // Times follow from frames at 48000 a second in 100-ns units: frame 480 gives 480 *
        // 10000000 / 48000 = 100000, that is 10 ms.
        EXPECT_EQ(e.mediaStart * 10000000 / 48000, e.start);
        EXPECT_EQ(e.mediaStop * 10000000 / 48000, e.stop);
    }
    // The end of stream follows the last piece.
    const std::vector<RecordedEvent> all = sink->Events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(ScriptStep::EndOfStream, all.back().kind);
}

// Worked cuts: 4800 bytes is 2.5 pieces, so two go and 960 wait. In CarryLeadsTheNextCut, the
// carried 960 and the next buffer's first 960 make the third piece. A 960-byte buffer behind a 960
// carry completes one piece, while 960 alone goes as it is. 2092 bytes (about 10.9 ms) pass whole,
// while 2112 (11 ms) are cut into 1920 and 192.
INSTANTIATE_TEST_SUITE_P(
    Buffers, PcmRecut,
    ::testing::Values(RecutCase{"Hundred", {19200}, std::vector<size_t>(10, 1920)},
                      RecutCase{"TwentyFiveCarriesFiveToTheEnd", {4800}, {1920, 1920, 960}},
                      RecutCase{"CarryLeadsTheNextCut", {4800, 4800}, {1920, 1920, 1920, 1920, 1920}},
                      // Short buffers join the carry instead of overtaking it.
                      RecutCase{"ShortBufferBehindCarry", {4800, 960, 1920}, {1920, 1920, 1920, 1920}},
                      RecutCase{"ShortBufferAloneGoesAsItIs", {960, 1920, 2112}, {960, 1920, 1920, 192}},
                      RecutCase{"ElevenMillisecondsCut", {2112, 1920}, {1920, 1920, 192}},
                      RecutCase{"TenPointNineNotCut", {2092}, {2092}}),
    [](const ::testing::TestParamInfo<RecutCase>& info) { return std::string(info.param.name); });

TEST_F(PacewardGraph, PiecesKeepTheInputsMediaTimesCarryFirst)
{
    Connect(MakeAudioType(), 65536, 4);
    ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
    ASSERT_EQ(S_OK, rig.control->Run());
    // Input media times are frames: a spans 96000 to 97200, which is 1200 frames or 4800 bytes; b
    // spans 960 frames or 3840 bytes.
    ScriptStep a = Untimed(PcmBytes(4800, 0));
    a.hasMediaTime = true;
    a.mediaStart = 96000;
    a.mediaStop = 97200;
    ScriptStep b = Untimed(PcmBytes(3840, 4800));
    b.hasMediaTime = true;
    b.mediaStart = 97200;
    b.mediaStop = 98160;
    EXPECT_EQ(S_OK, source->PushStep(a));
    EXPECT_EQ(S_OK, source->PushStep(b));
    const std::vector<RecordedEvent> s = Samples();
    // The 8640 bytes make four 1920-byte pieces and leave 960 in the carry, since no end of stream
    // is pushed; Joined therefore holds 8640 - 960 bytes.
    ASSERT_EQ(4u, s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Pieces continue from a's media start. The third piece begins with the carry, so it
        // starts at 96960 from a's last 240 frames, not at b's 97200.
        EXPECT_EQ(96000 + 480 * static_cast<LONGLONG>(i), s[i].mediaStart) << i;
        EXPECT_EQ(96480 + 480 * static_cast<LONGLONG>(i), s[i].mediaStop) << i;
        EXPECT_EQ((96000 + 480 * static_cast<LONGLONG>(i)) * 10000000 / 48000, s[i].start) << i;
    }
    EXPECT_EQ(PcmBytes(8640 - 960, 0), Joined(s));
}

TEST_F(PacewardGraph, FlushStopAndRunDropTheCarry)
{
    Connect(MakeAudioType(), 65536, 4);
    ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
    ASSERT_EQ(S_OK, rig.control->Run());
    struct Step {
        const char* name;
        std::function<void()> drop;
        LONGLONG mediaStart;  // a flush keeps counting, a new run starts again
    };
    const Step steps[] = {
        {"flush",
         [&] {
             EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::BeginFlush)));
             EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndFlush)));
         },
         960},
        {"stop and run",
         [&] {
             EXPECT_EQ(S_OK, rig.control->Stop());
             EXPECT_EQ(S_OK, rig.control->Run());
         },
         0},
    };
    for (const Step& step : steps) {
        sink->Clear();
        EXPECT_EQ(S_OK, source->PushStep(Untimed(PcmBytes(4800, 0))));  // 960 bytes carried
        step.drop();
        // The second push is numbered from 50000, so bytes from the dropped carry would show if
        // they leaked into its piece.
        EXPECT_EQ(S_OK, source->PushStep(Untimed(PcmBytes(1920, 50000))));
        std::vector<RecordedEvent> s = Samples();
        // Three samples arrive: the two pieces of the first push, then the 1920 bytes on their
        // own, with no carry in front.
        ASSERT_EQ(3u, s.size()) << step.name;
        EXPECT_EQ(PcmBytes(1920, 50000), s[2].payload) << step.name;
        // After a flush the count goes on from the two delivered pieces, 2 * 480 = 960 frames; the
        // dropped 960 bytes are not counted.
        EXPECT_EQ(step.mediaStart, s[2].mediaStart) << step.name;
    }
}

TEST_F(PacewardGraph, PieceLargerThanTheOutputBufferOverflowsWritingNothing)
{
    Connect(MakeAudioType(), 1000, 4);  // buffers of 1000 bytes: less than a piece
    ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
    ASSERT_EQ(S_OK, rig.control->Run());
    ComPtr<IMemAllocator> own;
    ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&own));
    // A 19200-byte sample from the test's own allocator is handed straight to Receive, bypassing
    // the source.
    ALLOCATOR_PROPERTIES want = {1, 19200, 1, 0}, actual{};
    ASSERT_EQ(S_OK, own->SetProperties(&want, &actual));
    ASSERT_EQ(S_OK, own->Commit());
    ComPtr<IMediaSample> big;
    ASSERT_EQ(S_OK, own->GetBuffer(&big, nullptr, nullptr, 0));
    big->SetActualDataLength(19200);
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, rig.in.As(&mem));
    // A 1920-byte piece cannot fit a 1000-byte output buffer, so Receive reports the overflow and
    // nothing reaches the sink.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, mem->Receive(big));
    EXPECT_EQ(0, sink->SampleCount());
    big = nullptr;
    own->Decommit();
}

TEST_F(PacewardGraph, PcmWithoutFramesPassesUncut)
{
    struct Case {
        WORD blockAlign;
        DWORD avgBytes;
    };
    // A zero block alignment or a zero byte rate leaves no frame size or rate to cut by.
    for (const Case c : {Case{0, 192000}, Case{4, 0}}) {
        SCOPED_TRACE(c.blockAlign);
        CTestMediaType type = MakeAudioType();
        WAVEFORMATEX* wfx = GetWaveFormat(type.get());
        wfx->nBlockAlign = c.blockAlign;
        wfx->nAvgBytesPerSec = c.avgBytes;
        Reconnect(type);
        ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
        ASSERT_EQ(S_OK, rig.control->Run());
        EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 1000000, PcmBytes(19200, 0))));
        const std::vector<RecordedEvent> s = Samples();
        // The 19200 bytes arrive as one sample with the input's stop time, where the normal audio
        // type gives ten pieces.
        ASSERT_EQ(1u, s.size());
        EXPECT_EQ(PcmBytes(19200, 0), s[0].payload);
        EXPECT_EQ(1000000, s[0].stop);
        ASSERT_EQ(S_OK, rig.control->Stop());
        sink->Clear();
    }
}

TEST_F(PacewardGraph, LessThanOneFrameIsDropped)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
    ASSERT_EQ(S_OK, rig.control->Run());
    // Three bytes are less than one 4-byte frame, and an empty payload holds none. Both are
    // answered with S_FALSE and nothing is delivered.
    EXPECT_EQ(S_FALSE, source->PushStep(Untimed(PcmBytes(3, 0))));
    EXPECT_EQ(S_FALSE, source->PushStep(Untimed({})));
    EXPECT_EQ(0, sink->SampleCount());
}

TEST_F(PacewardGraph, ReceiveAnswersWhatDeliveryAnswered)
{
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, pace->SetTimeAhead(kFarAhead));
    ASSERT_EQ(S_OK, rig.control->Run());
    long n = 0;
    // Receive returns what downstream delivery answered, with and without a type change on the
    // sample. n counts the pushes, and S_OK passes -1 to FailFrom.
    for (HRESULT answer : {S_OK, S_FALSE, E_FAIL, VFW_E_WRONG_STATE}) {
        for (bool typed : {false, true}) {
            sink->FailFrom(answer == S_OK ? -1 : n, answer);
            ScriptStep step = Stamped(0, 400000);
            if (typed)
                step.typeChange = MakeVideoType(64, 48);
            EXPECT_EQ(answer, source->PushStep(step)) << answer << " " << typed;
            ++n;
        }
    }
}

TEST_F(PacewardGraph, ClockAdviseFailureEndsTheSample)
{
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Run());
    // This first sample of the run is delivered; the second, a second later in stream time, needs
    // a clock advise.
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 400000)));
    clock->FailAdvise(E_OUTOFMEMORY);
    // The failed advise is Receive's answer, and the sample is not delivered, so the count stays
    // at one.
    EXPECT_EQ(E_OUTOFMEMORY, source->PushStep(Stamped(10000000, 10400000)));
    EXPECT_EQ(1, sink->SampleCount());
}

TEST_F(PacewardGraph, GraphAnswersForItsClock)
{
    Connect(MakeVideoType(64, 48), 8192, 4);
    ComPtr<IReferenceClock> now;
    EXPECT_EQ(S_OK, graphFilter->GetSyncSource(&now));
    // The graph hands out the manual clock, and the filter reports the same one.
    EXPECT_EQ(static_cast<IReferenceClock*>(clock), now.Get());
    ComPtr<IReferenceClock> filterClock;
    EXPECT_EQ(S_OK, rig.filter->GetSyncSource(&filterClock));
    EXPECT_EQ(now.Get(), filterClock.Get());
    ASSERT_EQ(S_OK, rig.control->Pause());
    // The clock cannot be changed outside Stopped; Paused is enough to refuse it.
    EXPECT_EQ(VFW_E_NOT_STOPPED, graphFilter->SetSyncSource(nullptr));
    ASSERT_EQ(S_OK, rig.control->Stop());
    // No clock: the graph runs without one and pacing is off.
    EXPECT_EQ(S_OK, graphFilter->SetSyncSource(nullptr));
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_FALSE, graphFilter->GetSyncSource(&now));
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 1)));
    // 900,000,000 units is 90 s after the first sample, yet both samples go at once because there
    // is no clock to wait on.
    EXPECT_EQ(S_OK, source->PushStep(Stamped(900000000, 900000001)));
    EXPECT_EQ(2, sink->SampleCount());
}

}  // namespace
