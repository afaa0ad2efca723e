// The media sample: times, flags, lengths, media types and the
// IMediaSample2 property record with the byte counts of our 64-bit layout.
#include <cstring>
#include <gtest/gtest.h>
#include "framework/allocator_memory.h"
#include "framework/media_type.h"

namespace {

// Buffer size asked of the allocator; GetSize, cbBuffer and the length limits are all checked
// against it, so kSize + 1 is the first length that is too long.
constexpr LONG kSize = 1000;

class SampleTest : public ::testing::Test {
protected:
    // One buffer of kSize bytes, alignment 1, no prefix; the allocator must be committed before
    // GetBuffer can hand out the sample.
    void SetUp() override
    {
        ASSERT_EQ(CreateMemoryAllocatorT(&alloc), S_OK);
        ALLOCATOR_PROPERTIES req{1, kSize, 1, 0}, act{};
        ASSERT_EQ(alloc->SetProperties(&req, &act), S_OK);
        ASSERT_EQ(alloc->Commit(), S_OK);
        ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        ASSERT_EQ(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
        // From here on s2 is a borrowed pointer that adds no reference of its own, so TearDown
        // releases only sample.
        s2->Release();  // same object; `sample` holds it
        PrepareMediaType(&video, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2);
    }
    void TearDown() override
    {
        // The sample goes back before the allocator is decommitted and released.
        if (sample)
            sample->Release();
        alloc->Decommit();
        alloc->Release();
    }

    // The record is prefilled with 0xCD so that fields GetProperties leaves alone stay
    // recognisable, as the 0xCDCDCDCD check relies on, and so that two snapshots compared with
    // memcmp also have equal padding. cb defaults to the whole record.
    AM_SAMPLE2_PROPERTIES Get(DWORD cb = sample2::kRecord)
    {
        AM_SAMPLE2_PROPERTIES p;
        std::memset(&p, 0xCD, sizeof(p));
        EXPECT_EQ(s2->GetProperties(cb, reinterpret_cast<BYTE*>(&p)), S_OK);
        return p;
    }
    // cb is passed apart from p.cbData; the tests show that the smaller of the two decides which
    // fields apply.
    HRESULT Set(AM_SAMPLE2_PROPERTIES p, DWORD cb) { return s2->SetProperties(cb, reinterpret_cast<const BYTE*>(&p)); }
    // A record that changes every field the sample keeps.
    AM_SAMPLE2_PROPERTIES Full(DWORD cbData)
    {
        AM_SAMPLE2_PROPERTIES p;
        std::memset(&p, 0, sizeof(p));
        p.cbData = cbData;
        p.dwTypeSpecificFlags = 0x77;
        p.dwSampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        p.lActual = 300;
        p.tStart = 1000;
        p.tStop = 2000;
        p.dwStreamId = 5;
        p.cbBuffer = kSize;  // the sample's own size (pbBuffer null: not given)
        return p;
    }

    IMemAllocator* alloc = nullptr;
    IMediaSample* sample = nullptr;
    IMediaSample2* s2 = nullptr;
    AM_MEDIA_TYPE video;
};

}  // namespace

// IUnknown, IMediaSample and IMediaSample2 share one pointer, and u->Release returning 1 shows
// that the sample holds the only other reference. A refused QueryInterface also clears its out
// pointer, which is preset to 1 to prove this.
TEST_F(SampleTest, IdentityAndName)
{
    IUnknown* u = nullptr;
    ASSERT_EQ(sample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
    EXPECT_EQ(static_cast<void*>(u), static_cast<void*>(s2));
    EXPECT_EQ(static_cast<void*>(sample), static_cast<void*>(s2));
    EXPECT_EQ(u->Release(), 1u);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(sample->QueryInterface(IID_IMemAllocator, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_STREQ(static_cast<CMediaSample*>(static_cast<IMediaSample2Wrapper*>(s2))->GetObjectName(), "CMediaSample");
    EXPECT_EQ(sample->AddRef(), 2u);
    EXPECT_EQ(sample->Release(), 1u);
    EXPECT_EQ(sample->GetSize(), kSize);
    EXPECT_EQ(sample->GetPointer(nullptr), E_POINTER);
}

// A start without a stop reads back with stop = start + 1 (400 gives 401); a stop before its start
// is refused and the old times stay; a null start clears the times even when a stop is given.
TEST_F(SampleTest, Times)
{
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetTime(nullptr, &b), E_INVALIDARG);
    REFERENCE_TIME t = 400;
    EXPECT_EQ(sample->SetTime(&t, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(a, 400);
    EXPECT_EQ(b, 401);
    REFERENCE_TIME ten = 10, five = 5;
    EXPECT_EQ(sample->SetTime(&ten, &five), E_INVALIDARG);
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(a, 400);
    EXPECT_EQ(sample->SetTime(&ten, &ten), S_OK);
    EXPECT_EQ(sample->GetTime(&a, &b), S_OK);
    EXPECT_EQ(b, 10);
    // INT64_MAX is accepted as a start on its own and reads back as start-only.
    REFERENCE_TIME top = INT64_MAX;
    EXPECT_EQ(sample->SetTime(&top, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(sample->SetTime(nullptr, &ten), S_OK);
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
}

// Unlike SetTime, SetMediaTime needs both times or neither: a lone start is refused, 7 then 3 is
// refused as a stop before its start, 3 then 7 is kept, and null, null clears. Unset media times
// read back as 0, 0.
TEST_F(SampleTest, MediaTimes)
{
    LONGLONG a = 9, b = 9;
    EXPECT_EQ(sample->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    LONGLONG s = 7, e = 3;
    EXPECT_EQ(sample->SetMediaTime(&s, nullptr), E_INVALIDARG);
    EXPECT_EQ(sample->SetMediaTime(&s, &e), E_INVALIDARG);
    EXPECT_EQ(sample->SetMediaTime(&e, &s), S_OK);
    EXPECT_EQ(sample->GetMediaTime(&a, &b), S_OK);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(sample->GetMediaTime(nullptr, &b), E_INVALIDARG);
    EXPECT_EQ(sample->SetMediaTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
}

// Each flag maps to one bit of dwSampleFlags as GetProperties shows it; a flag is cleared before
// the next one is tested, so the exact-equality check sees one bit at a time.
TEST_F(SampleTest, Flags)
{
    struct Flag {
        HRESULT (IMediaSample::*is)();
        HRESULT (IMediaSample::*set)(BOOL);
        DWORD bit;
    } flags[] = {{&IMediaSample::IsSyncPoint, &IMediaSample::SetSyncPoint, AM_SAMPLE_SPLICEPOINT},
                 {&IMediaSample::IsPreroll, &IMediaSample::SetPreroll, AM_SAMPLE_PREROLL},
                 {&IMediaSample::IsDiscontinuity, &IMediaSample::SetDiscontinuity, AM_SAMPLE_DATADISCONTINUITY}};
    for (const auto& f : flags) {
        EXPECT_EQ((sample->*f.is)(), S_FALSE);
        EXPECT_EQ((sample->*f.set)(TRUE), S_OK);
        EXPECT_EQ((sample->*f.is)(), S_OK);
        EXPECT_EQ(Get().dwSampleFlags, f.bit);
        EXPECT_EQ((sample->*f.set)(FALSE), S_OK);
        EXPECT_EQ((sample->*f.is)(), S_FALSE);
    }
}

TEST_F(SampleTest, ActualDataLength)
{
    struct Case {
        LONG len;
        HRESULT hr;
    } cases[] = {{kSize + 1, VFW_E_BUFFER_OVERFLOW},
                 {INT32_MAX, VFW_E_BUFFER_OVERFLOW},
                 {kSize, S_OK},
                 {0, S_OK},
                 // A negative length would be used as a byte count downstream.
                 {-1, E_INVALIDARG},
                 {INT32_MIN, E_INVALIDARG},
                 {17, S_OK}};
    // expect follows the last accepted length: the refused kSize + 1 and INT32_MAX leave 0, kSize
    // gives 1000, 0 resets it, -1 and INT32_MIN keep 0, and 17 is last.
    LONG expect = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(sample->SetActualDataLength(c.len), c.hr) << c.len;
        if (c.hr == S_OK)
            expect = c.len;
        EXPECT_EQ(sample->GetActualDataLength(), expect);
    }
}

// GetMediaType hands out a copy, not the caller's structure; setting a type raises TYPECHANGED,
// and clearing it drops the flag and makes GetMediaType return S_FALSE with a null pointer.
TEST_F(SampleTest, MediaType)
{
    // Preset to 1 so that the null result proves the call wrote it.
    AM_MEDIA_TYPE* got = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(sample->GetMediaType(nullptr), E_POINTER);
    EXPECT_EQ(sample->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(sample->SetMediaType(&video), S_OK);
    EXPECT_EQ(Get().dwSampleFlags, AM_SAMPLE_TYPECHANGED);
    ASSERT_EQ(sample->GetMediaType(&got), S_OK);
    EXPECT_NE(got, &video);
    EXPECT_TRUE(IsEqualMediaType(got, &video));
    DestroyMediaType(got);
    // The sample's own type, as GetProperties hands it out, may come back.
    AM_MEDIA_TYPE* own = Get().pMediaType;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(sample->SetMediaType(own), S_OK);
    ASSERT_EQ(sample->GetMediaType(&got), S_OK);
    EXPECT_TRUE(IsEqualMediaType(got, &video));
    DestroyMediaType(got);
    EXPECT_EQ(sample->SetMediaType(nullptr), S_OK);
    EXPECT_EQ(sample->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(Get().dwSampleFlags, 0u);
}

TEST_F(SampleTest, GetPropertiesWritesOnlyTheBytesAskedFor)
{
    LONGLONG m0 = 1, m1 = 2;
    sample->SetMediaTime(&m0, &m1);  // the private flag never shows
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(12);
    // A count of 0 needs no record, but 12 bytes with a null record give E_POINTER.
    EXPECT_EQ(s2->GetProperties(0, nullptr), S_OK);
    EXPECT_EQ(s2->GetProperties(12, nullptr), E_POINTER);

    // Asked for kSampleFlags bytes, the call fills the first three fields and stops: cbData
    // reports 12, the bytes given, and lActual keeps the fill.
    AM_SAMPLE2_PROPERTIES p = Get(sample2::kSampleFlags);
    EXPECT_EQ(p.cbData, 12u);
    EXPECT_EQ(p.dwTypeSpecificFlags, 0u);
    EXPECT_EQ(p.dwSampleFlags, AM_SAMPLE_SPLICEPOINT);
    EXPECT_EQ(static_cast<DWORD>(p.lActual), 0xCDCDCDCDu);  // untouched

    // Asked for 100 bytes, GetProperties writes only the record: cbData reports kRecord and the
    // 0xEE byte just past it survives.
    BYTE big[100];
    std::memset(big, 0xEE, sizeof(big));
    ASSERT_EQ(s2->GetProperties(sizeof(big), big), S_OK);
    AM_SAMPLE2_PROPERTIES full;
    std::memcpy(&full, big, sizeof(full));
    EXPECT_EQ(full.cbData, sample2::kRecord);
    EXPECT_EQ(full.lActual, 12);
    EXPECT_EQ(full.cbBuffer, kSize);
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    EXPECT_EQ(full.pbBuffer, buffer);
    EXPECT_EQ(full.pMediaType, nullptr);
    EXPECT_EQ(big[sample2::kRecord], 0xEE);  // nothing beyond the record
}

// Each threshold is the end of a field of AM_SAMPLE2_PROPERTIES in our
// 64-bit layout; a byte count applies a field only when it covers it.
TEST_F(SampleTest, SetPropertiesAppliesTheFieldsItsByteCountCovers)
{
    struct Case {
        DWORD n;
        DWORD typeFlags, flags;
        LONG actual;
        REFERENCE_TIME start, stop;
        DWORD stream;
    } cases[] = {
        {sample2::kTypeSpecificFlags, 0x77, 0, 0, 0, 0, 0},
        {sample2::kSampleFlags, 0x77, AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID, 0, 0, 0, 0},
        {sample2::kActual, 0x77, 0x111, 300, 0, 0, 0},
        {sample2::kStart, 0x77, 0x111, 300, 1000, 0, 0},
        {sample2::kStop, 0x77, 0x111, 300, 1000, 2000, 0},
        {sample2::kStreamId, 0x77, 0x111, 300, 1000, 2000, 5},
        {sample2::kRecord, 0x77, 0x111, 300, 1000, 2000, 5},
    };
    // Each case starts from a fresh sample, since a Set keeps its changes; dwSampleFlags is
    // compared only from kSampleFlags on, because below that the record does not reach it.
    for (const auto& c : cases) {
        // A fresh sample with a stop time, so that TIMEVALID is acceptable below kStop.
        sample->Release();
        ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        // The fixture's s2 would still point at the released sample, so it is reset to the new
        // one.
        s2 = static_cast<IMediaSample2*>(sample);  // one pointer answers both
        REFERENCE_TIME z0 = 0, z1 = 0;
        sample->SetTime(&z0, &z1);
        EXPECT_EQ(Set(Full(c.n), c.n), S_OK) << c.n;
        AM_SAMPLE2_PROPERTIES q = Get();
        // Fields the count does not reach keep the fresh sample's values, 0 here, so each row
        // shows exactly which fields arrived.
        EXPECT_EQ(q.dwTypeSpecificFlags, c.typeFlags) << c.n;
        if (c.n >= sample2::kSampleFlags) {
            EXPECT_EQ(q.dwSampleFlags, c.flags) << c.n;
        }
        EXPECT_EQ(q.lActual, c.actual) << c.n;
        EXPECT_EQ(q.tStart, c.start) << c.n;
        EXPECT_EQ(q.tStop, c.stop) << c.n;
        EXPECT_EQ(q.dwStreamId, c.stream) << c.n;
    }
}

// Full(8) given cb kRecord applies only the type-specific flags, so lActual stays 0; a whole
// record given cb 16 applies lActual 300 but not tStart.
TEST_F(SampleTest, SetPropertiesByteCountIsTheSmallerOfCbAndCbData)
{
    AM_SAMPLE2_PROPERTIES p = Full(sample2::kTypeSpecificFlags);
    EXPECT_EQ(Set(p, sample2::kRecord), S_OK);  // cbData 8 limits it
    EXPECT_EQ(Get().lActual, 0);
    p = Full(sample2::kRecord);
    p.dwSampleFlags = AM_SAMPLE_SPLICEPOINT;    // no start time without a stop below kStop
    EXPECT_EQ(Set(p, sample2::kActual), S_OK);  // cb 16 limits it
    EXPECT_EQ(Get().lActual, 300);
    EXPECT_EQ(Get().tStart, 0);
    // Fewer than 8 bytes change nothing and need no record.
    EXPECT_EQ(s2->SetProperties(7, nullptr), S_OK);
    EXPECT_EQ(s2->SetProperties(8, nullptr), E_POINTER);
    // A record claiming more than there is, given with more bytes, is refused.
    BYTE big[80] = {};
    const DWORD tooBig = sample2::kRecord + 1;
    std::memcpy(big, &tooBig, 4);
    EXPECT_EQ(s2->SetProperties(sizeof(big), big), E_INVALIDARG);
    const DWORD exact = sample2::kRecord;
    std::memcpy(big, &exact, 4);
    EXPECT_EQ(s2->SetProperties(sizeof(big), big), S_OK);
}

// For each bad record the sample is snapshotted before and after Set and compared bytewise: a
// refusal must leave every field, pointers included, as it was.
TEST_F(SampleTest, SetPropertiesRefusesBadRecordsBeforeChangingAnything)
{
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    BYTE other[4];
    struct Case {
        const char* what;
        DWORD n;
        void (*edit)(AM_SAMPLE2_PROPERTIES&, BYTE*, BYTE*);
        HRESULT hr;
    } cases[] = {
        {"private flag", sample2::kSampleFlags, [](auto& p, BYTE*, BYTE*) { p.dwSampleFlags |= 0x20; }, E_INVALIDARG},
        {"end of stream", sample2::kSampleFlags,
         [](auto& p, BYTE*, BYTE*) { p.dwSampleFlags |= AM_SAMPLE_ENDOFSTREAM; }, E_INVALIDARG},
        {"start without stop", sample2::kStart, [](auto&, BYTE*, BYTE*) {}, E_INVALIDARG},
        {"length above size", sample2::kActual, [](auto& p, BYTE*, BYTE*) { p.lActual = kSize + 1; }, E_INVALIDARG},
        {"negative length", sample2::kActual, [](auto& p, BYTE*, BYTE*) { p.lActual = -1; }, E_INVALIDARG},
        {"other buffer", sample2::kBuffer, [](auto& p, BYTE*, BYTE* o) { p.pbBuffer = o; }, E_INVALIDARG},
        {"other size", sample2::kBufferSize,
         [](auto& p, BYTE* b, BYTE*) {
             p.pbBuffer = b;
             p.cbBuffer = kSize - 1;
         },
         E_INVALIDARG},
        {"size 0 below length", sample2::kBufferSize, [](auto& p, BYTE*, BYTE*) { p.cbBuffer = 0; }, E_INVALIDARG},
        {"type change without type", sample2::kMediaType,
         [](auto& p, BYTE*, BYTE*) { p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED; }, E_POINTER},
    };
    for (const auto& c : cases) {
        // Full(c.n) sets cbData to the same count that is passed as cb, so c.n alone decides which
        // fields are covered.
        AM_SAMPLE2_PROPERTIES p = Full(c.n);
        c.edit(p, buffer, other);
        const AM_SAMPLE2_PROPERTIES before = Get();
        EXPECT_EQ(Set(p, c.n), c.hr) << c.what;
        const AM_SAMPLE2_PROPERTIES after = Get();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << c.what;
    }
    // The same buffer and size, or none, are accepted.
    AM_SAMPLE2_PROPERTIES p = Full(sample2::kBufferSize);
    p.pbBuffer = buffer;
    p.cbBuffer = kSize;
    EXPECT_EQ(Set(p, sample2::kBufferSize), S_OK);
    // No buffer and size 0 are accepted here together with lActual 0; the same record with Full's
    // 300 is refused above as a size below the length.
    p.pbBuffer = nullptr;
    p.cbBuffer = 0;
    p.lActual = 0;
    EXPECT_EQ(Set(p, sample2::kBufferSize), S_OK);
}

TEST_F(SampleTest, SetPropertiesMediaType)
{
    // Below kMediaType a type change without a held type is dropped.
    AM_SAMPLE2_PROPERTIES p = Full(sample2::kStreamId);
    p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    EXPECT_EQ(Set(p, sample2::kStreamId), S_OK);
    EXPECT_EQ(Get().dwSampleFlags & AM_SAMPLE_TYPECHANGED, 0u);
    // From kMediaType on the record's type is cloned ...
    p = Full(sample2::kMediaType);
    p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    p.pMediaType = &video;
    EXPECT_EQ(Set(p, sample2::kMediaType), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(sample->GetMediaType(&got), S_OK);
    EXPECT_TRUE(IsEqualMediaType(got, &video));
    DestroyMediaType(got);
    // ... a whole-record round trip keeps it (the record carries the sample's own pointer) ...
    AM_SAMPLE2_PROPERTIES q = Get();
    EXPECT_EQ(Set(q, sample2::kRecord), S_OK);
    ASSERT_EQ(sample->GetMediaType(&got), S_OK);
    DestroyMediaType(got);
    // ... and without the flag the held type goes.
    p.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
    EXPECT_EQ(Set(p, sample2::kMediaType), S_OK);
    EXPECT_EQ(sample->GetMediaType(&got), S_FALSE);
}

// Media times are not in the record, so a full Set leaves them alone, and their private flag bit
// does not join the flags that Get reports.
TEST_F(SampleTest, SetPropertiesKeepsTheMediaTimes)
{
    LONGLONG m0 = 4, m1 = 8;
    sample->SetMediaTime(&m0, &m1);
    EXPECT_EQ(Set(Full(sample2::kRecord), sample2::kRecord), S_OK);
    LONGLONG a = 0, b = 0;
    EXPECT_EQ(sample->GetMediaTime(&a, &b), S_OK);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(Get().dwSampleFlags, AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
}

// One byte short of a field's end the field is not given: the checks that
// read it do not apply.
TEST_F(SampleTest, SetPropertiesIgnoresAFieldOneByteShortOfItsEnd)
{
    BYTE other[4];
    struct Case {
        const char* what;
        DWORD n;
        void (*edit)(AM_SAMPLE2_PROPERTIES&, BYTE*);
    } cases[] = {
        {"other buffer", sample2::kBuffer - 1, [](auto& p, BYTE* o) { p.pbBuffer = o; }},
        {"other size", sample2::kBufferSize - 1, [](auto& p, BYTE*) { p.cbBuffer = kSize - 1; }},
        {"type change without type", sample2::kMediaType - 1,
         [](auto& p, BYTE*) { p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED; }},
        {"negative length", sample2::kActual - 1, [](auto& p, BYTE*) { p.lActual = -1; }},
        {"private flag", sample2::kSampleFlags - 1, [](auto& p, BYTE*) { p.dwSampleFlags = 0x20; }},
    };
    for (const auto& c : cases) {
        REFERENCE_TIME t0 = 0, t1 = 0;
        sample->SetTime(&t0, &t1);  // a stop is held, so TIMEVALID without tStop is acceptable
        AM_SAMPLE2_PROPERTIES p = Full(sample2::kRecord);
        c.edit(p, other);
        // Each edit falls one byte short of its field, so the Set must succeed and leave no type
        // and no negative length behind.
        EXPECT_EQ(Set(p, c.n), S_OK) << c.what;
        // Preset to 1 so that the null read back proves GetMediaType wrote it.
        AM_MEDIA_TYPE* mt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
        EXPECT_EQ(sample->GetMediaType(&mt), S_FALSE) << c.what;
        EXPECT_EQ(mt, nullptr) << c.what;
        EXPECT_GE(sample->GetActualDataLength(), 0) << c.what;
    }
}
