/*
 * Loads a PNG logo as BGRA pixels and hands it to the grabber through CLogoOverlay. CLogoOverlay
 * is a reference-counted object that answers both the overlay and the sample callbacks and counts
 * blended, refused and seen samples.
 */
#include "overlay.h"

#include <png.h>
#include <cstring>

bool LoadLogo(const std::string& path, LogoPicture* out, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = "cannot read the logo " + path + ": " + image.message;
        return false;
    }
    // Setting BGRA before the finishing read makes PNG_IMAGE_SIZE allow 4 bytes per pixel, which
    // matches the stride GetOverlay reports. Stride 0 means packed top-down rows.
    image.format = PNG_FORMAT_BGRA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->bgra.data(), 0, nullptr)) {
        *error = "cannot decode the logo " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

HRESULT CLogoOverlay::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown resolves to the overlay-callback base, so every IUnknown query returns the same
    // pointer.
    if (riid == IID_IUnknown || riid == IID_IGrabberOverlayCallback)
        *ppv = static_cast<IGrabberOverlayCallback*>(this);
    else if (riid == IID_IGrabberSampleCallback)
        *ppv = static_cast<IGrabberSampleCallback*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CLogoOverlay::Release()
{
    // The new count is kept in a local because members cannot be read after delete this.
    ULONG n = --m_ref;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CLogoOverlay::GetOverlay(REFERENCE_TIME, LONGLONG, POINT* pPos, SIZE* pSize, int* pnStride, BYTE** ppBits,
                                 int* pnIndex)
{
    if (!pPos || !pSize || !pnStride || !ppBits || !pnIndex)
        return E_POINTER;
    *pPos = m_position;
    pSize->cx = m_logo.width;
    pSize->cy = -m_logo.height;  // rows top-down
    *pnStride = m_logo.width * 4;
    *ppBits = m_logo.bgra.data();
    *pnIndex = 0;  // the only overlay of the pass
    return S_OK;
}

HRESULT CLogoOverlay::ReleaseOverlay(BYTE*, HRESULT hrResult)
{
    // Any result other than S_OK, including other success codes, counts as refused.
    if (hrResult == S_OK)
        ++m_blended;
    else
        ++m_refused;
    return S_OK;
}

HRESULT CLogoOverlay::OnSample(REFERENCE_TIME, REFERENCE_TIME, LONGLONG, LONGLONG, DWORD, IMediaSample*)
{
    ++m_samples;
    return S_OK;
}
