// The pin media type holders.
#include "framework/mtholder.h"

#include <cstring>
#include "framework/pack_format.h"

CMTSingle::CMTSingle()
{
    // m_mt starts empty so that the destructor can always free its contents; zeroed props mean no
    // picture information.
    PrepareMediaType(&m_mt, nullptr, nullptr);
    std::memset(&m_props, 0, sizeof(m_props));
}

CMTSingle::~CMTSingle()
{
    FreeMediaTypeContents(&m_mt);
}

HRESULT CMTSingle::SetMediaType(const AM_MEDIA_TYPE* pmt)
{
    // The size check runs before anything changes, so a rejected type leaves the previous type and
    // props as they were.
    if (IsRawVideoTooLarge(pmt))
        return VFW_E_INVALIDMEDIATYPE;
    // Props are cleared before the assignment, so a failed assignment or a non-video type leaves
    // them zero.
    std::memset(&m_props, 0, sizeof(m_props));
    HRESULT hr = AssignMediaType(&m_mt, pmt);
    if (FAILED(hr))
        return hr;
    if (pmt && IsVideoMediaType(&m_mt)) {
        tagPicProps props;
        std::memset(&props, 0, sizeof(props));
        // Props are taken only when GetRawPicProps reports success (a non-negative result).
        if (GetRawPicProps(pmt, &props) >= 0)
            m_props = props;
    }
    return S_OK;
}

CMTSingleEx::CMTSingleEx()
{
    PrepareMediaType(&m_mt, nullptr, nullptr);
    ClearCache();
}

CMTSingleEx::~CMTSingleEx()
{
    FreeMediaTypeContents(&m_mt);
}

// SetMediaType calls this first, so cached values from an earlier type never outlive a new one.
void CMTSingleEx::ClearCache()
{
    std::memset(&m_props, 0, sizeof(m_props));
    std::memset(&m_wfx, 0, sizeof(m_wfx));
    m_dwInterlaceFlags = 0;
    m_rtFrameDuration = 0;
}

void CMTSingleEx::CacheVideo(const AM_MEDIA_TYPE* pmt)
{
    tagPicProps props;
    std::memset(&props, 0, sizeof(props));
    // On failure nothing is cached; interlace flags are taken only when the type carries a
    // VIDEOINFOHEADER2.
    if (GetRawPicProps(pmt, &props) < 0)
        return;
    m_props = props;
    if (const VIDEOINFOHEADER2* vih2 = GetVideoInfoHeader2(pmt))
        m_dwInterlaceFlags = vih2->dwInterlaceFlags;
    m_rtFrameDuration = GetAvgTimePerFrame(pmt);
}

HRESULT CMTSingleEx::SetMediaType(const AM_MEDIA_TYPE* pmt)
{
    if (IsRawVideoTooLarge(pmt))
        return VFW_E_INVALIDMEDIATYPE;
    ClearCache();
    HRESULT hr = AssignMediaType(&m_mt, pmt);
    if (FAILED(hr))
        return hr;
    // A null type is accepted and leaves every cached field cleared.
    if (!pmt)
        return S_OK;
    if (IsVideoMediaType(&m_mt)) {
        CacheVideo(pmt);
    } else if (IsAudioMediaType(&m_mt)) {
        if (const WAVEFORMATEX* wfx = GetWaveFormat(pmt))
            std::memcpy(&m_wfx, wfx, sizeof(m_wfx));
    } else if (IsPackMediaType(pmt)) {
        // For a packet type, only the first video stream and the first audio stream feed the
        // cache.
        CPackFormat pack(pmt);
        if (pack.HasStreams()) {
            AM_MEDIA_TYPE mt;
            PrepareMediaType(&mt, nullptr, nullptr);
            if (SUCCEEDED(pack.GetVideoMediaType(0, &mt)))
                CacheVideo(&mt);
            // The temporary type is freed whether or not the read succeeded.
            FreeMediaTypeContents(&mt);
            WAVEFORMATEX wfx;
            if (SUCCEEDED(pack.GetWaveFormat(0, &wfx)))
                std::memcpy(&m_wfx, &wfx, sizeof(m_wfx));
        }
    }
    return S_OK;
}
