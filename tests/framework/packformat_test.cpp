// The packet format block: parsing by offsets and the stream accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "framework/media_type.h"
#include "scoped_media_type.h"
#include "framework/pack_format.h"
#include "framework/raw_format.h"

namespace {

using MediaType = ScopedMediaType;

// Put copies n bytes to offset at and grows the vector first, so any gap before at is zero-filled.
// For example, Put(v, 72, bytes, 88) on an empty v resizes it to 160.
void Put(std::vector<BYTE>& v, size_t at, const void* p, size_t n)
{
    // With a zero count, Put returns before growing the vector or copying from p, so a null source
    // with no bytes is never read.
    if (n == 0)
        return;
    if (v.size() < at + n)
        v.resize(at + n);
    std::memcpy(v.data() + at, p, n);
}
// The DWORD is stored in host byte order, which is the order in which the parser reads the header
// fields back.
void PutDword(std::vector<BYTE>& v, size_t at, DWORD d)
{
    Put(v, at, &d, 4);
}

// Builds a block in the documented layout.
struct PackBuilder {
    // The video entries lie back to back: a 72-byte fixed image, then the format bytes. An entry
    // after an odd-sized format therefore starts unaligned.
    std::vector<BYTE> video;
    std::vector<WAVEFORMATEX> audio;
    // The entry count is kept apart from the byte size, so a test can overwrite it in the built
    // header to disagree with the area.
    DWORD nVideo = 0;

    // The 32-bit media type image followed by cbFormat format bytes
    // (fewer when the block is short, to build broken entries).
    void AddVideo(const AM_MEDIA_TYPE& mt, DWORD cbFormat, const BYTE* bytes, DWORD present)
    {
        // Each entry starts where the previous one ended.
        const size_t at = video.size();
        Put(video, at + 0, &mt.majortype, 16);
        Put(video, at + 16, &mt.subtype, 16);
        PutDword(video, at + 32, static_cast<DWORD>(mt.bFixedSizeSamples));
        PutDword(video, at + 36, static_cast<DWORD>(mt.bTemporalCompression));
        PutDword(video, at + 40, mt.lSampleSize);
        Put(video, at + 44, &mt.formattype, 16);
        PutDword(video, at + 60, 0xDEADBEEF);  // pUnk image: ignored
        // cbFormat is written as given, independently of present, so an entry can claim more
        // format bytes than actually follow it.
        PutDword(video, at + 64, cbFormat);
        PutDword(video, at + 68, 0xFEEDFACE);  // pbFormat image: ignored
        Put(video, at + 72, bytes, present);
        ++nVideo;
    }
    // This overload claims the whole format block and supplies all of its bytes.
    void AddVideo(const AM_MEDIA_TYPE& mt) { AddVideo(mt, mt.cbFormat, mt.pbFormat, mt.cbFormat); }

    // The header is four DWORDs (cbTotal, nVideo, nAudio, cbVideo), then the video area, then the
    // audio entries at a stride of 18 bytes. With one audio stream, cbTotal is 16 + 0 + 18 = 34.
    std::vector<BYTE> Build() const
    {
        // The 16 zero bytes make a valid empty header even when nothing was added.
        std::vector<BYTE> b(16);
        const DWORD cbVideo = static_cast<DWORD>(video.size());
        const DWORD total = 16 + cbVideo + 18 * static_cast<DWORD>(audio.size());
        PutDword(b, 0, total);
        PutDword(b, 4, nVideo);
        PutDword(b, 8, static_cast<DWORD>(audio.size()));
        PutDword(b, 12, cbVideo);
        Put(b, 16, video.data(), video.size());
        for (size_t i = 0; i < audio.size(); ++i)
            Put(b, 16 + cbVideo + 18 * i, &audio[i], 18);
        return b;
    }
};

// Stereo 16-bit PCM at 48 kHz gives a block align of 2 * 16 / 8 = 4 and a byte rate of 48000 * 4 =
// 192000. Being consistent, it lets a case break exactly one field.
const WAVEFORMATEX kStereo48k = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};

// The block becomes the format of a VLPK type with a GUID_NULL format type. The ASSERT_EQ inside
// this helper aborts only the helper, not the calling test.
void MakePackType(AM_MEDIA_TYPE* mt, const std::vector<BYTE>& block, const GUID& major = MEDIATYPE_Interleaved)
{
    ASSERT_EQ(S_OK, AssembleMediaType(mt, &major, &MEDIASUBTYPE_VLPK, &GUID_NULL, static_cast<ULONG>(block.size()),
                                      block.data()));
}

}  // namespace

TEST(PackFormat, RecognisesPacketTypes)
{
    MediaType mt;
    // An empty block is enough here, since only the major and subtype GUIDs are judged.
    MakePackType(&mt, {}, MEDIATYPE_Interleaved);
    EXPECT_TRUE(IsPackMediaType(&mt));
    mt.majortype = MEDIATYPE_Stream;
    EXPECT_TRUE(IsPackMediaType(&mt));
    mt.majortype = MEDIATYPE_Video;
    EXPECT_FALSE(IsPackMediaType(&mt));
    mt.majortype = MEDIATYPE_Interleaved;
    mt.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_FALSE(IsPackMediaType(&mt));
    EXPECT_FALSE(IsPackMediaType(nullptr));
    EXPECT_EQ(MAKEFOURCC('V', 'L', 'P', 'K'), MEDIASUBTYPE_VLPK.Data1);
}

TEST(PackFormat, EmptyBlockHasNoStreams)
{
    // Only the first byte is set, so cbTotal reads 16 and every count and size is zero.
    const BYTE empty[16] = {16};
    CPackFormat pack;
    // A header-only block parses with S_OK but has no streams. The accessors then answer
    // E_UNEXPECTED, except that a null output pointer is still reported as E_POINTER.
    EXPECT_EQ(S_OK, pack.Parse(empty, 16));
    EXPECT_FALSE(pack.HasStreams());
    MediaType mt;
    WAVEFORMATEX w;
    EXPECT_EQ(E_UNEXPECTED, pack.GetVideoMediaType(0, &mt));
    EXPECT_EQ(E_UNEXPECTED, pack.GetAudioMediaType(0, &mt));
    EXPECT_EQ(E_UNEXPECTED, pack.GetWaveFormat(0, &w));
    EXPECT_EQ(E_POINTER, pack.GetWaveFormat(0, nullptr));
    EXPECT_EQ(16u, pack.Header()->cbTotal);
}

TEST(PackFormat, OneAudioStream)
{
    PackBuilder b;
    b.audio.push_back(kStereo48k);
    const std::vector<BYTE> block = b.Build();
    // The size is 16 header bytes plus one 18-byte audio entry.
    ASSERT_EQ(34u, block.size());
    MediaType type;
    MakePackType(&type, block);
    CPackFormat pack(&type);
    ASSERT_TRUE(pack.HasStreams());
    MediaType audio;
    ASSERT_EQ(S_OK, pack.GetAudioMediaType(0, &audio));
    // The audio media type carries exactly the 18-byte wave format as its format block.
    EXPECT_EQ(18u, audio.cbFormat);
    ASSERT_NE(nullptr, GetWaveFormat(&audio));
    EXPECT_EQ(4, GetWaveFormat(&audio)->nBlockAlign);
    WAVEFORMATEX w;
    ASSERT_EQ(S_OK, pack.GetWaveFormat(0, &w));
    EXPECT_EQ(0, std::memcmp(&w, &kStereo48k, 18));
    // Index 1 is past the single audio stream. Video index 0 is also out of range because nVideo
    // is 0, which gives E_INVALIDARG rather than E_UNEXPECTED.
    EXPECT_EQ(E_INVALIDARG, pack.GetAudioMediaType(1, &audio));
    EXPECT_EQ(E_INVALIDARG, pack.GetWaveFormat(1, &w));
    EXPECT_EQ(E_INVALIDARG, pack.GetVideoMediaType(0, &audio));
}

TEST(PackFormat, VideoStreamsAreCopiedOut)
{
    // An 89-byte VIDEOINFOHEADER leaves the next entry at an odd offset.
    MediaType v0, v1;
    ASSERT_EQ(S_OK, InitRawVideoMediaType(&v0, MAKEFOURCC('Y', 'U', 'Y', '2'), &FORMAT_VideoInfo, 720, 576, 0));
    // The first 88 bytes are followed by one appended byte, making 89, so the second entry starts
    // at 72 + 89 = 161.
    std::vector<BYTE> long0(v0.pbFormat, v0.pbFormat + 88);
    long0.push_back(0x5A);
    ASSERT_EQ(S_OK, SetFormatBlock(&v0, 89, long0.data()));
    ASSERT_EQ(S_OK, InitRawVideoMediaType(&v1, MAKEFOURCC('I', '4', '2', '0'), &FORMAT_VideoInfo2, 640, 480, 0));
    // This distinctive frame time shows that the second entry's format bytes survive the odd
    // offset intact.
    GetVideoInfoHeader2(&v1)->AvgTimePerFrame = 333667;

    PackBuilder b;
    b.AddVideo(v0);
    b.AddVideo(v1);
    b.audio.push_back(kStereo48k);
    MediaType type;
    MakePackType(&type, b.Build(), MEDIATYPE_Stream);
    CPackFormat pack(&type);
    ASSERT_TRUE(pack.HasStreams());
    EXPECT_EQ(2u, pack.Header()->nVideo);

    MediaType out;
    ASSERT_EQ(S_OK, pack.GetVideoMediaType(1, &out));
    EXPECT_TRUE(IsEqualMediaType(&out, &v1));
    EXPECT_EQ(v1.lSampleSize, out.lSampleSize);
    // The pUnk image stored in the block is not turned into a pointer; the copied-out type has
    // none.
    EXPECT_EQ(nullptr, out.pUnk);
    EXPECT_EQ(333667, GetAvgTimePerFrame(&out));
    ASSERT_EQ(S_OK, pack.GetVideoMediaType(0, &out));
    EXPECT_TRUE(IsEqualMediaType(&out, &v0));
    // Index 2 is out of range with two video entries; a null output pointer gives E_POINTER.
    EXPECT_EQ(E_INVALIDARG, pack.GetVideoMediaType(2, &out));
    EXPECT_EQ(E_POINTER, pack.GetVideoMediaType(0, nullptr));

    // The parsed copy is private: the type's block may go away.
    FreeMediaTypeContents(&type);
    // The type is left with no format block, yet the pack still answers from the block it parsed
    // earlier.
    PrepareMediaType(&type, nullptr, nullptr);
    ASSERT_EQ(S_OK, pack.GetVideoMediaType(1, &out));
    EXPECT_TRUE(IsEqualMediaType(&out, &v1));
}

// For each broken layout, Parse returns the listed code and leaves no streams. Building from a
// media type with the same block also ends with none.
TEST(PackFormat, BrokenBlocksCarryNoStreams)
{
    MediaType vih;
    ASSERT_EQ(S_OK, InitRawVideoMediaType(&vih, MAKEFOURCC('Y', 'U', 'Y', '2'), &FORMAT_VideoInfo, 720, 576, 0));

    struct Case {
        const char* what;
        std::vector<BYTE> block;
        HRESULT hr;
    };
    std::vector<Case> cases;
    {
        PackBuilder b;
        b.audio.push_back(kStereo48k);
        std::vector<BYTE> blk = b.Build();
        // A cbTotal of 35 against a 34-byte block is a layout error.
        PutDword(blk, 0, 35);
        cases.push_back({"cbTotal off by one", blk, E_INVALIDARG});
    }
    {
        PackBuilder b;
        WAVEFORMATEX w = kStereo48k;
        // 192001 differs from 48000 * 4. The layout is sound, so the failure is
        // VFW_E_INVALIDMEDIATYPE rather than E_INVALIDARG.
        w.nAvgBytesPerSec = 192001;
        b.audio.push_back(w);
        cases.push_back({"audio byte rate", b.Build(), VFW_E_INVALIDMEDIATYPE});
    }
    {
        PackBuilder b;
        std::vector<BYTE> short87(vih.pbFormat, vih.pbFormat + 87);
        AM_MEDIA_TYPE m = vih;
        b.AddVideo(m, 87, short87.data(), 87);
        cases.push_back({"87-byte VIDEOINFOHEADER", b.Build(), VFW_E_INVALIDMEDIATYPE});
    }
    {
        PackBuilder b;
        // The entry claims 72 + 200 bytes while the video area holds only 72 + 88 = 160.
        b.AddVideo(vih, 200, vih.pbFormat, 88);  // cbFormat points past the area
        cases.push_back({"format beyond the video area", b.Build(), E_INVALIDARG});
    }
    {
        PackBuilder b;
        b.AddVideo(vih);
        std::vector<BYTE> blk = b.Build();
        PutDword(blk, 4, 2);  // a second entry that is not there (cbVideo/2 still >= 72)
        cases.push_back({"entry past the area", blk, E_INVALIDARG});
    }
    {
        PackBuilder b;
        b.AddVideo(vih);
        std::vector<BYTE> blk = b.Build();
        PutDword(blk, 4, 3);  // 160 / 3 < 72
        cases.push_back({"entries under 72 bytes", blk, E_INVALIDARG});
    }
    {
        // 18 * 0x0E38E38F wraps to 6 in 32 bits: 16 + 0 + 6 would equal 22.
        std::vector<BYTE> blk(22, 0);
        // cbTotal equals the 22-byte buffer and the video counts are zero, so only the audio count
        // is out of line.
        PutDword(blk, 0, 22);
        PutDword(blk, 8, 0x0E38E38F);
        cases.push_back({"wrapped audio count", blk, E_INVALIDARG});
    }
    {
        // 15 bytes is too short for the 16-byte header.
        std::vector<BYTE> blk(15, 0);
        PutDword(blk, 0, 15);
        cases.push_back({"short header", blk, E_INVALIDARG});
    }

    for (const Case& c : cases) {
        CPackFormat pack;
        EXPECT_EQ(c.hr, pack.Parse(c.block.data(), static_cast<DWORD>(c.block.size()))) << c.what;
        EXPECT_FALSE(pack.HasStreams()) << c.what;
        MediaType out;
        EXPECT_EQ(E_UNEXPECTED, pack.GetVideoMediaType(0, &out)) << c.what;

        MediaType type;
        MakePackType(&type, c.block);
        // A constructor has no result code, so HasStreams is the only outcome checked.
        CPackFormat fromType(&type);
        EXPECT_FALSE(fromType.HasStreams()) << c.what;
    }
}

TEST(PackFormat, TypeWithoutBlockOrOtherTypeHasNoStreams)
{
    MediaType type;
    // A pack type without a format block yields no streams.
    PrepareMediaType(&type, &MEDIATYPE_Interleaved, &MEDIASUBTYPE_VLPK);
    CPackFormat none(&type);
    EXPECT_FALSE(none.HasStreams());

    PackBuilder b;
    b.audio.push_back(kStereo48k);
    MakePackType(&type, b.Build());
    // A well-formed block is ignored when the subtype is not VLPK.
    type.subtype = MEDIASUBTYPE_YUY2;
    CPackFormat other(&type);
    EXPECT_FALSE(other.HasStreams());

    CPackFormat nothing(nullptr);
    EXPECT_FALSE(nothing.HasStreams());
    // A null block pointer is rejected before its length is considered.
    EXPECT_EQ(E_INVALIDARG, nothing.Parse(nullptr, 16));
}

// A failed Parse discards the streams of an earlier successful one instead of keeping them.
TEST(PackFormat, FailedParseDropsEarlierStreams)
{
    PackBuilder good;
    good.audio.push_back(kStereo48k);
    const std::vector<BYTE> block = good.Build();
    CPackFormat pack;
    ASSERT_EQ(S_OK, pack.Parse(block.data(), static_cast<DWORD>(block.size())));
    ASSERT_TRUE(pack.HasStreams());
    std::vector<BYTE> bad = block;
    // A cbTotal of 99 against the real 34 bytes makes the second parse fail.
    PutDword(bad, 0, 99);
    EXPECT_EQ(E_INVALIDARG, pack.Parse(bad.data(), static_cast<DWORD>(bad.size())));
    EXPECT_FALSE(pack.HasStreams());
}
