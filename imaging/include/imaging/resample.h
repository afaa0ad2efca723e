// A small separable resampler for 8-bit samples: continuous kernels, a holder
// that builds the kernel of a requested kind, a vertical pass blending whole
// rows with Q8 weights and a horizontal pass blending bytes of a row with Q7
// weights. Rows are rows of bytes: channels are not told apart.
#pragma once

#include <cstdint>

#include "framework/heap_buffer.h"
#include "platform/types.h"

typedef int32_t ResampleKernelKind;
inline constexpr ResampleKernelKind ResampleKernelBox = 0;
inline constexpr ResampleKernelKind ResampleKernelBilinear = 64;
inline constexpr ResampleKernelKind ResampleKernelBlackman = 65;
inline constexpr ResampleKernelKind ResampleKernelHamming = 66;
inline constexpr ResampleKernelKind ResampleKernelGaussian = 67;

// Radius modes: 0 the base radius, 1 x 0.66, 2 x 1.5, 3 x radiusParam / 256,
// any other value the base radius.
struct SResampleParams {
    int32_t valid = 0;
    int32_t kind = ResampleKernelBilinear;
    int32_t radiusMode = 0;
    int32_t radiusParam = 0;

    void Init(ResampleKernelKind k, int32_t mode)
    {
        valid = 1;
        kind = k;
        radiusMode = mode;
        radiusParam = 0;
    }
};

namespace CFilters {

class CBaseFilter {
public:
    explicit CBaseFilter(double radius) : m_radius(radius) {}
    virtual ~CBaseFilter() = default;
    virtual double Weight(double x) const = 0;
    double GetRadius() const { return m_radius; }

protected:
    double m_radius;
};

class CBoxFilter : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    double Weight(double x) const override;
};

class CBilinearFilter : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    double Weight(double x) const override;
};

// The window 0.42 + 0.5 cos(2 pi n) + 0.08 cos(4 pi n), n = (10x + r) / (20r):
// its peak lies at x = -r/10.
class CBlackmanFilter : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    double Weight(double x) const override;
};

class CHammingFilter : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    double Weight(double x) const override;
};

class CGaussianFilter : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    double Weight(double x) const override;

private:
    double m_sigma = 0.44;
};

}  // namespace CFilters

// The current kernel and the parameters it was built from.
class CResampleKernel {
public:
    CResampleKernel() { m_params.kind = ResampleKernelBilinear; }
    ~CResampleKernel() { delete m_kernel; }
    CResampleKernel(const CResampleKernel&) = delete;
    CResampleKernel& operator=(const CResampleKernel&) = delete;

    // S_FALSE when the kernel of these parameters exists; S_OK after building
    // it; E_INVALIDARG for another kind and E_OUTOFMEMORY, both leaving no
    // kernel.
    HRESULT Select(const SResampleParams& params);
    double Weight(double x) const { return m_kernel ? m_kernel->Weight(x) : 1.0; }
    double GetRadius() const { return m_kernel ? m_kernel->GetRadius() : 0.0; }

private:
    CFilters::CBaseFilter* m_kernel = nullptr;
    SResampleParams m_params;
};

// A growable byte block whose capacity is a multiple of 8; growing does not
// keep the content, a failed growth empties it.
class CResampleBuffer {
public:
    HRESULT SetSize(int n);
    HRESULT Resize(int n, bool fill, BYTE value);
    BYTE* GetAt(int offset) const { return offset >= 0 && offset < m_size ? m_block.Data() + offset : nullptr; }
    void Free();
    int Size() const { return m_size; }
    BYTE* Data() const { return m_block.Data(); }

private:
    int m_size = 0;
    CHeapBuffer m_block;
};

class CVertResampler {
public:
    // S_OK, S_FALSE when the tables of the same kernel stay, or the kernel's
    // failure, E_FAIL for a target row without weight, E_OUTOFMEMORY.
    HRESULT Prepare(int srcHeight, int dstHeight, const SResampleParams& params);
    // widthBytes bytes of each target row, eight at a time and the rest by the
    // same arithmetic. E_UNEXPECTED before a successful Prepare.
    HRESULT Run(const BYTE* src, BYTE* dst, int widthBytes, int srcStep, int dstStep) const;

private:
    CResampleBuffer m_records;
    int m_srcSize = 0;
    int m_dstSize = 0;
    CResampleKernel m_kernel;
    bool m_valid = false;
};

class CHorzResampler {
public:
    HRESULT Prepare(int srcWidth, int dstWidth, const SResampleParams& params);
    // Every byte of each target row. E_UNEXPECTED before a successful Prepare.
    HRESULT Run(const BYTE* src, BYTE* dst, int rows, int srcStep, int dstStep) const;

private:
    CResampleBuffer m_weights;
    CResampleBuffer m_first;
    int m_srcSize = 0;
    int m_dstSize = 0;
    CResampleKernel m_kernel;
    bool m_fourTap = true;
    bool m_valid = false;
};

// Resamples a byte image (widths in bytes). E_POINTER for a null image,
// E_INVALIDARG for sizes still <= 0 after defaulting, else the passes' first
// failure. scratch: null, or target height x source step x 2 bytes.
HRESULT ResampleImage(const BYTE* src, BYTE* dst, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int srcStep,
                      int dstStep, const SResampleParams& params, void* scratch);
