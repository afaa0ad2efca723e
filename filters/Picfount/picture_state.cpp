// The picture state: selection by name, bitmap pictures and alpha labels.
#include "picture_state.h"

#include "framework/guards.h"
#include "imaging/alpha_plane.h"
#include "imaging/frame_format.h"
#include "platform/com.h"
#include "platform/strings.h"

namespace picfount {

namespace {

struct NamedSource {
    const char16_t* name;
    int builtin;
    DWORD colour;
};

// Entry 0, "bars" with -1, also stands for a null or empty name; colour counts only for entries
// whose builtin is 0.
const NamedSource kNamedSources[] = {
    {u"bars", -1, 0},          {u"bars75", kBars75, 0},   {u"bars100", kBars100, 0}, {u"barsHD", kBarsHD, 0},
    {u"barsSD", kBarsSD, 0},   {u"red", 0, 0xFF0000FF},   {u"green", 0, 0xFF00FF00}, {u"blue", 0, 0xFFFF0000},
    {u"white", 0, 0xFFFFFFFF}, {u"black", 0, 0xFF000000}, {u"none", 0, 0xFF000000},  {u"transparent", 0, 0},
};

}  // namespace

// The lock is initialised here and deleted in the destructor, so every method runs inside that
// span.
CPictureState::CPictureState() : m_module(BuiltinPictureModule())
{
    InitializeCriticalSection(&csPicture);
}

CPictureState::~CPictureState()
{
    DeleteCriticalSection(&csPicture);
}

HRESULT CPictureState::SelectPicture(LPCWSTR name, bool argbOutput, PictureFault* fault)
{
    CSectionGuard guard(&csPicture);
    const NamedSource* named = nullptr;
    if (!name || !*name) {
        named = &kNamedSources[0];
    } else {
        // lstrcmpiW ignores case, so "BARSHD" selects "barsHD"; the loop has no break, but no two
        // names are equal, so at most one matches.
        for (const NamedSource& s : kNamedSources)
            if (lstrcmpiW(name, s.name) == 0)
                named = &s;
    }
    if (named) {
        // A table name shows what it names: it replaces a loaded picture,
        // and a changed source drops the cached frame.
        const bool changed = bufPicture.Size() || nBuiltinPicture != named->builtin ||
                             (named->builtin == 0 && dwSolidColor != named->colour);
        // A loaded picture is released whenever a table name is chosen.
        bufPicture.Free();
        nBuiltinPicture = named->builtin;
        if (named->builtin == 0)
            dwSolidColor = named->colour;
        if (changed)
            bufFrame.SetSize(0);
        return S_OK;
    }
    // Any other name is a file; LoadPicture writes bufPicture and propsPicture only on success,
    // and nBuiltinPicture is left as it was.
    HRESULT hr = LoadPicture(name, nullptr, argbOutput, bufPicture, propsPicture, fault);
    if (FAILED(hr))
        return hr;
    bufFrame.SetSize(0);
    return S_OK;
}

HRESULT CPictureState::TakePicture(BYTE* pixels, DWORD size, const AM_MEDIA_TYPE* type)
{
    CSectionGuard guard(&csPicture);
    tagPicProps props{};
    // A negative GetRawPicProps result rejects the type; the pixels are freed because the caller
    // handed them over.
    if (!type || GetRawPicProps(type, &props) < 0) {
        CoTaskMemFree(pixels);
        return E_INVALIDARG;
    }
    propsPicture = props;
    bufFrame.SetSize(0);
    // bufPicture takes over the pixels; nBuiltinPicture is not changed.
    bufPicture.Attach(pixels, size);
    return S_OK;
}

void CPictureState::ClassifyPictureAlpha()
{
    CSectionGuard guard(&csPicture);
    if ((propsPicture.fccType != kFrameRGB32 && propsPicture.fccType != kFrameARGB32) || !bufPicture.Size())
        return;
    // The alpha bytes a block at a time through the alpha plane.
    const uint32_t count = bufPicture.Size() / 4;
    BYTE plane[4096];
    bool allZero = true, allOpaque = true;
    // Blocks of 4096 pixels, so 10000 pixels take 4096, 4096 and 1808; the scan stops after the
    // first block that holds both an alpha other than 0 and one other than 255.
    for (uint32_t i = 0; i < count && (allZero || allOpaque); i += sizeof plane) {
        const uint32_t n = count - i < sizeof plane ? count - i : static_cast<uint32_t>(sizeof plane);
        ExtractAlphaPlane(plane, bufPicture.Data() + static_cast<size_t>(i) * 4, n);
        for (uint32_t k = 0; k < n; ++k) {
            allZero = allZero && plane[k] == 0;
            allOpaque = allOpaque && plane[k] == 255;
        }
    }
    // Uniform alpha, all 0 or all 255, carries no transparency and is labelled RGB32.
    propsPicture.fccType = allZero || allOpaque ? kFrameRGB32 : kFrameARGB32;
}

void CPictureState::SetOutputProps(const tagPicProps& props)
{
    CSectionGuard guard(&csPicture);
    bufFrame.SetSize(0);
    propsOutput = props;
}

tagPicProps CPictureState::PictureProps()
{
    // Each accessor copies one value under the lock through Locked; it may change as soon as the
    // lock is released.
    return Locked([&] { return propsPicture; });
}
tagPicProps CPictureState::OutputProps()
{
    return Locked([&] { return propsOutput; });
}
bool CPictureState::HasPicture()
{
    return Locked([&] { return bufPicture.Size() != 0; });
}
DWORD CPictureState::PictureBytes()
{
    return Locked([&] { return bufPicture.Size(); });
}
int CPictureState::BuiltinPicture()
{
    return Locked([&] { return nBuiltinPicture; });
}
DWORD CPictureState::SolidColor()
{
    return Locked([&] { return dwSolidColor; });
}
DWORD CPictureState::CachedFrameBytes()
{
    return Locked([&] { return bufFrame.Size(); });
}

}  // namespace picfount
