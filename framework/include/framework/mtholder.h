// The pin's media type holders: the current type of a pin and what filters
// read on every sample (frame geometry; for the Ex holder also interlace
// flags, frame duration and the audio format, including those of the first
// streams of a packet type). The pin changes the holder under its pin lock.
#pragma once

#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "platform/dshow.h"

class CMTSingle {
public:
    CMTSingle();
    ~CMTSingle();
    CMTSingle(const CMTSingle&) = delete;
    CMTSingle& operator=(const CMTSingle&) = delete;

    // Deep copy of pmt (null empties the type), then the geometry of a raw
    // video type; a failed copy leaves the type unchanged and the geometry 0.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pmt);
    bool IsMediaTypeSet() const { return ::IsMediaTypeSet(&m_mt); }

    AM_MEDIA_TYPE m_mt;
    tagPicProps m_props;
};

class CMTSingleEx {
public:
    CMTSingleEx();
    ~CMTSingleEx();
    CMTSingleEx(const CMTSingleEx&) = delete;
    CMTSingleEx& operator=(const CMTSingleEx&) = delete;

    HRESULT SetMediaType(const AM_MEDIA_TYPE* pmt);
    bool IsMediaTypeSet() const { return ::IsMediaTypeSet(&m_mt); }

    AM_MEDIA_TYPE m_mt;
    tagPicProps m_props;
    DWORD m_dwInterlaceFlags;
    REFERENCE_TIME m_rtFrameDuration;
    // The 18-byte fixed part of the audio format.
    WAVEFORMATEX m_wfx;

private:
    void CacheVideo(const AM_MEDIA_TYPE* pmt);
    void ClearCache();
};
