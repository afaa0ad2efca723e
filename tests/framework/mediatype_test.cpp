// Media type helpers: lifecycle, comparison, format access, audio time and
// allocator properties.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "framework/media_type.h"
#include "scoped_media_type.h"
#include "platform/com.h"

namespace {

// A reference-counted object for pUnk.
struct CountedUnknown : IUnknown {
    // refs starts at 1 for the stack owner, and tests read it to count the references that
    // assignment takes and gives back; Release only decrements and never deletes, since the object
    // lives on the stack.
    ULONG refs = 1;
    // QueryInterface always fails with E_NOINTERFACE after nulling the out pointer; only AddRef
    // and Release matter to these tests.
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

using MediaType = ScopedMediaType;

// Builds a YUY2 video type with the given format GUID and block size; the block is zero-filled and
// a null pointer is passed when cb is 0. The tests read the value at offset 40 back through
// GetAvgTimePerFrame, so that offset is where these format types keep the frame time.
void MakeVideo(AM_MEDIA_TYPE* mt, const GUID& formattype, ULONG cb, REFERENCE_TIME avg = 0)
{
    std::vector<BYTE> block(cb, 0);
    // Writing 8 bytes at offset 40 needs at least 48 bytes, so smaller blocks stay all zero and
    // carry no frame time.
    if (cb >= 48)
        std::memcpy(block.data() + 40, &avg, sizeof(avg));
    ASSERT_EQ(S_OK, AssembleMediaType(mt, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &formattype, cb,
                                      cb ? block.data() : nullptr));
}

// Copies a GUID and replaces only Data1, giving subtypes that differ from a known one in their
// FourCC bytes alone.
GUID WithData1(const GUID& g, DWORD data1)
{
    GUID r = g;
    r.Data1 = data1;
    return r;
}

}  // namespace

// PrepareMediaType on a struct filled with 0xCD bytes: each field checked afterwards must have
// been written by the call, not left over.
TEST(MediaType, PrepareSetsTheDocumentedState)
{
    AM_MEDIA_TYPE mt;
    std::memset(&mt, 0xCD, sizeof(mt));
    PrepareMediaType(&mt, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24);
    EXPECT_EQ(MEDIATYPE_Video, mt.majortype);
    EXPECT_EQ(MEDIASUBTYPE_RGB24, mt.subtype);
    EXPECT_EQ(TRUE, mt.bFixedSizeSamples);
    EXPECT_EQ(FALSE, mt.bTemporalCompression);
    // lSampleSize is 1 even though no format block is attached.
    EXPECT_EQ(1u, mt.lSampleSize);
    EXPECT_EQ(GUID_NULL, mt.formattype);
    EXPECT_EQ(nullptr, mt.pUnk);
    EXPECT_EQ(0u, mt.cbFormat);
    EXPECT_EQ(nullptr, mt.pbFormat);
    // Null major and subtype leave the type counting as not set, even though the other fields are
    // prepared.
    PrepareMediaType(&mt, nullptr, nullptr);
    EXPECT_FALSE(IsMediaTypeSet(&mt));
}

TEST(MediaType, GuidHelpers)
{
    EXPECT_TRUE(IsEqualGUID(&MEDIATYPE_Video, &MEDIATYPE_Video));
    EXPECT_FALSE(IsEqualGUID(&MEDIATYPE_Video, &MEDIATYPE_Audio));
    // A null argument compares unequal instead of being dereferenced.
    EXPECT_FALSE(IsEqualGUID(&MEDIATYPE_Video, nullptr));
    EXPECT_TRUE(IsNonNullGuid(&MEDIATYPE_Video));
    EXPECT_FALSE(IsNonNullGuid(&GUID_NULL));
    EXPECT_FALSE(IsNonNullGuid(nullptr));
}

// AssignMediaType duplicates the format block, copies the plain fields and takes its own reference
// on pUnk.
TEST(MediaType, AssignCopiesDeeplyAndCountsUnknown)
{
    CountedUnknown unk;
    MediaType src;
    MakeVideo(&src, FORMAT_VideoInfo, 88, 400000);
    // unk is borrowed, so the test tracks its count by hand and detaches it again at the end.
    src.pUnk = &unk;
    src.lSampleSize = 1234;
    {
        MediaType dst;
        ASSERT_EQ(S_OK, AssignMediaType(&dst, &src));
        // The count rose from 1 to 2: dst now holds one reference of its own on the shared pUnk.
        EXPECT_EQ(2u, unk.refs);
        // Different pointers with equal bytes show the 88-byte block was duplicated, not shared.
        EXPECT_NE(src.pbFormat, dst.pbFormat);
        EXPECT_EQ(0, std::memcmp(src.pbFormat, dst.pbFormat, 88));
        EXPECT_EQ(1234u, dst.lSampleSize);
        EXPECT_TRUE(IsEqualMediaType(&src, &dst));
        // Self-assignment changes nothing.
        EXPECT_EQ(S_OK, AssignMediaType(&dst, &dst));
        // Self-assignment left the count at 2, so no extra AddRef or Release happened.
        EXPECT_EQ(2u, unk.refs);
        // A null source empties the target and releases its reference.
        EXPECT_EQ(S_OK, AssignMediaType(&dst, nullptr));
        // The count is back to 1: the reference released was the one dst held.
        EXPECT_EQ(1u, unk.refs);
        EXPECT_FALSE(IsMediaTypeSet(&dst));
        EXPECT_EQ(nullptr, dst.pbFormat);
    }
    // Detaches unk from src before the scope ends, so whatever cleanup src does sees no pUnk and
    // unk's count stays at 1.
    src.pUnk = nullptr;
}

// bad claims 16 format bytes with a null pbFormat, a block its size does not describe.
TEST(MediaType, InconsistentBlockIsRefusedAndTargetKept)
{
    MediaType bad;
    bad.majortype = MEDIATYPE_Video;
    bad.cbFormat = 16;  // no block behind it
    // out is seeded with a non-null value to prove CloneFormatBlock writes null on failure rather
    // than leaving it alone.
    BYTE* out = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(E_UNEXPECTED, CloneFormatBlock(&bad, &out));
    EXPECT_EQ(nullptr, out);
    // A null source gives E_INVALIDARG and a null out pointer gives E_POINTER.
    EXPECT_EQ(E_INVALIDARG, CloneFormatBlock(nullptr, &out));
    EXPECT_EQ(E_POINTER, CloneFormatBlock(&bad, nullptr));

    MediaType dst;
    MakeVideo(&dst, FORMAT_VideoInfo, 88);
    BYTE* kept = dst.pbFormat;
    // AssignMediaType is all or nothing: on failure dst keeps its old block and fields.
    EXPECT_EQ(E_UNEXPECTED, AssignMediaType(&dst, &bad));
    EXPECT_EQ(kept, dst.pbFormat);
    EXPECT_EQ(MEDIATYPE_Video, dst.majortype);

    // The OrReset variant fails with the same code but empties dst instead of keeping it.
    EXPECT_EQ(E_UNEXPECTED, AssignMediaTypeOrReset(&dst, &bad));
    EXPECT_FALSE(IsMediaTypeSet(&dst));
    EXPECT_EQ(nullptr, dst.pbFormat);
    // Restores a consistent state in bad, which never owned a block, before it goes out of scope.
    bad.cbFormat = 0;
}

TEST(MediaType, CloneAndDestroy)
{
    MediaType src;
    MakeVideo(&src, FORMAT_VideoInfo2, 112);
    // CloneMediaType returns a separately allocated copy that DestroyMediaType frees; both accept
    // null, and cloning null yields null.
    AM_MEDIA_TYPE* clone = CloneMediaType(&src);
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(IsEqualMediaType(&src, clone));
    DestroyMediaType(clone);
    DestroyMediaType(nullptr);
    EXPECT_EQ(nullptr, CloneMediaType(nullptr));

    AM_MEDIA_TYPE* out = nullptr;
    // A null out pointer gives E_POINTER and a null source gives E_FAIL while leaving out null.
    EXPECT_EQ(E_POINTER, CloneMediaTypeTo(&src, nullptr));
    EXPECT_EQ(E_FAIL, CloneMediaTypeTo(nullptr, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(S_OK, CloneMediaTypeTo(&src, &out));
    DestroyMediaType(out);

    AM_MEDIA_TYPE raw;
    EXPECT_EQ(E_INVALIDARG, InitMediaTypeCopy(nullptr, &src));
    ASSERT_EQ(S_OK, InitMediaTypeCopy(&raw, &src));
    EXPECT_TRUE(IsEqualMediaType(&raw, &src));
    FreeMediaTypeContents(&raw);
    // Copy-constructing from null succeeds and yields an unset type.
    ASSERT_EQ(S_OK, ConstructMediaTypeCopy(&raw, nullptr));
    EXPECT_FALSE(IsMediaTypeSet(&raw));
}

TEST(MediaType, FormatBlockSetting)
{
    MediaType mt;
    const BYTE data[4] = {1, 2, 3, 4};
    // A zero size with data is refused, while a zero size without data clears the block.
    EXPECT_EQ(E_INVALIDARG, SetFormatBlock(&mt, 0, data));
    ASSERT_EQ(S_OK, SetFormatBlock(&mt, 4, data));
    EXPECT_EQ(4u, mt.cbFormat);
    EXPECT_EQ(0, std::memcmp(mt.pbFormat, data, 4));
    // A null source with a non-zero size allocates a zero-filled block of that size.
    ASSERT_EQ(S_OK, SetFormatBlock(&mt, 3, nullptr));  // zero-filled
    EXPECT_EQ(0, mt.pbFormat[0] | mt.pbFormat[1] | mt.pbFormat[2]);
    ASSERT_EQ(S_OK, SetFormatBlock(&mt, 0, nullptr));
    EXPECT_EQ(0u, mt.cbFormat);
    EXPECT_EQ(nullptr, mt.pbFormat);
    // A zero-byte copy allocates nothing and returns null.
    EXPECT_EQ(nullptr, AllocTaskMemCopy(0, data));

    AM_MEDIA_TYPE raw;
    ASSERT_EQ(S_OK, ConstructMediaType(&raw, &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 0, nullptr));
    // formattype is stored only together with a non-empty block.
    EXPECT_EQ(GUID_NULL, raw.formattype);  // only set with a block
    ASSERT_EQ(S_OK, ConstructMediaType(&raw, &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 4, data));
    EXPECT_EQ(FORMAT_WaveFormatEx, raw.formattype);
    FreeMediaTypeContents(&raw);
}

TEST(MediaType, SubtypeEquality)
{
    // MAKEFOURCC puts the first character in the low byte; here letters are lower case and '2' is
    // unchanged, so the comparison folds letter case.
    const GUID lower = WithData1(MEDIASUBTYPE_YUY2, MAKEFOURCC('y', 'u', 'y', '2'));
    EXPECT_TRUE(IsEqualSubtype(&MEDIASUBTYPE_YUY2, &lower));
    EXPECT_TRUE(IsEqualSubtype(&lower, &MEDIASUBTYPE_YUY2));
    EXPECT_FALSE(IsEqualSubtype(&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY));
    // Not FourCC-based: Data1 must match exactly.
    EXPECT_FALSE(IsEqualSubtype(&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32));
    // A control or high byte never matches.
    const GUID ctrl = WithData1(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', 0x12));
    // 0x32 | 0x80 is '2' with its high bit set, and 0x12 is '2' with bit 0x20 cleared; neither
    // counts as a case variant.
    const GUID ctrl2 = WithData1(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', 0x32 | 0x80));
    EXPECT_FALSE(IsEqualSubtype(&MEDIASUBTYPE_YUY2, &ctrl));
    EXPECT_FALSE(IsEqualSubtype(&MEDIASUBTYPE_YUY2, &ctrl2));
    // Non-letters compare exactly ('2' vs 0x12 differs only in bit 0x20).
    const GUID digit = WithData1(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '"'));
    // '"' is 0x22 against '2' at 0x32, a non-letter byte that is compared exactly and rejected.
    EXPECT_FALSE(IsEqualSubtype(&MEDIASUBTYPE_YUY2, &digit));
}

// Equality ignores lSampleSize and bTemporalCompression but compares the format block bytes: one
// flipped bit at offset 40 makes the types differ.
TEST(MediaType, EqualityIgnoresSampleFields)
{
    MediaType a, b;
    MakeVideo(&a, FORMAT_VideoInfo, 88, 1);
    MakeVideo(&b, FORMAT_VideoInfo, 88, 1);
    b.lSampleSize = 99;
    b.bTemporalCompression = TRUE;
    EXPECT_TRUE(IsEqualMediaType(&a, &b));
    b.pbFormat[40] ^= 1;
    EXPECT_FALSE(IsEqualMediaType(&a, &b));
    EXPECT_FALSE(IsEqualMediaType(&a, nullptr));
    EXPECT_TRUE(IsEqualMediaType(&a, &a));
}

TEST(MediaType, Completeness)
{
    // Each row is built with cb format bytes and a null data pointer. Per the table, Video needs a
    // subtype, a format other than FORMAT_None and a non-empty block; Text needs a null subtype;
    // Stream, LMRT and VBI are complete without a format; AnalogVideo without a subtype is not.
    struct Case {
        const GUID* major;
        const GUID* sub;
        const GUID* format;
        ULONG cb;
        bool complete;
    } cases[] = {
        {&MEDIATYPE_Text, &MEDIASUBTYPE_YUY2, &GUID_NULL, 0, false},
        {&MEDIATYPE_Text, &GUID_NULL, &GUID_NULL, 0, true},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_None, 8, false},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo, 0, false},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo, 88, true},
        {&MEDIATYPE_Video, &GUID_NULL, &FORMAT_VideoInfo, 88, false},
        {&MEDIATYPE_Stream, &GUID_NULL, &GUID_NULL, 0, true},
        {&MEDIATYPE_AnalogVideo, &GUID_NULL, &GUID_NULL, 0, false},
        {&MEDIATYPE_VBI, &MEDIASUBTYPE_YUY2, &GUID_NULL, 0, true},
        {&MEDIATYPE_LMRT, &GUID_NULL, &GUID_NULL, 0, true},
        {&GUID_NULL, &GUID_NULL, &GUID_NULL, 0, false},
    };
    for (const Case& c : cases) {
        MediaType mt;
        ASSERT_EQ(S_OK, AssembleMediaType(&mt, c.major, c.sub, c.format, c.cb, nullptr));
        // The message names the major type and block size, so a failing row can be found.
        EXPECT_EQ(c.complete, IsCompleteMediaType(&mt)) << VgGuidToString(*c.major) << " cb " << c.cb;
    }
    EXPECT_FALSE(IsCompleteMediaType(nullptr));
}

// Each getter needs both the matching formattype and a minimum size, 88, 112 and 18 bytes here;
// one byte less returns null.
TEST(MediaType, FormatAccessChecksTypeAndSize)
{
    MediaType mt;
    MakeVideo(&mt, FORMAT_VideoInfo, 87);
    EXPECT_EQ(nullptr, GetVideoInfoHeader(&mt));  // a short block is never handed out
    MakeVideo(&mt, FORMAT_VideoInfo, 88);
    EXPECT_NE(nullptr, GetVideoInfoHeader(&mt));
    // A block that is large enough but has a different formattype also returns null.
    EXPECT_EQ(nullptr, GetVideoInfoHeader2(&mt));
    EXPECT_EQ(nullptr, GetWaveFormat(&mt));
    MakeVideo(&mt, FORMAT_VideoInfo2, 111);
    EXPECT_EQ(nullptr, GetVideoInfoHeader2(&mt));
    MakeVideo(&mt, FORMAT_VideoInfo2, 112);
    EXPECT_NE(nullptr, GetVideoInfoHeader2(&mt));
    ASSERT_EQ(S_OK, AssembleMediaType(&mt, &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 17, nullptr));
    EXPECT_EQ(nullptr, GetWaveFormat(&mt));
    ASSERT_EQ(S_OK, AssembleMediaType(&mt, &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 18, nullptr));
    EXPECT_NE(nullptr, GetWaveFormat(&mt));
    EXPECT_EQ(nullptr, GetVideoInfoHeader(nullptr));
}

// Per the table, the four video formats at their minimum sizes read and accept the frame time. A
// short VideoInfo block, a wave block and an empty block read 0 and refuse setting with
// VFW_E_INVALIDMEDIATYPE.
TEST(MediaType, AvgTimePerFrame)
{
    struct Case {
        const GUID* format;
        ULONG cb;
        bool readable;
    } cases[] = {
        {&FORMAT_VideoInfo, 88, true},   {&FORMAT_VideoInfo2, 112, true}, {&FORMAT_MPEGVideo, 104, true},
        {&FORMAT_MPEG2Video, 136, true}, {&FORMAT_VideoInfo, 87, false},  {&FORMAT_WaveFormatEx, 200, false},
        {&FORMAT_VideoInfo, 0, false},
    };
    for (const Case& c : cases) {
        MediaType mt;
        // The wave row's 200-byte block does hold 333667 at offset 40, so reading 0 there comes
        // from the formattype check, not from the block being empty.
        MakeVideo(&mt, *c.format, c.cb, 333667);
        EXPECT_EQ(c.readable ? 333667 : 0, GetAvgTimePerFrame(&mt)) << c.cb;
        EXPECT_EQ(c.readable ? S_OK : VFW_E_INVALIDMEDIATYPE, SetAvgTimePerFrame(&mt, 400000));
        // Where setting failed, the block is unchanged and the read still gives 0.
        EXPECT_EQ(c.readable ? 400000 : 0, GetAvgTimePerFrame(&mt));
    }
    MediaType audio;
    // A valid audio type has no frame time and reads 0; a null type also reads 0, but setting on
    // null is E_POINTER.
    ASSERT_EQ(S_OK, InitAudioMediaType(&audio, 48000, 2, 16, 0xFFFFFFFF));
    EXPECT_EQ(0, GetAvgTimePerFrame(&audio));
    EXPECT_EQ(0, GetAvgTimePerFrame(nullptr));
    EXPECT_EQ(E_POINTER, SetAvgTimePerFrame(nullptr, 1));
}

// With vih2Only TRUE, a VideoInfo block is refused even at full size, while VideoInfo2 and
// MPEG2Video pass; each format also needs its minimum size.
TEST(MediaType, ValidateVideo)
{
    struct Case {
        const GUID* format;
        ULONG cb;
        BOOL vih2Only;
        HRESULT expected;
    } cases[] = {
        {&FORMAT_VideoInfo, 88, FALSE, S_OK},
        {&FORMAT_VideoInfo, 87, FALSE, VFW_E_INVALIDMEDIATYPE},
        {&FORMAT_VideoInfo, 88, TRUE, VFW_E_INVALIDMEDIATYPE},
        {&FORMAT_VideoInfo2, 112, TRUE, S_OK},
        {&FORMAT_VideoInfo2, 111, FALSE, VFW_E_INVALIDMEDIATYPE},
        {&FORMAT_MPEG2Video, 136, TRUE, S_OK},
        {&FORMAT_MPEG2Video, 135, TRUE, VFW_E_INVALIDMEDIATYPE},
        {&FORMAT_MPEGVideo, 104, FALSE, S_OK},
        {&FORMAT_MPEGVideo, 103, FALSE, VFW_E_INVALIDMEDIATYPE},
        {&FORMAT_WaveFormatEx, 200, FALSE, VFW_E_INVALIDMEDIATYPE},
    };
    for (const Case& c : cases) {
        MediaType mt;
        MakeVideo(&mt, *c.format, c.cb);
        EXPECT_EQ(c.expected, ValidateVideoMediaType(&mt, c.vih2Only)) << c.cb;
    }
    MediaType mt;
    // The checks fire in this order: null pointer, wrong major type, missing subtype, then a
    // missing format block.
    EXPECT_EQ(E_POINTER, ValidateVideoMediaType(nullptr, FALSE));
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateVideoMediaType(&mt, FALSE));
    mt.majortype = MEDIATYPE_Video;
    EXPECT_EQ(VFW_E_INVALIDSUBTYPE, ValidateVideoMediaType(&mt, FALSE));
    mt.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateVideoMediaType(&mt, FALSE));
}

TEST(MediaType, ValidateWave)
{
    // The valid PCM record has nBlockAlign 4 (2 channels times 16 bits over 8) and nAvgBytesPerSec
    // 192000 (48000 times 4).
    const WAVEFORMATEX good = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    EXPECT_EQ(S_OK, ValidateWaveFormat(&good));
    WAVEFORMATEX w = good;
    w.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    EXPECT_EQ(S_OK, ValidateWaveFormat(&w));
    w = good;
    // The IEEE float tag is refused although every other field matches.
    w.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateWaveFormat(&w));
    w = good;
    // A byte rate off by one is refused.
    w.nAvgBytesPerSec = 192001;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateWaveFormat(&w));
    w = good;
    // Rate 144000 agrees with align 3 (48000 times 3), yet the type is refused: align must equal 2
    // channels times 2 bytes, which is 4.
    w.nBlockAlign = 3;
    w.nAvgBytesPerSec = 144000;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateWaveFormat(&w));
    w = good;
    w.nChannels = 0;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateWaveFormat(&w));
    // The byte rate is compared in full: a wrapped 32-bit product never matches.
    w = {WAVE_FORMAT_PCM, 1, 0x80000000u, 0, 2, 16, 0};
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateWaveFormat(&w));
    EXPECT_EQ(E_POINTER, ValidateWaveFormat(nullptr));
}

TEST(MediaType, InitAudio)
{
    MediaType mt;
    // 2 channels of 16 bits give a plain 18-byte WAVEFORMATEX, and lSampleSize equals the block
    // align, 4.
    ASSERT_EQ(S_OK, InitAudioMediaType(&mt, 48000, 2, 16, 0xFFFFFFFF));
    EXPECT_EQ(18u, mt.cbFormat);
    EXPECT_EQ(4u, mt.lSampleSize);
    EXPECT_EQ(MEDIASUBTYPE_PCM, mt.subtype);
    EXPECT_EQ(FORMAT_WaveFormatEx, mt.formattype);
    const WAVEFORMATEX* w = GetWaveFormat(&mt);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(WAVE_FORMAT_PCM, w->wFormatTag);
    EXPECT_EQ(4, w->nBlockAlign);
    EXPECT_EQ(192000u, w->nAvgBytesPerSec);
    EXPECT_EQ(S_OK, ValidateWaveFormat(w));

    // 6 channels of 24 bits give the 40-byte extensible form: 18 fixed bytes plus cbSize 22. Block
    // align is 6 times 3, which is 18. The all-ones mask is cut to the low 6 bits, 0x3F.
    ASSERT_EQ(S_OK, InitAudioMediaType(&mt, 48000, 6, 24, 0xFFFFFFFF));
    ASSERT_EQ(40u, mt.cbFormat);
    WAVEFORMATEXTENSIBLE x;
    std::memcpy(&x, mt.pbFormat, sizeof(x));
    EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, x.Format.wFormatTag);
    EXPECT_EQ(24, x.Format.wBitsPerSample);
    EXPECT_EQ(18, x.Format.nBlockAlign);
    EXPECT_EQ(22, x.Format.cbSize);
    EXPECT_EQ(24, x.Samples.wValidBitsPerSample);
    EXPECT_EQ(0x3Fu, x.dwChannelMask);
    EXPECT_EQ(KSDATAFORMAT_SUBTYPE_PCM, x.SubFormat);
    EXPECT_EQ(18u, mt.lSampleSize);

    // Stereo at 24 bits also takes the extensible form, so depth alone can select it.
    ASSERT_EQ(S_OK, InitAudioMediaType(&mt, 44100, 2, 24, 0xFFFFFFFF));
    EXPECT_EQ(40u, mt.cbFormat);
    // 20 valid bits sit in a 24-bit container, and an explicit mask of 0x4 is kept as given.
    ASSERT_EQ(S_OK, InitAudioMediaType(&mt, 44100, 1, 20, 0x4));
    std::memcpy(&x, mt.pbFormat, sizeof(x));
    EXPECT_EQ(24, x.Format.wBitsPerSample);
    EXPECT_EQ(20, x.Samples.wValidBitsPerSample);
    EXPECT_EQ(0x4u, x.dwChannelMask);
    // With 32 channels the all-ones mask is kept whole.
    ASSERT_EQ(S_OK, InitAudioMediaType(&mt, 8000, 32, 8, 0xFFFFFFFF));
    std::memcpy(&x, mt.pbFormat, sizeof(x));
    EXPECT_EQ(0xFFFFFFFFu, x.dwChannelMask);

    BYTE* kept = mt.pbFormat;
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 44100, 1, 12, 0xFFFFFFFF));
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 0, 2, 16, 0xFFFFFFFF));
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 44100, 0, 16, 0xFFFFFFFF));
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 44100, 33, 16, 0xFFFFFFFF));
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 44100, 3, 3, 0xFFFFFFFF));
    // A container or block too large for the record's 16-bit fields.
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 44100, 3, 65535, 0xFFFFFFFF));
    EXPECT_EQ(E_INVALIDARG, InitAudioMediaType(&mt, 44100, 32, 32768, 0xFFFFFFFF));
    EXPECT_EQ(kept, mt.pbFormat);
}

TEST(MediaType, AudioTimeConversions)
{
    // 44100 Hz stereo at 16 bits, so 176400 bytes per second, with REFERENCE_TIME counted in 100
    // ns units.
    const WAVEFORMATEX cd = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    // 10000 units is 1 ms, or 44.1 samples: 44 truncated and 45 rounded up. 30010000 adds 3 s,
    // which is 132300 samples.
    EXPECT_EQ(44, AudioTimeToSamples(10000, &cd, FALSE));
    EXPECT_EQ(45, AudioTimeToSamples(10000, &cd, TRUE));
    EXPECT_EQ(44100 * 3 + 44, AudioTimeToSamples(30010000, &cd, FALSE));
    // -44.1 gives -44, so negative values truncate toward zero.
    EXPECT_EQ(-44, AudioTimeToSamples(-10000, &cd, FALSE));
    EXPECT_EQ(0, AudioTimeToSamples(10000, nullptr, FALSE));
    // One byte lasts 10000000 / 176400, about 56.7 units: 56 truncated and 57 rounded up. 176400
    // bytes is exactly one second.
    EXPECT_EQ(56, AudioBytesToTime(1, &cd, FALSE));
    EXPECT_EQ(57, AudioBytesToTime(1, &cd, TRUE));
    EXPECT_EQ(10000000, AudioBytesToTime(176400, &cd, TRUE));
    EXPECT_EQ(0, AudioBytesToTime(1, nullptr, FALSE));
    // 10000 units is 176.4 bytes and gives 176; 1 unit is 0.0176 bytes and gives 0.
    EXPECT_EQ(176u, AudioTimeToBytes(10000, &cd, FALSE));
    EXPECT_EQ(0u, AudioTimeToBytes(1, &cd, FALSE));
    // Beyond 4 GiB: 0.
    EXPECT_EQ(0u, AudioTimeToBytes(REFERENCE_TIME{30000} * 10000000, &cd, FALSE));
    // A negative byte count does not fit either: 0, never its low 32 bits.
    EXPECT_EQ(0u, AudioTimeToBytes(-10000, &cd, FALSE));
    // Extreme times and rates stay defined.
    const WAVEFORMATEX fast = {WAVE_FORMAT_PCM, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 8, 0};
    // With an all-ones rate, the largest time gives INT64_MAX samples instead of overflowing, and
    // the most negative time gives 0 bytes.
    EXPECT_EQ(INT64_MAX, AudioTimeToSamples(INT64_MAX, &fast, FALSE));
    EXPECT_EQ(0u, AudioTimeToBytes(INT64_MIN, &fast, TRUE));
}

TEST(MediaType, AllocatorProperties)
{
    struct Case {
        ALLOCATOR_PROPERTIES in;
        HRESULT hr;
        ALLOCATOR_PROPERTIES out;
    } cases[] = {
        {{2, 1000, 6, 20}, S_OK, {2, 1004, 8, 20}},
        {{2, 1000, 6, 16}, S_OK, {2, 1000, 8, 16}},
        {{2, 1000, 0, 0}, S_OK, {2, 1000, 1, 0}},
        {{2, 1000, 3, 0}, S_OK, {2, 1000, 4, 0}},
        {{0, 1000, 1, 0}, VFW_E_SIZENOTSET, {0, 1000, 1, 0}},
        {{8, 0, 5, 0}, VFW_E_SIZENOTSET, {8, 0, 8, 0}},
        {{1, 100, (1 << 30) + 1, 0}, VFW_E_BADALIGN, {1, 100, (1 << 30) + 1, 0}},
        {{1, 100, -4, 0}, VFW_E_BADALIGN, {1, 100, -4, 0}},
        {{1, 100, INT32_MIN, 0}, VFW_E_BADALIGN, {1, 100, INT32_MIN, 0}},
        {{1, INT32_MAX, 8, 0}, E_OUTOFMEMORY, {1, INT32_MAX, 8, 0}},
    };
    for (const Case& c : cases) {
        ALLOCATOR_PROPERTIES p = c.in;
        EXPECT_EQ(c.hr, AdjustAllocatorProperties(&p)) << c.in.cbBuffer << "/" << c.in.cbAlign;
        // Comparing the whole struct checks every field, including those the call should leave
        // alone.
        EXPECT_EQ(0, std::memcmp(&p, &c.out, sizeof(p))) << c.in.cbBuffer << "/" << c.in.cbAlign;
    }

    // Clamping raises cBuffers, cbBuffer and cbAlign to at least 1, keeps cbPrefix and returns its
    // argument.
    ALLOCATOR_PROPERTIES p = {0, -5, 0, 7};
    EXPECT_EQ(&p, ClampAllocatorProperties(&p));
    EXPECT_EQ(1, p.cBuffers);
    EXPECT_EQ(1, p.cbBuffer);
    EXPECT_EQ(1, p.cbAlign);
    EXPECT_EQ(7, p.cbPrefix);

    ALLOCATOR_PROPERTIES a = {1, 500, 16, 0}, b = {4, 100, 1, 8};
    // Merging keeps the larger value of each field in a: 4, 500, 16, 8.
    MergeAllocatorProperties(&a, &b);
    EXPECT_EQ(4, a.cBuffers);
    EXPECT_EQ(500, a.cbBuffer);
    EXPECT_EQ(16, a.cbAlign);
    EXPECT_EQ(8, a.cbPrefix);

    const ALLOCATOR_PROPERTIES req = {2, 100, 4, 0};
    ALLOCATOR_PROPERTIES act = {2, 100, 4, 0};
    EXPECT_EQ(S_OK, VerifyAllocatorProperties(&req, &act));
    // Per the table, actual align 6 fails against a requested 4, fewer buffers than requested
    // fail, and an all-zero request matched by all zeros passes.
    act.cbAlign = 6;
    EXPECT_EQ(E_FAIL, VerifyAllocatorProperties(&req, &act));
    act.cbAlign = 8;
    act.cBuffers = 1;
    EXPECT_EQ(E_FAIL, VerifyAllocatorProperties(&req, &act));
    const ALLOCATOR_PROPERTIES zero = {0, 0, 0, 0};
    EXPECT_EQ(S_OK, VerifyAllocatorProperties(&zero, &zero));
}
