// Media types and their format blocks from the input: video headers, wave
// formats and the packet type's pack format. What must hold:
// - no read outside the block (it is an exact heap copy of cbFormat bytes);
// - a copy equals its original; a derived type is complete and valid;
// - every layer agrees on raw frames: a geometry GetRawVideoGeometry takes
//   has an image size that is neither 0 nor past kMaxRawImageBytes, the pin
//   holders take exactly the types whose frames can be carried, and the frame
//   layer lays out what it supports of them;
// - a refused geometry leaves the caller's record as it was;
// - every stream of a parsed pack format comes out as a type whose format
//   block lies inside the pack block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "fuzz_check.h"
#include "framework/media_type.h"
#include "framework/mtholder.h"
#include "framework/pack_format.h"
#include "framework/raw_format.h"
#include "imaging/frame_format.h"

namespace {

const GUID* const kMajors[] = {&MEDIATYPE_Video, &MEDIATYPE_Audio, &MEDIATYPE_Interleaved, &MEDIATYPE_Stream,
                               &GUID_NULL};
const GUID* const kFormatTypes[] = {&FORMAT_VideoInfo,    &FORMAT_VideoInfo2, &FORMAT_MPEGVideo, &FORMAT_MPEG2Video,
                                    &FORMAT_WaveFormatEx, &FORMAT_None,       &GUID_NULL};

GUID Subtype(FuzzedDataProvider& in)
{
    const int pick = in.ConsumeIntegralInRange<int>(0, kRawFormatCount + 2);
    if (pick < kRawFormatCount)
        return *RawFormatTable[pick].subtype;
    if (pick == kRawFormatCount)
        return MEDIASUBTYPE_VLPK;
    if (pick == kRawFormatCount + 1)
        return MEDIASUBTYPE_PCM;
    return GUID_NULL;
}

struct Type : AM_MEDIA_TYPE {
    Type() { PrepareMediaType(this, nullptr, nullptr); }
    ~Type() { FreeMediaTypeContents(this); }
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
};

void CheckRawAgreement(const AM_MEDIA_TYPE* mt)
{
    LONG w = 0, h = 0, row = 0;
    const int index = GetRawVideoGeometry(mt, &w, &h, &row);
    tagPicProps props = {0x11111111u, 2, 3, 4};
    const int again = GetRawPicProps(mt, &props);
    Check(again == index, "GetRawPicProps and GetRawVideoGeometry disagree");
    if (index < 0) {
        const tagPicProps untouched = {0x11111111u, 2, 3, 4};
        Check(std::memcmp(&props, &untouched, sizeof(props)) == 0, "a refused geometry changed the record");
        return;
    }
    const DWORD bytes = GetPicImageSize(&props);
    Check(bytes != 0 && bytes <= kMaxRawImageBytes, "an accepted raw frame has no carried size");
    Check(bytes == GetRawImageBytes(&RawFormatTable[index], static_cast<DWORD>(row), h),
          "the two image sizes of one frame differ");
    Check(!IsRawVideoTooLarge(mt), "an accepted raw frame is too large");
    int off[3], step[3];
    if (GetFrameFormatInfo(&props, nullptr, nullptr, nullptr))
        Check(GetFramePlaneLayout(&props, off, step, nullptr, false), "the frame layer refuses an accepted frame");
}

void CheckHolders(const AM_MEDIA_TYPE* mt)
{
    CMTSingleEx ex;
    CMTSingle single;
    const bool tooLarge = IsRawVideoTooLarge(mt);
    const HRESULT a = ex.SetMediaType(mt), b = single.SetMediaType(mt);
    Check(SUCCEEDED(a) == SUCCEEDED(b), "the two holders disagree");
    if (tooLarge) {
        Check(FAILED(a), "a holder took a frame too large to carry");
        return;
    }
    if (SUCCEEDED(a)) {
        Check(IsEqualMediaType(&ex.m_mt, mt), "a holder changed the type it took");
        Check(GetPicImageSize(&ex.m_props) <= kMaxRawImageBytes, "a holder cached a frame it cannot carry");
    }
}

void CheckPack(const BYTE* block, DWORD cb)
{
    CPackFormat pack;
    if (FAILED(pack.Parse(block, cb)) || !pack.HasStreams())
        return;
    const SPackHeader* head = pack.Header();
    Check(head != nullptr, "parsed streams without a header");
    for (DWORD i = 0; i < head->nVideo && i < 64; ++i) {
        Type v;
        if (SUCCEEDED(pack.GetVideoMediaType(i, &v))) {
            Check(v.cbFormat <= cb, "a video stream's format is larger than the pack");
            Check(v.cbFormat == 0 || v.pbFormat != nullptr, "a video stream lost its format bytes");
            CheckRawAgreement(&v);
            CheckHolders(&v);
        }
    }
    for (DWORD i = 0; i < head->nAudio && i < 64; ++i) {
        Type a;
        WAVEFORMATEX wfx;
        if (SUCCEEDED(pack.GetAudioMediaType(i, &a)))
            Check(IsCompleteMediaType(&a), "an audio stream's type is incomplete");
        (void)pack.GetWaveFormat(i, &wfx);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Type mt;
    mt.majortype = *kMajors[in.ConsumeIntegralInRange<size_t>(0, std::size(kMajors) - 1)];
    mt.subtype = Subtype(in);
    mt.formattype = *kFormatTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(kFormatTypes) - 1)];
    mt.bFixedSizeSamples = in.ConsumeBool();
    mt.lSampleSize = in.ConsumeIntegral<ULONG>();
    const std::vector<BYTE> block = in.ConsumeRemainingBytes<BYTE>();
    if (!block.empty() && FAILED(SetFormatBlock(&mt, static_cast<ULONG>(block.size()), block.data())))
        return 0;

    // Copies.
    Type copy;
    if (SUCCEEDED(InitMediaTypeCopy(&copy, &mt)))
        Check(IsEqualMediaType(&copy, &mt), "a copy differs from its original");

    // Video headers.
    tagPicProps props;
    (void)GetPicProps(&mt, &props);
    CheckRawAgreement(&mt);
    CheckHolders(&mt);
    DWORD fcc = 0, image = 0;
    LONG bw = 0, bh = 0;
    (void)GetBitmapInfo(&mt, &fcc, &bw, &bh, &image);
    (void)ValidateRawVideoMediaType(&mt, FALSE);
    (void)GetAvgTimePerFrame(&mt);
    for (const GUID* target : {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, static_cast<const GUID*>(nullptr)}) {
        Type derived;
        if (SUCCEEDED(DeriveVideoMediaType(&derived, &mt, target, 0, 0xFFFFFFFFu, 0, 0))) {
            Check(IsCompleteMediaType(&derived), "a derived type is incomplete");
            Check(SUCCEEDED(ValidateVideoMediaType(&derived, FALSE)), "a derived type is not a valid video type");
            CheckRawAgreement(&derived);
        }
    }

    // Audio.
    if (mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX) - 2)
        (void)ValidateWaveFormat(GetWaveFormat(&mt));

    // The packet type's pack format, parsed from the same bytes.
    CheckPack(block.data(), static_cast<DWORD>(block.size()));
    CPackFormat fromType(&mt);
    (void)fromType.HasStreams();
    return 0;
}
