// The stream buffer's object, settings interface, units, pins, registration
// and the entry copy: everything that needs no streaming.
#include <gtest/gtest.h>

#include <sys/sysinfo.h>
#include <string>
#include "framework/media_type.h"
#include "framework/registration.h"
#include "platform/mapper.h"
#include "platform/strings.h"
#include "platform/proppage.h"
#include "registration_check.h"
#include "fake_sample.h"
#include "timeshelf_fixture.h"

using namespace timeshelf2;

namespace {

TEST(TimeshelfRegistration, ScriptsTypeLibraryAndMapper)
{
    EXPECT_EQ(u"{43AE22D4-AFA3-4743-9E9C-D5C9BC69C0ED}", GuidKey(CLSID_CoHoldtank));
    EXPECT_EQ(u"{9FFF58B2-7EEE-40C4-9E2C-11AE6CF99A53}", GuidKey(CLSID_HoldtankPage));
    EXPECT_EQ(u"{5689AFCE-7B19-4B63-B2A5-60F4A906F234}", GuidKey(LIBID_TIMESHELF2Lib));
    const RegistrySnapshot snapshot = SnapshotRegistry();
    ExpectScriptedServer(snapshot, {&CLSID_CoHoldtank, u"Timeshelf2.CoHoldtank", u"Vantrell Stream Buffer2",
                                    &LIBID_TIMESHELF2Lib, u"Timeshelf2 1.0 Type Library", &CLSID_HoldtankPage,
                                    u"Timeshelf2.HoldtankPage", u"HoldtankPage Class"});
    ExpectRegistryTexts(snapshot, {{u"TypeLib\\{5689AFCE-7B19-4B63-B2A5-60F4A906F234}\\1.0\\0\\linux64@",
                                    VgUtf8ToWide(VG_TIMESHELF2_SO)}});
    ExpectMapped(CLSID_CoHoldtank, u"Vantrell Stream Buffer2", {u"In", u"Out"});
}

// Unregistering takes away everything registering wrote, the maker's
// category included when no other filter is in it.
TEST(TimeshelfRegistration, UnregisterLeavesTheRegistryAsItWas)
{
    VgScopedRegistry fresh;
    // The machine's registry knows the standard category, with a filter in it.
    ASSERT_NO_FATAL_FAILURE(RegisterOtherFilterInStandardCategory());
    const RegistrySnapshot before = SnapshotRegistry();
    ASSERT_EQ(0, RunRegsvr(false));
    EXPECT_NE(before, SnapshotRegistry());
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before, SnapshotRegistry());
}

// The filter comes from its server by class id (free-threaded, never
// aggregated) and names its page, which the same server creates.
TEST(TimeshelfRegistration, ObjectsOfTheServer)
{
    CVgPropertyPageSite* site = nullptr;
    ASSERT_EQ(S_OK, CVgPropertyPageSite::Create(&site));
    IUnknown* inner = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_CoHoldtank, site, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&inner)));
    EXPECT_EQ(nullptr, inner);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_HoldtankPage, site, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner)));
    inner->Release();

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoHoldtank, nullptr, CLSCTX_INPROC_SERVER, &filter));
    IUnknown* marshal = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    marshal->Release();
    CLSID clsid{};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_CoHoldtank);
    std::vector<IPropertyPage*> pages;
    ASSERT_EQ(S_OK, VgCreatePropertyPages(filter, site, &pages));
    ASSERT_EQ(1u, pages.size());
    PROPPAGEINFO info;
    ASSERT_EQ(S_OK, pages[0]->GetPageInfo(&info));
    EXPECT_EQ(u"Vantrell Stream Buffer Page", std::u16string(info.pszTitle));
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(S_OK, pages[0]->Activate(nullptr, nullptr, FALSE));
    EXPECT_EQ(S_OK, pages[0]->Apply());
    EXPECT_EQ(S_OK, pages[0]->Deactivate());
    EXPECT_EQ(S_OK, pages[0]->SetObjects(0, nullptr));
    pages[0]->Release();
    site->Release();
}

TEST(TimeshelfObject, DefaultsAndSettings)
{
    Rig rig;
    ITimeshelf* s = rig.shelf;
    LONGLONG v = -1, buffered = -1;
    EXPECT_EQ(S_OK, s->GetBufferSize(eTHTF_Frames, &v));
    EXPECT_EQ(1000, v);
    EXPECT_EQ(S_OK, s->GetBufferPos(eTHTF_Frames, &v, &buffered));
    EXPECT_EQ(0, v);
    EXPECT_EQ(0, buffered);
    LONG flag = -1;
    EXPECT_EQ(S_FALSE, s->IsSyncMode(&flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(S_FALSE, s->IsDynamicBuffer(nullptr));
    EXPECT_EQ(S_OK, s->IsDuplicateIfSkipped(&flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(S_FALSE, s->IsPaused());
    int minimum = -1;
    EXPECT_EQ(S_OK, s->GetMinFramesNumber(&minimum));
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(S_OK, s->GetMinFramesNumber(nullptr));
    EXPECT_EQ(E_POINTER, s->GetBufferSize(eTHTF_Frames, nullptr));
    EXPECT_EQ(E_POINTER, s->GetStatistics(nullptr));
    EXPECT_EQ(S_OK, s->GetBufferPos(eTHTF_Frames, nullptr, nullptr));

    // Before the first start the time unit converts with 400000 per frame.
    EXPECT_EQ(S_OK, s->SetBufferSize(eTHTF_Time, 20000000));
    EXPECT_EQ(S_OK, s->GetBufferSize(eTHTF_Frames, &v));
    EXPECT_EQ(50, v);
    // Bytes convert with 829440 bytes per frame while no block size is known.
    EXPECT_EQ(S_OK, s->GetBufferSize(eTHTF_Bytes, &v));
    EXPECT_EQ(50 * 829440, v);
    EXPECT_EQ(S_OK, s->SetBufferSize(eTHTF_Bytes, 829440LL * 7));
    EXPECT_EQ(S_OK, s->GetBufferSize(eTHTF_Frames, &v));
    EXPECT_EQ(7, v);
    // Any other unit converts one to one.
    EXPECT_EQ(S_OK, s->GetBufferSize(static_cast<eTHTimeFormat>(9), &v));
    EXPECT_EQ(7, v);

    // A negative size is stored as 0, which reports the queued entries.
    EXPECT_EQ(S_OK, s->SetBufferSize(eTHTF_Frames, -5));
    EXPECT_EQ(S_OK, s->GetBufferSize(eTHTF_Frames, &v));
    EXPECT_EQ(0, v);

    EXPECT_EQ(S_OK, s->SetMinFramesNumber(-3));
    EXPECT_EQ(S_OK, s->GetMinFramesNumber(&minimum));
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(S_OK, s->SetMinFramesNumber(12));
    EXPECT_EQ(S_OK, s->GetMinFramesNumber(&minimum));
    EXPECT_EQ(12, minimum);

    EXPECT_EQ(S_OK, s->SetBufferPos(eTHTF_Frames, 7));
    EXPECT_EQ(S_OK, s->GetBufferPos(eTHTF_Frames, &v, &buffered));
    EXPECT_EQ(7, v);
    EXPECT_EQ(S_OK, s->PausePlaying());
    EXPECT_EQ(S_OK, s->IsPaused());
    EXPECT_EQ(S_OK, s->ContinuePlaying());
    EXPECT_EQ(S_FALSE, s->IsPaused());
    EXPECT_EQ(S_OK, s->DuplicateIfSkipped(0));
    EXPECT_EQ(S_FALSE, s->IsDuplicateIfSkipped(nullptr));
    EXPECT_EQ(S_OK, s->Flush());
    EXPECT_EQ(S_OK, s->SetOutputThreadPriority(THREAD_PRIORITY_HIGHEST, 0));
}

TEST(TimeshelfObject, StatisticsBeforeAnySample)
{
    Rig rig;
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Time, 20000000));
    TSHF_STATISTICS s;
    std::memset(&s, 0x5A, sizeof(s));
    ASSERT_EQ(S_OK, rig.shelf->GetStatistics(&s));
    EXPECT_EQ(50, s.lMaxFrames);
    EXPECT_EQ(0, s.lDataRate);
    EXPECT_EQ(0.0, s.dblFrameRateIn);
    EXPECT_EQ(0.0, s.dblFrameRateOut);
    EXPECT_EQ(0, s.lFramesBuffered);
    EXPECT_EQ(0, s.llMaxBytes);  // no block size before the input connects
    EXPECT_EQ(50 * 400000LL, s.llMaxTime);
}

// The three setters that need the Stopped state refuse and keep the value.
TEST(TimeshelfObject, SettersNeedStopped)
{
    Rig rig;
    rig.Connect(MakeVideoType(64, 48));
    // A pause asked for while stopped does not survive the start.
    ASSERT_EQ(S_OK, rig.shelf->PausePlaying());
    for (bool running : {false, true}) {
        ASSERT_EQ(S_OK, running ? rig.Run() : rig.Pause());
        EXPECT_EQ(S_FALSE, rig.shelf->IsPaused());
        EXPECT_EQ(VFW_E_NOT_STOPPED, rig.shelf->SetBufferSize(eTHTF_Frames, 5));
        EXPECT_EQ(VFW_E_NOT_STOPPED, rig.shelf->SetSyncMode(1));
        EXPECT_EQ(VFW_E_NOT_STOPPED, rig.shelf->UseDynamicBuffer(1));
        LONGLONG v = 0;
        EXPECT_EQ(S_OK, rig.shelf->GetBufferSize(eTHTF_Frames, &v));
        EXPECT_EQ(1000, v);
        EXPECT_EQ(S_FALSE, rig.shelf->IsSyncMode(nullptr));
        EXPECT_EQ(S_FALSE, rig.shelf->IsDynamicBuffer(nullptr));
    }
    ASSERT_EQ(S_OK, rig.Stop());
    EXPECT_EQ(S_OK, rig.shelf->SetSyncMode(1));
    EXPECT_EQ(S_OK, rig.shelf->IsSyncMode(nullptr));
}

TEST(TimeshelfSizing, FrameDurationsAndBlocks)
{
    struct Case {
        REFERENCE_TIME duration;
        LONGLONG frames;
    } cases[] = {{400000, 50}, {333667, 59}, {0, 50}};
    for (const Case& c : cases) {
        Rig rig(true);
        rig.Connect(MakeVideoType(64, 48, c.duration));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Time, 20000000));
        ASSERT_EQ(S_OK, rig.Pause());
        LONGLONG v = 0;
        EXPECT_EQ(S_OK, rig.shelf->GetBufferSize(eTHTF_Frames, &v));
        EXPECT_EQ(c.frames, v) << c.duration;
        // 64 x 48 YUY2 is 6144 bytes: a multiple of 512 already.
        // One region, rounded up to whole pages.
        EXPECT_EQ((c.frames * 6144 + 4095) / 4096 * 4096, static_cast<LONGLONG>(rig.Object()->CommittedBytes()));
        EXPECT_EQ(S_OK, rig.shelf->GetBufferSize(eTHTF_Bytes, &v));
        EXPECT_EQ(c.frames * 6144, v);
        ASSERT_EQ(S_OK, rig.Stop());
        EXPECT_EQ(0u, rig.Object()->CommittedBytes());
    }
}

// 720 x 576 at 16 bits (829440 bytes) and the default 1000 frames: one
// region of 829,440,000 bytes; the blocks are rounded up to 512 bytes.
TEST(TimeshelfSizing, DefaultBufferOfStandardDefinition)
{
    Rig rig(true);
    rig.Connect(MakeVideoType(720, 576));
    ASSERT_EQ(S_OK, rig.Pause());
    EXPECT_EQ(829440000u, rig.Object()->CommittedBytes());
    ASSERT_EQ(S_OK, rig.Stop());

    Rig odd(true);
    CTestMediaType type = MakeVideoType(64, 48);
    type.get()->lSampleSize = 1000;
    odd.Connect(type);
    ASSERT_EQ(S_OK, odd.shelf->SetBufferSize(eTHTF_Frames, 3));
    ASSERT_EQ(S_OK, odd.Pause());
    // Blocks of 1024 bytes: three of them in one page.
    LONGLONG bytes = 0;
    EXPECT_EQ(S_OK, odd.shelf->GetBufferSize(eTHTF_Bytes, &bytes));
    EXPECT_EQ(3 * 1024, bytes);
    EXPECT_EQ(4096u, odd.Object()->CommittedBytes());
}

TEST(TimeshelfSizing, StartFailures)
{
    {
        // A region that cannot be had fails the start.
        Rig rig(true);
        rig.Connect(MakeVideoType(720, 576));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 0x7FFFFFFF));
        EXPECT_EQ(E_OUTOFMEMORY, rig.filter->Pause());
        FILTER_STATE state;
        EXPECT_EQ(S_OK, rig.filter->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
        EXPECT_EQ(0u, rig.Object()->CommittedBytes());
    }
    {
        // No blocks at all.
        Rig rig(true);
        rig.Connect(MakeVideoType(64, 48));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 0));
        EXPECT_EQ(E_UNEXPECTED, rig.filter->Pause());
        FILTER_STATE state;
        EXPECT_EQ(S_OK, rig.filter->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
    }
}

// A buffer larger than the machine's memory and swap together is refused at
// the start, even where the address space would take its region: nothing is
// mapped or listed, the filter stays stopped and starts with a size it can
// serve.
TEST(TimeshelfSizing, BuffersBeyondTheMachineAreRefused)
{
    struct sysinfo info {};
    ASSERT_EQ(0, sysinfo(&info));
    const ULONGLONG machine = (ULONGLONG{info.totalram} + info.totalswap) * info.mem_unit;
    const ULONGLONG block = 64 * 48 * 2;
    ASSERT_LT(machine / block + 1, ULONGLONG{INT32_MAX});
    for (LONGLONG frames : {static_cast<LONGLONG>(machine / block + 1), LONGLONG{INT32_MAX}}) {
        SCOPED_TRACE(frames);
        Rig rig(true);
        rig.Connect(MakeVideoType(64, 48));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, frames));
        EXPECT_EQ(E_OUTOFMEMORY, rig.filter->Pause());
        FILTER_STATE state;
        EXPECT_EQ(S_OK, rig.filter->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
        EXPECT_EQ(0u, rig.Object()->CommittedBytes());
        EXPECT_EQ(0u, rig.Object()->ListedFreeBlocks());

        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 4));
        ASSERT_EQ(S_OK, rig.Run());
        EXPECT_EQ(4 * block, rig.Object()->CommittedBytes());
        rig.source->SetScript({TimedSample(1, 0, block)});
        EXPECT_EQ(S_OK, rig.source->PushAll()[0]);
    }
}

// A large buffer the machine can serve starts without a pointer per block:
// blocks come from the region as they are first needed.
TEST(TimeshelfSizing, LargeBuffersListNoBlocksAtTheStart)
{
    Rig rig(true);
    rig.Connect(MakeVideoType(16, 16));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 1 << 20));
    ASSERT_EQ(S_OK, rig.Pause());
    EXPECT_EQ(ULONGLONG{512} << 20, rig.Object()->CommittedBytes());
    EXPECT_EQ(0u, rig.Object()->ListedFreeBlocks());
    LONGLONG frames = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferSize(eTHTF_Frames, &frames));
    EXPECT_EQ(1 << 20, frames);
}

// A start position at or past the capacity becomes the capacity minus one,
// as SetBufferPos makes it.
TEST(TimeshelfSizing, PositionsAreClampedBelowTheCapacity)
{
    Rig rig(true);
    rig.Connect(MakeVideoType(64, 48));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 10));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 50));
    ASSERT_EQ(S_OK, rig.Pause());
    LONGLONG cur = 0, buffered = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, &buffered));
    EXPECT_EQ(10, cur);  // position 9, reported plus one
    EXPECT_EQ(0, buffered);
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 3));
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Time, &cur, nullptr));
    EXPECT_EQ(4 * 400000, cur);
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Time, 400000LL * 1000));
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, nullptr));
    EXPECT_EQ(10, cur);
}

TEST(TimeshelfPins, AllocatorsRequirementsAndInterfaces)
{
    Rig rig(true);
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, rig.in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(S_OK, mem->GetAllocatorRequirements(&props));
    EXPECT_EQ(1, props.cBuffers);
    EXPECT_EQ(1, props.cbBuffer);
    EXPECT_EQ(1, props.cbAlign);
    EXPECT_EQ(0, props.cbPrefix);
    EXPECT_EQ(E_POINTER, mem->GetAllocatorRequirements(nullptr));
    EXPECT_EQ(E_POINTER, mem->GetAllocator(nullptr));
    IMemAllocator* a = nullptr;
    IMemAllocator* b = nullptr;
    ASSERT_EQ(S_OK, mem->GetAllocator(&a));
    ASSERT_EQ(S_OK, mem->GetAllocator(&b));
    EXPECT_FALSE(IsSameComObject(a, b));
    EXPECT_EQ(0u, a->Release());
    EXPECT_EQ(0u, b->Release());

    IUnknown* ks = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, rig.in->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)));
    EXPECT_EQ(nullptr, ks);
    EXPECT_STREQ("[CCoHoldtankIn]", rig.Object()->InputPin()->GetObjectName());
    EXPECT_STREQ("[CCoHoldtankOut]", rig.Object()->OutputPin()->GetObjectName());
    EXPECT_STREQ("CCoHoldtank", rig.Object()->GetObjectName());
    // Seeking goes to the upstream pin, which is not there.
    LONGLONG duration = 0;
    EXPECT_EQ(E_NOTIMPL, static_cast<IMediaSeeking*>(rig.Object()->OutputPin())->GetDuration(&duration));

    rig.Connect(MakeVideoType(64, 48));
    ASSERT_EQ(S_OK, mem->GetAllocatorRequirements(&props));
    EXPECT_EQ(64 * 48 * 2, props.cbBuffer);
    ASSERT_EQ(S_OK, rig.Run());
    // Not even the current upstream pin reconnects while the filter runs.
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(S_OK, rig.in->ConnectionMediaType(&mt));
    EXPECT_EQ(VFW_E_NOT_STOPPED, rig.in->ReceiveConnection(rig.source->Output(), &mt));
    // The refusal comes before the arguments and the connector's direction are looked at.
    EXPECT_EQ(VFW_E_NOT_STOPPED, rig.in->ReceiveConnection(rig.source->Output(), nullptr));
    EXPECT_EQ(VFW_E_NOT_STOPPED, rig.in->ReceiveConnection(rig.in, &mt));
    FreeMediaTypeContents(&mt);
}

TEST(TimeshelfPins, ConnectionTypes)
{
    struct Case {
        const char* name;
        CTestMediaType type;
        bool accepted;
    };
    CTestMediaType variable = MakeVideoType(64, 48);
    variable.get()->bFixedSizeSamples = FALSE;
    CTestMediaType compressed = MakeVideoType(64, 48);
    compressed.get()->bTemporalCompression = TRUE;
    CTestMediaType sizeless = MakeVideoType(64, 48);
    sizeless.get()->lSampleSize = 0;
    CTestMediaType audio = MakeAudioType();
    audio.get()->lSampleSize = 0;
    std::vector<Case> cases = {{"video", MakeVideoType(64, 48), true},
                               {"variable size", variable, false},
                               {"temporal compression", compressed, false},
                               {"no sample size", sizeless, false},
                               {"audio without a sample size", audio, true}};
    for (Case& c : cases) {
        Rig rig;
        rig.source->SetMediaTypes({c.type});
        HRESULT hr = rig.graph->ConnectDirect(rig.source->Output(), rig.in, nullptr);
        EXPECT_EQ(c.accepted, SUCCEEDED(hr)) << c.name;
    }

    // A receiver that takes none of the output's types.
    Rig rig;
    rig.Connect(MakeVideoType(64, 48));
    rig.graph->Disconnect(rig.out);
    rig.graph->Disconnect(rig.sink->Input());
    rig.sink->SetAcceptedTypes({MakeAudioType()});
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, rig.out->Connect(rig.sink->Input(), nullptr));
}

// The output connecting with a wider row than the input's makes the upstream
// connection again with that type. An upstream that takes it gives both
// sides the type; one that refuses it fails the output's connection and
// leaves the filter as it was: the input connected with its type, the output
// not connected, and samples still go in.
TEST(TimeshelfPins, OutputTypesReconnectTheUpstream)
{
    const CTestMediaType narrow = MakeVideoType(64, 48);
    const CTestMediaType wide = MakeRawVideoType(MEDIASUBTYPE_YUY2.Data1, 64, 48, {.avg = 400000, .rowWidth = 80});
    for (bool upstreamTakesIt : {true, false}) {
        SCOPED_TRACE(upstreamTakesIt);
        Rig rig;
        rig.source->SetMediaTypes({narrow});
        rig.source->SetExactTypesOnly(!upstreamTakesIt);
        ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.source->Output(), rig.in, nullptr));
        const HRESULT hr = rig.graph->ConnectDirect(rig.out, rig.sink->Input(), wide.get());
        const CTestMediaType& expected = upstreamTakesIt ? wide : narrow;
        AM_MEDIA_TYPE mt;
        ASSERT_EQ(S_OK, rig.in->ConnectionMediaType(&mt));
        EXPECT_TRUE(IsEqualMediaType(&mt, expected.get()));
        FreeMediaTypeContents(&mt);
        ComPtr<IPin> peer;
        if (upstreamTakesIt) {
            EXPECT_EQ(S_OK, hr);
        } else {
            EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, hr);
            EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.out->ConnectedTo(&peer));
            EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.sink->Input()->ConnectedTo(&peer));
            ASSERT_EQ(S_OK, rig.graph->ConnectDirect(rig.out, rig.sink->Input(), nullptr));
        }
        ASSERT_EQ(S_OK, rig.out->ConnectionMediaType(&mt));
        EXPECT_TRUE(IsEqualMediaType(&mt, expected.get()));
        FreeMediaTypeContents(&mt);
        ASSERT_EQ(S_OK, rig.Run());
        rig.source->SetScript({TimedSample(1, 0, static_cast<size_t>(expected.get()->lSampleSize))});
        EXPECT_EQ(S_OK, rig.source->PushAll()[0]);
    }
}

// Entries copy what they can hold and refuse everything else.
TEST(TimeshelfEntry, CopyFromRefusesWhatItCannotCopy)
{
    std::vector<BYTE> storage(256);
    struct Case {
        const char* name;
        LONG buffer;
        LONG actual;
        HRESULT pointerResult;
        HRESULT expected;
    } cases[] = {
        {"fits", 128, 100, S_OK, S_OK},
        {"zero length copies the buffer", 128, 0, S_OK, S_OK},
        {"no buffer", 0, 0, S_OK, E_POINTER},
        {"pointer fails", 128, 10, E_FAIL, E_POINTER},
        {"length beyond its buffer", 64, 100, S_OK, VFW_E_BUFFER_OVERFLOW},
        {"beyond the storage", 512, 300, S_OK, VFW_E_BUFFER_OVERFLOW},
    };
    for (const Case& c : cases) {
        CFakeSample sample(c.buffer);
        for (LONG i = 0; i < c.buffer; ++i)
            sample.buffer[static_cast<size_t>(i)] = static_cast<BYTE>(i);
        sample.actual = c.actual;
        sample.pointerResult = c.pointerResult;
        CBufferEntry entry(storage.data(), 256);
        EXPECT_EQ(c.expected, entry.CopyFrom(&sample)) << c.name;
        if (c.expected == S_OK) {
            const LONG n = c.actual ? c.actual : c.buffer;
            EXPECT_EQ(n, entry.props.lActual) << c.name;
            EXPECT_EQ(storage.data(), entry.props.pBuffer) << c.name;
            EXPECT_EQ(0, std::memcmp(storage.data(), sample.buffer.data(), static_cast<size_t>(n))) << c.name;
        }
    }
    CBufferEntry marker(nullptr, kMarkerEndOfStream);
    CFakeSample sample(16);
    EXPECT_EQ(E_UNEXPECTED, marker.CopyFrom(&sample));
    EXPECT_EQ(E_INVALIDARG, marker.CopyFrom(nullptr));
    EXPECT_TRUE(marker.IsMarker(kMarkerEndOfStream));
}

}  // namespace
