// The pin media type holders.
#include <gtest/gtest.h>

#include <cstring>
#include "framework/media_type.h"
#include "framework/mtholder.h"
#include "platform/dshow_guids.h"

namespace {
// A video subtype that is not raw video, used to show that the holder then caches nothing.
VG_DEFINE_GUID(MEDIASUBTYPE_H264_Test, 0x34363248, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// Builds a 64x48, 16-bit VIDEOINFOHEADER2 type with the given interlace flags and frame time.
// biCompression is taken from the subtype's Data1, and the caller must free the contents.
AM_MEDIA_TYPE Video2(DWORD interlace, REFERENCE_TIME avg, const GUID& subtype = MEDIASUBTYPE_YUY2)
{
    VIDEOINFOHEADER2 v;
    std::memset(&v, 0, sizeof(v));
    v.AvgTimePerFrame = avg;
    v.dwInterlaceFlags = interlace;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = 64;
    v.bmiHeader.biHeight = 48;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = 16;
    v.bmiHeader.biCompression = subtype.Data1;
    AM_MEDIA_TYPE mt;
    // Prepares the struct first, so ConstructMediaType starts from defined fields rather than
    // stack garbage.
    PrepareMediaType(&mt, nullptr, nullptr);
    ConstructMediaType(&mt, &MEDIATYPE_Video, &subtype, &FORMAT_VideoInfo2, sizeof(v), &v);
    return mt;
}

// SetMediaType caches width, interlace flags and frame duration from the block. Switching to a
// VIDEOINFOHEADER type sets the interlace flags to 0, since that format carries none.
TEST(MediaTypeHolder, VideoCaches)
{
    CMTSingleEx holder;
    AM_MEDIA_TYPE v2 = Video2(0x21, 400000);
    ASSERT_EQ(S_OK, holder.SetMediaType(&v2));
    EXPECT_EQ(64u, holder.m_props.nWidth);
    EXPECT_EQ(0x21u, holder.m_dwInterlaceFlags);
    EXPECT_EQ(400000, holder.m_rtFrameDuration);
    EXPECT_NE(0u, holder.m_props.fccType);

    VIDEOINFOHEADER v;
    std::memset(&v, 0, sizeof(v));
    v.AvgTimePerFrame = 333667;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = 32;
    v.bmiHeader.biHeight = 16;
    v.bmiHeader.biBitCount = 16;
    v.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    AM_MEDIA_TYPE v1;
    PrepareMediaType(&v1, nullptr, nullptr);
    ConstructMediaType(&v1, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo, sizeof(v), &v);
    ASSERT_EQ(S_OK, holder.SetMediaType(&v1));
    EXPECT_EQ(0u, holder.m_dwInterlaceFlags);
    EXPECT_EQ(333667, holder.m_rtFrameDuration);
    EXPECT_EQ(32u, holder.m_props.nWidth);

    // The plain holder also fills m_props for the same type.
    CMTSingle plain;
    ASSERT_EQ(S_OK, plain.SetMediaType(&v1));
    EXPECT_EQ(32u, plain.m_props.nWidth);
    EXPECT_TRUE(plain.IsMediaTypeSet());
    FreeMediaTypeContents(&v1);
    FreeMediaTypeContents(&v2);
}

// Even with a valid VIDEOINFOHEADER2 block, a non-raw subtype leaves width, interlace flags and
// frame duration at 0.
TEST(MediaTypeHolder, NonRawVideoCachesNothing)
{
    CMTSingleEx holder;
    AM_MEDIA_TYPE h264 = Video2(0x21, 400000, MEDIASUBTYPE_H264_Test);
    ASSERT_EQ(S_OK, holder.SetMediaType(&h264));
    EXPECT_EQ(0u, holder.m_props.nWidth);
    EXPECT_EQ(0u, holder.m_dwInterlaceFlags);
    EXPECT_EQ(0, holder.m_rtFrameDuration);
    FreeMediaTypeContents(&h264);
}

// m_wfx takes the 18-byte fixed part of the 40-byte extensible block; cbSize 22 still records the
// extension, and no video width is cached.
TEST(MediaTypeHolder, ExtensibleAudioKeepsTheFixedPart)
{
    CMTSingleEx holder;
    AM_MEDIA_TYPE audio;
    PrepareMediaType(&audio, nullptr, nullptr);
    ASSERT_EQ(S_OK, InitAudioMediaType(&audio, 48000, 6, 24, 0xFFFFFFFFu));
    ASSERT_EQ(S_OK, holder.SetMediaType(&audio));
    EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, holder.m_wfx.wFormatTag);
    EXPECT_EQ(6, holder.m_wfx.nChannels);
    EXPECT_EQ(22, holder.m_wfx.cbSize);
    EXPECT_EQ(0u, holder.m_props.nWidth);
    FreeMediaTypeContents(&audio);
}

// Setting null empties the holder and also clears the cached video fields.
TEST(MediaTypeHolder, NullEmpties)
{
    CMTSingleEx holder;
    AM_MEDIA_TYPE v2 = Video2(0x21, 400000);
    ASSERT_EQ(S_OK, holder.SetMediaType(&v2));
    EXPECT_EQ(S_OK, holder.SetMediaType(nullptr));
    EXPECT_FALSE(holder.IsMediaTypeSet());
    EXPECT_EQ(0u, holder.m_dwInterlaceFlags);
    EXPECT_EQ(0u, holder.m_props.nWidth);
    FreeMediaTypeContents(&v2);
}
}  // namespace
