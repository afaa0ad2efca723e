// The picture state of the still-picture source's output pin: the selected
// picture source (a loaded picture, a built-in test picture or a solid
// colour), the output geometry and the cached output frame, all under the
// picture lock; and the frame building that turns them into output frames.
#pragma once

#include "framework/guards.h"
#include "framework/heap_buffer.h"
#include "framework/raw_format.h"
#include "picture_load.h"
#include "platform/sync.h"

namespace picfount {

// How a picture of another shape is fitted into the frame (the filter's
// eKeepAspect, nAspectX and nAspectY settings).
enum PictureKeepAspect { PictureKeepDefault = 0, PictureKeepNone = 1, PictureKeepLetterBox = 2, PictureKeepCrop = 3 };
struct PictureFit {
    int keepAspect = PictureKeepCrop;
    int16_t aspectX = 0;  // the output picture's aspect ratio; used when both parts are above 0
    int16_t aspectY = 0;
};

// The built-in test pictures: resource identifiers of type "CUSTOM".
enum : int { kBarsSD = 107, kBarsHD = 108, kBars100 = 109, kBars75 = 110 };
// The module that holds the built-in pictures (the module of this code);
// its resource table is registered on the first call.
HMODULE BuiltinPictureModule();

// Shrinks srcRect (crop) and dstRect (margins) in place so that the picture
// keeps its shape: mode 1 fits (letterbox), another positive mode fills
// (crop), 0 or less only fills in empty rectangles. Pixel aspects not above
// 0 count as 1. Always S_OK.
HRESULT ComputeAspectRects(const tagPicProps* src, const tagPicProps* dst, int mode, RECT* srcRect, RECT* dstRect,
                           double srcPixelAspect, double dstPixelAspect);
// Fills the four margin bands (left, top, right, bottom widths in margins)
// of a frame with the colour. E_INVALIDARG for a null frame or props, else
// the first failure of the fills, or S_OK.
HRESULT FillFrameMargins(BYTE* frame, const tagPicProps* props, DWORD colour, const RECT* margins, int alpha,
                         int field);

class CPictureState {
public:
    CPictureState();
    ~CPictureState();
    CPictureState(const CPictureState&) = delete;
    CPictureState& operator=(const CPictureState&) = delete;

    // The picture lock. Every method takes it; a caller may hold it around
    // several calls (it is recursive).
    CRITICAL_SECTION* Lock() { return &csPicture; }

    // Sets the picture source from one name: "", null or "bars" (automatic
    // bars), "bars75", "bars100", "barsHD", "barsSD", the colour names, or a
    // file loaded with LoadPicture (argbOutput: the output FourCC is
    // ARGB32). A failed load changes nothing and is returned, with its reason
    // in fault when given.
    HRESULT SelectPicture(LPCWSTR name, bool argbOutput, PictureFault* fault = nullptr);
    // Takes over a bitmap's pixels (task memory, size bytes) with the
    // geometry of a raw video type describing them; E_INVALIDARG (pixels
    // freed) when the type is not recognised.
    HRESULT TakePicture(BYTE* pixels, DWORD size, const AM_MEDIA_TYPE* type);
    // Labels a loaded 32-bit picture RGB32 when its alpha bytes are all 0 or
    // all 255, else ARGB32. Nothing for other pictures.
    void ClassifyPictureAlpha();

    // The output geometry (the pin's media type, zero for none); the cached
    // frame is dropped.
    void SetOutputProps(const tagPicProps& props);
    // Copies the current output frame into dst (GetPicImageSize(output)
    // bytes), building it first when none is cached. E_INVALIDARG for a null
    // dst; a failure to build is returned and nothing is cached.
    HRESULT BuildFrame(BYTE* dst, const PictureFit& fit);

    tagPicProps PictureProps();
    tagPicProps OutputProps();
    bool HasPicture();
    DWORD PictureBytes();
    int BuiltinPicture();
    DWORD SolidColor();
    // Bytes of the cached frame (0: none).
    DWORD CachedFrameBytes();

private:
    HRESULT Build(const PictureFit& fit);
    // What read() gives, read under the lock.
    template <class Read>
    auto Locked(Read read)
    {
        CSectionGuard guard(&csPicture);
        return read();
    }

    CRITICAL_SECTION csPicture;
    int nBuiltinPicture = -1;
    DWORD dwSolidColor = 0;
    CTaskMemBuffer bufPicture;
    tagPicProps propsPicture{0x59565955 /* UYVY */, 720, 576, 720};
    tagPicProps propsOutput{};
    CVirtualBuffer bufFrame;
    HMODULE m_module;
};

}  // namespace picfount
