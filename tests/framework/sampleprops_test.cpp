// Sample property snapshots: reading, writing and copying properties and
// data between samples of different kinds, and the re-striding video copy.
#include <cstring>
#include <gtest/gtest.h>
#include "fake_sample.h"
#include "framework/allocator_memory.h"
#include "framework/raw_format.h"
#include "framework/sample_props_video.h"

namespace {

// A committed memory allocator supplies the src and dst samples for most tests.
class PropsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateMemoryAllocatorT(&alloc), S_OK);
        // Four buffers of 2000 bytes, alignment 1, no prefix. Read and GetBuffer later report the
        // 2000 as cbBuffer, and the GetBuffer test counts on the four buffers.
        ALLOCATOR_PROPERTIES req{4, 2000, 1, 0}, act{};
        ASSERT_EQ(alloc->SetProperties(&req, &act), S_OK);
        ASSERT_EQ(alloc->Commit(), S_OK);
        src = NewSample();
        dst = NewSample();
    }
    // The samples came from the allocator, so they are released before it is decommitted and
    // released. A null sample from a failed SetUp is skipped.
    void TearDown() override
    {
        for (IMediaSample* s : {src, dst})
            if (s)
                s->Release();
        alloc->Decommit();
        alloc->Release();
    }
    // EXPECT_EQ is used because a function that returns a value cannot use ASSERT_EQ. On failure
    // the sample is null, which TearDown skips.
    IMediaSample* NewSample()
    {
        IMediaSample* s = nullptr;
        EXPECT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
        return s;
    }
    static BYTE* Data(IMediaSample* s)
    {
        BYTE* p = nullptr;
        s->GetPointer(&p);
        return p;
    }
    // Type-specific flags and stream id are reachable only through IMediaSample2. The properties
    // are read, the two fields changed, and the same block written back, so the other fields keep
    // their values.
    static void SetStreamAndTypeFlags(IMediaSample* s, DWORD typeFlags, DWORD stream)
    {
        IMediaSample2* s2 = nullptr;
        ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
        AM_SAMPLE2_PROPERTIES p{};
        ASSERT_EQ(s2->GetProperties(36, reinterpret_cast<BYTE*>(&p)), S_OK);
        p.dwTypeSpecificFlags = typeFlags;
        p.dwStreamId = stream;
        ASSERT_EQ(s2->SetProperties(36, reinterpret_cast<BYTE*>(&p)), S_OK);
        s2->Release();
    }

    IMemAllocator* alloc = nullptr;
    IMediaSample* src = nullptr;
    IMediaSample* dst = nullptr;
};

}  // namespace

TEST_F(PropsTest, CopySampleCarriesEverything)
{
    REFERENCE_TIME t0 = 100, t1 = 500;
    LONGLONG m0 = 3, m1 = 4;
    src->SetTime(&t0, &t1);
    src->SetMediaTime(&m0, &m1);
    src->SetSyncPoint(TRUE);
    src->SetDiscontinuity(TRUE);
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, &MEDIATYPE_Video, &MEDIASUBTYPE_UYVY);
    src->SetMediaType(&mt);
    SetStreamAndTypeFlags(src, 0x42, 7);
    // i * 7 cast to BYTE varies from byte to byte, so the memcmp below catches shifted or missing
    // bytes.
    for (int i = 0; i < 300; ++i)
        Data(src)[i] = static_cast<BYTE>(i * 7);
    src->SetActualDataLength(300);

    CSampleProps props;
    // SPF_ALL carries the times, media times, sync point, discontinuity, media type, type flags,
    // stream id, length and data. Preroll was never set on src, so dst reports S_FALSE.
    EXPECT_EQ(props.CopySample(dst, src, SPF_ALL), S_OK);
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(dst->GetTime(&a, &b), S_OK);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 500);
    LONGLONG ma = 0, mb = 0;
    EXPECT_EQ(dst->GetMediaTime(&ma, &mb), S_OK);
    EXPECT_EQ(ma, 3);
    EXPECT_EQ(dst->IsSyncPoint(), S_OK);
    EXPECT_EQ(dst->IsPreroll(), S_FALSE);
    EXPECT_EQ(dst->IsDiscontinuity(), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(dst->GetMediaType(&got), S_OK);
    EXPECT_TRUE(got->subtype == MEDIASUBTYPE_UYVY);
    DestroyMediaType(got);
    EXPECT_EQ(dst->GetActualDataLength(), 300);
    EXPECT_EQ(std::memcmp(Data(dst), Data(src), 300), 0);
    CSampleProps back;
    EXPECT_EQ(back.Read(dst, SPF_TYPE_FLAGS | SPF_STREAM_ID), S_OK);
    EXPECT_EQ(back.dwTypeSpecificFlags, 0x42u);
    EXPECT_EQ(back.dwStreamId, 7u);
}

TEST_F(PropsTest, ReadTimes)
{
    CSampleProps p;
    // A null sample and an empty mask are both E_INVALIDARG. With only a start time set, Read
    // returns S_FALSE and marks only SPF_TIME_START present. With start and stop both 40, the stop
    // reads back as 41. With no time set, Read fails and present is cleared to 0.
    EXPECT_EQ(p.Read(nullptr, SPF_ALL), E_INVALIDARG);
    EXPECT_EQ(p.Read(src, 0), E_INVALIDARG);
    REFERENCE_TIME t = 40;
    src->SetTime(&t, nullptr);
    EXPECT_EQ(p.Read(src, SPF_TIME_START | SPF_TIME_STOP), S_FALSE);
    EXPECT_EQ(p.present, SPF_TIME_START);
    EXPECT_EQ(p.tStart, 40);
    src->SetTime(&t, &t);
    EXPECT_EQ(p.Read(src, SPF_TIME_START | SPF_TIME_STOP), S_OK);
    EXPECT_EQ(p.tStop, 41);
    src->SetTime(nullptr, nullptr);
    EXPECT_EQ(p.Read(src, SPF_TIME_START), E_FAIL);
    EXPECT_EQ(p.present, 0);
}

TEST_F(PropsTest, SampleWithoutSample2)
{
    CFakeSample fake(100);
    CSampleProps p;
    // CFakeSample has no IMediaSample2. SPF_ALL still succeeds and leaves those two bits out of
    // present. Asking for type flags alone fails. Writing a snapshot that holds type flags into
    // the fake returns E_NOINTERFACE.
    EXPECT_EQ(p.Read(&fake, SPF_ALL), S_OK);
    EXPECT_EQ(p.present & (SPF_TYPE_FLAGS | SPF_STREAM_ID), 0);
    EXPECT_EQ(p.Read(&fake, SPF_TYPE_FLAGS), E_FAIL);
    // Writing type flags needs IMediaSample2.
    ASSERT_EQ(p.Read(src, SPF_TYPE_FLAGS), S_OK);
    EXPECT_EQ(p.Write(&fake, SPF_ALL), E_NOINTERFACE);
}

TEST_F(PropsTest, ReadStopsAtAFailingCall)
{
    CFakeSample fake(100);
    CSampleProps p;
    fake.syncResult = E_UNEXPECTED;
    // A failure code from the sample is passed on unchanged. A success code other than S_OK or
    // S_FALSE can't be read as yes or no, so it becomes E_FAIL.
    EXPECT_EQ(p.Read(&fake, SPF_SYNC_POINT), E_UNEXPECTED);
    fake.syncResult = 2;  // a success code other than S_OK / S_FALSE
    EXPECT_EQ(p.Read(&fake, SPF_SYNC_POINT), E_FAIL);
}

TEST_F(PropsTest, WriteMaskAndEmptySnapshot)
{
    CSampleProps p;
    // An empty snapshot fails, and a null target is E_INVALIDARG. A snapshot holding only a start
    // time, written with a mask that asks for none of it, returns S_FALSE.
    EXPECT_EQ(p.Write(dst, SPF_ALL), E_FAIL);
    EXPECT_EQ(p.Write(nullptr, SPF_ALL), E_INVALIDARG);
    REFERENCE_TIME t = 1;
    src->SetTime(&t, nullptr);
    ASSERT_EQ(p.Read(src, SPF_TIME_START), S_OK);
    EXPECT_EQ(p.Write(dst, SPF_SYNC_POINT), S_FALSE);
    // A stop without a start is not written.
    CFakeSample fake(10);
    fake.timeResult = S_OK;
    fake.start = 5;
    fake.stop = 9;
    ASSERT_EQ(p.Read(&fake, SPF_TIME_START | SPF_TIME_STOP), S_OK);
    CFakeSample target(10);
    // Only the stop is asked for, so SetTime is never called. Asking for the start alone calls it
    // without a stop.
    EXPECT_EQ(p.Write(&target, SPF_TIME_STOP), S_OK);
    EXPECT_EQ(target.setTimeCalls, 0);
    EXPECT_EQ(p.Write(&target, SPF_TIME_START), S_OK);
    EXPECT_FALSE(target.stopGiven);
}

TEST_F(PropsTest, WriteData)
{
    std::memset(Data(src), 0x11, 2000);
    src->SetActualDataLength(1500);
    CSampleProps p;
    ASSERT_EQ(p.Read(src, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    EXPECT_EQ(p.cbBuffer, 2000);
    // The buffer needs the length.
    EXPECT_EQ(p.Write(dst, SPF_BUFFER), E_INVALIDARG);
    // A target smaller than the length: nothing of the data is copied.
    CFakeSample small(1000);
    // 1500 bytes can't fit the 1000-byte fake. The write fails before anything changes, so the
    // fake's first byte and its length stay 0.
    EXPECT_EQ(p.Write(&small, SPF_ALL), E_FAIL);
    EXPECT_EQ(small.buffer[0], 0);
    EXPECT_EQ(small.actual, 0);
    EXPECT_EQ(p.Write(dst, SPF_ALL), S_OK);
    // Exactly 1500 bytes arrive; byte 1500 keeps its earlier value of 0.
    EXPECT_EQ(Data(dst)[1499], 0x11);
    EXPECT_EQ(Data(dst)[1500], 0);
    // Length 0 only sets the length.
    src->SetActualDataLength(0);
    ASSERT_EQ(p.Read(src, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    std::memset(Data(dst), 0x22, 10);
    EXPECT_EQ(p.Write(dst, SPF_ALL), S_OK);
    EXPECT_EQ(dst->GetActualDataLength(), 0);
    EXPECT_EQ(Data(dst)[0], 0x22);
    // A null data pointer with the buffer bit set is refused whatever the length.
    EXPECT_EQ(p.WriteData(dst, nullptr, 10, SPF_BUFFER | SPF_DATA_LENGTH), E_INVALIDARG);
}

// Lengths from other allocators' samples are checked before they become
// byte counts.
TEST_F(PropsTest, ForeignLengthsAreChecked)
{
    CFakeSample fake(100);
    CSampleProps p;
    fake.actual = -5;
    // A length of -5 fails alone or with the buffer. 101 overruns the fake's 100-byte buffer, and
    // 100 fits exactly. WriteData also refuses -1 with or without the buffer bit.
    EXPECT_EQ(p.Read(&fake, SPF_DATA_LENGTH), E_FAIL);
    EXPECT_EQ(p.Read(&fake, SPF_BUFFER | SPF_DATA_LENGTH), E_FAIL);
    fake.actual = 101;
    EXPECT_EQ(p.Read(&fake, SPF_BUFFER | SPF_DATA_LENGTH), E_FAIL);
    fake.actual = 100;
    EXPECT_EQ(p.Read(&fake, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    BYTE bytes[8] = {};
    EXPECT_EQ(p.WriteData(dst, bytes, -1, SPF_BUFFER | SPF_DATA_LENGTH), E_INVALIDARG);
    EXPECT_EQ(p.WriteData(dst, bytes, -1, SPF_DATA_LENGTH), E_INVALIDARG);
    // A negative size is no buffer.
    fake.sizeOverride = -8;
    fake.actual = 0;
    EXPECT_EQ(p.Read(&fake, SPF_BUFFER), E_FAIL);
}

TEST_F(PropsTest, GetBuffer)
{
    CSampleProps p;
    IMediaSample* s = nullptr;
    // A null allocator gives E_INVALIDARG and a null out pointer gives E_POINTER. On success the
    // snapshot holds the sample's pointer and its 2000-byte size, and marks the buffer and type
    // flags present.
    EXPECT_EQ(p.GetBuffer(nullptr, &s, 0), E_INVALIDARG);
    EXPECT_EQ(p.GetBuffer(alloc, nullptr, 0), E_POINTER);
    ASSERT_EQ(p.GetBuffer(alloc, &s, 0), S_OK);
    EXPECT_EQ(p.pBuffer, Data(s));
    EXPECT_EQ(p.cbBuffer, 2000);
    EXPECT_EQ(p.present, SPF_BUFFER | SPF_TYPE_FLAGS);
    s->Release();
    // Two samples are out in the fixture and two more now: NOWAIT times out.
    IMediaSample* a = nullptr;
    ASSERT_EQ(p.GetBuffer(alloc, &a, 0), S_OK);
    IMediaSample* b = nullptr;
    ASSERT_EQ(p.GetBuffer(alloc, &b, 0), S_OK);
    // The fixture's two samples plus a and b take all four buffers. A fifth request with NOWAIT
    // gets VFW_E_TIMEOUT and a null sample.
    EXPECT_EQ(p.GetBuffer(alloc, &s, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(s, nullptr);
    a->Release();
    b->Release();
}

namespace {

// Builds a FORMAT_VideoInfo raw video type of the given FourCC and size. Each caller frees it with
// FreeMediaTypeContents.
AM_MEDIA_TYPE VideoType(DWORD fourcc, LONG biWidth, LONG height)
{
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    EXPECT_EQ(InitRawVideoMediaType(&mt, fourcc, &FORMAT_VideoInfo, static_cast<DWORD>(biWidth), height, 0), S_OK);
    return mt;
}

}  // namespace

TEST(VideoProps, CopiesLineByLineIntoWiderRows)
{
    const DWORD yuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
    // YUY2 takes two bytes a pixel, so rows are 1440 bytes for s, 1536 for t and 1408 for n. Only
    // n is narrower than the source.
    AM_MEDIA_TYPE s = VideoType(yuy2, 720, 576), t = VideoType(yuy2, 768, 576), n = VideoType(yuy2, 704, 576);
    CFakeSample source(1440 * 576), target(1536 * 576);
    for (size_t i = 0; i < source.buffer.size(); ++i)
        source.buffer[i] = static_cast<BYTE>(i % 251);
    source.actual = 1440 * 576;
    std::memset(target.buffer.data(), 0xEE, target.buffer.size());

    CVideoSampleProps p;
    // rawIndex stays -1 until a geometry is set.
    EXPECT_EQ(p.rawIndex, -1);
    ASSERT_EQ(p.SetGeometry(&s, TRUE), S_OK);
    ASSERT_EQ(p.SetGeometry(&t, FALSE), S_OK);
    EXPECT_EQ(p.srcImageBytes, 1440u * 576);
    EXPECT_EQ(p.dstImageBytes, 1536u * 576);
    ASSERT_EQ(p.Read(&source, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    EXPECT_EQ(p.Write(&target, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    for (int y : {0, 1, 300, 575}) {
        // Trace for y = 300: 1440 bytes from source offset 432000 land at target offset 460800.
        // Bytes 1440 to 1535 of that target row keep 0xEE.
        EXPECT_EQ(std::memcmp(&target.buffer[size_t(y) * 1536], &source.buffer[size_t(y) * 1440], 1440), 0) << y;
        EXPECT_EQ(target.buffer[size_t(y) * 1536 + 1440], 0xEE) << y;  // row padding untouched
    }
    EXPECT_EQ(target.actual, 0);  // the video copy leaves the length alone

    CVideoSampleProps narrow;
    ASSERT_EQ(narrow.SetGeometry(&s, TRUE), S_OK);
    ASSERT_EQ(narrow.SetGeometry(&n, FALSE), S_OK);
    ASSERT_EQ(narrow.Read(&source, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    // 1408-byte target rows can't take 1440-byte source rows, so the write is refused.
    EXPECT_EQ(narrow.Write(&target, SPF_ALL), E_INVALIDARG);
    for (AM_MEDIA_TYPE* m : {&s, &t, &n})
        FreeMediaTypeContents(m);
}

TEST(VideoProps, BuffersMustHoldTheirPictures)
{
    const DWORD yuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
    // 64 pixels make 128-byte rows, so 16 rows give 2048 bytes; 96 pixels make 192-byte rows, so
    // 3072 bytes. A target or a source length one byte short of these fails.
    AM_MEDIA_TYPE s = VideoType(yuy2, 64, 16), t = VideoType(yuy2, 96, 16);
    CVideoSampleProps p;
    ASSERT_EQ(p.SetGeometry(&s, TRUE), S_OK);
    ASSERT_EQ(p.SetGeometry(&t, FALSE), S_OK);
    CFakeSample source(128 * 16), shortSource(128 * 16 - 1), target(192 * 16), shortTarget(192 * 16 - 1);
    source.actual = 128 * 16;
    shortSource.actual = 128 * 16 - 1;
    ASSERT_EQ(p.Read(&source, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    EXPECT_EQ(p.Write(&shortTarget, SPF_ALL), E_FAIL);
    EXPECT_EQ(p.Write(&target, SPF_ALL), S_OK);
    ASSERT_EQ(p.Read(&shortSource, SPF_BUFFER | SPF_DATA_LENGTH), S_OK);
    EXPECT_EQ(p.Write(&target, SPF_ALL), E_FAIL);
    // Without the buffer bit nothing happens; an unset geometry fails.
    EXPECT_EQ(p.WriteData(&target, source.buffer.data(), 10, SPF_DATA_LENGTH), S_OK);
    CVideoSampleProps unset;
    EXPECT_EQ(unset.WriteData(&target, source.buffer.data(), 10, SPF_BUFFER), E_FAIL);
    // The null arguments give E_INVALIDARG even with no geometry set, so the arguments are checked
    // before the geometry.
    EXPECT_EQ(unset.WriteData(&target, nullptr, 10, SPF_BUFFER), E_INVALIDARG);
    EXPECT_EQ(unset.WriteData(nullptr, source.buffer.data(), 10, SPF_BUFFER), E_INVALIDARG);
    FreeMediaTypeContents(&s);
    FreeMediaTypeContents(&t);
}

TEST(VideoProps, SetGeometryChecks)
{
    AM_MEDIA_TYPE yuy2 = VideoType(MAKEFOURCC('Y', 'U', 'Y', '2'), 720, 576);
    AM_MEDIA_TYPE uyvy = VideoType(MAKEFOURCC('U', 'Y', 'V', 'Y'), 720, 576);
    AM_MEDIA_TYPE other = VideoType(MAKEFOURCC('Y', 'U', 'Y', '2'), 720, 480);
    CVideoSampleProps p;
    EXPECT_EQ(p.SetGeometry(nullptr, TRUE), E_INVALIDARG);
    ASSERT_EQ(p.SetGeometry(&yuy2, TRUE), S_OK);
    // The source geometry is set first. A target with another FourCC, or with 480 rows instead of
    // 576, fails. The same type succeeds.
    EXPECT_EQ(p.SetGeometry(&uyvy, FALSE), E_FAIL);
    EXPECT_EQ(p.SetGeometry(&other, FALSE), E_FAIL);
    EXPECT_EQ(p.SetGeometry(&yuy2, FALSE), S_OK);
    // A FourCC outside the raw format table.
    AM_MEDIA_TYPE odd = VideoType(MAKEFOURCC('Y', 'U', 'Y', '2'), 720, 576);
    odd.subtype.Data1 = MAKEFOURCC('A', 'B', 'C', 'D');
    CVideoSampleProps q;
    // A FourCC missing from the raw format table is VFW_E_INVALIDSUBTYPE. A type that isn't video
    // fails with some error code.
    EXPECT_EQ(q.SetGeometry(&odd, TRUE), VFW_E_INVALIDSUBTYPE);
    // A type that is not video at all.
    AM_MEDIA_TYPE audio;
    PrepareMediaType(&audio, &MEDIATYPE_Audio, nullptr);
    EXPECT_TRUE(FAILED(q.SetGeometry(&audio, TRUE)));
    for (AM_MEDIA_TYPE* m : {&yuy2, &uyvy, &other, &odd})
        FreeMediaTypeContents(m);
}

TEST(VideoProps, SetGeometryRefusesSizesTheCopyWouldOverrun)
{
    // Sizes off the format's multiples (the one-block copy of an I420 image
    // with an odd row width runs h / 2 bytes past the image size), and sizes
    // whose image bytes cannot be carried (past 2^31 - 1 the recorded size
    // would not fit the 32-bit fields, or would wrap far below what the copy
    // touches).
    const DWORD i420 = MAKEFOURCC('I', '4', '2', '0'), yuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
    struct Case {
        DWORD fourcc;
        LONG biWidth, biHeight;
        HRESULT hr;
    } cases[] = {
        {i420, 720, 576, S_OK},
        {i420, 720, -576, S_OK},
        {i420, 721, 576, VFW_E_INVALIDMEDIATYPE},
        {i420, 720, 575, VFW_E_INVALIDMEDIATYPE},
        {i420, 720, -575, VFW_E_INVALIDMEDIATYPE},
        {yuy2, 719, 576, VFW_E_INVALIDMEDIATYPE},
        {yuy2, 720, 575, S_OK},
        {0xE436EB7E, 1, 1, S_OK},
        {i420, 1 << 20, 2732, VFW_E_INVALIDMEDIATYPE},
        {0xE436EB7E, 1 << 27, 2, VFW_E_INVALIDMEDIATYPE},
        {yuy2, 1 << 15, 1 << 16, VFW_E_INVALIDMEDIATYPE},
        {yuy2, 1 << 15, (1 << 15) - 1, S_OK},
        {yuy2, 1 << 15, 1 << 15, VFW_E_INVALIDMEDIATYPE},
        {yuy2, 1 << 15, (1 << 16) - 1, VFW_E_INVALIDMEDIATYPE},
    };
    // Each type starts at 2x2 and only its header's width and height are then replaced. Every case
    // is tried as both source and target. The FourCC is recorded only on S_OK and stays 0
    // otherwise.
    for (const Case& c : cases) {
        AM_MEDIA_TYPE mt = VideoType(c.fourcc, 2, 2);
        BITMAPINFOHEADER& bmi = GetVideoInfoHeader(&mt)->bmiHeader;
        bmi.biWidth = c.biWidth;
        bmi.biHeight = c.biHeight;
        // Worked cases: YUY2 32768 by 32767 gives 65536 × 32767 = 2147418112 bytes, under 2^31 -
        // 1, so it is accepted. 32768 by 32768 gives 2^31 and is refused. A negative height is
        // accepted as long as its size is a valid multiple.
        for (BOOL source : {TRUE, FALSE}) {
            CVideoSampleProps p;
            EXPECT_EQ(p.SetGeometry(&mt, source), c.hr)
                << std::hex << c.fourcc << std::dec << " " << c.biWidth << "x" << c.biHeight;
            EXPECT_EQ(p.fourcc, c.hr == S_OK ? c.fourcc : 0u);
        }
        FreeMediaTypeContents(&mt);
    }
}
