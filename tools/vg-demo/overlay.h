// What the demo hands the grabber: an RGBA logo (read from a PNG file) that
// the grabber blends into every frame at a fixed place, and a count of the
// samples that passed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Snapcatch/snapcatch_iface.h"

// A picture with straight (not premultiplied) alpha: rows top-down, 4 bytes
// per pixel in the order blue, green, red, alpha.
struct LogoPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// Reads a PNG file. False with a message in *error when it cannot.
bool LoadLogo(const std::string& path, LogoPicture* out, std::string* error);

// The grabber's callbacks: IGrabberOverlayCallback gives the logo at
// `position` (its top-left corner, in frame pixels from the top-left) for
// every pass; IGrabberSampleCallback counts the samples.
class CLogoOverlay final : public IGrabberOverlayCallback, public IGrabberSampleCallback {
public:
    CLogoOverlay(LogoPicture logo, POINT position) : m_logo(std::move(logo)), m_position(position) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override;

    HRESULT GetOverlay(REFERENCE_TIME, LONGLONG, POINT* pPos, SIZE* pSize, int* pnStride, BYTE** ppBits,
                       int* pnIndex) override;
    HRESULT ReleaseOverlay(BYTE* pBits, HRESULT hrResult) override;
    HRESULT OnSample(REFERENCE_TIME, REFERENCE_TIME, LONGLONG, LONGLONG, DWORD, IMediaSample*) override;

    long Samples() const { return m_samples.load(); }
    long Blended() const { return m_blended.load(); }
    // Overlays the grabber gave back with a failure (or not in the frame).
    long Refused() const { return m_refused.load(); }

private:
    ~CLogoOverlay() = default;
    LogoPicture m_logo;
    POINT m_position;
    std::atomic<ULONG> m_ref{0};
    std::atomic<long> m_samples{0}, m_blended{0}, m_refused{0};
};
