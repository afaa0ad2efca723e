// The smart tee's receive path: every upstream sample goes to the capture
// output (itself, or a copy in the capture allocator's buffers), and the
// samples the frame-skip rule admits are prepared for the preview.
#include "forkwise.h"

#include "framework/guards.h"

namespace forkwise {

// n > 0 passes one sample in n + 1, n < 0 skips one in -n; the remainders
// are taken in 64 bits, so INT_MIN and INT_MAX need no special case.
bool CCoForkwise::AdmitsFrame(int32_t counter, int32_t n)
{
    const int64_t c = counter;
    if (n < 0)
        return c % -int64_t(n) != 0;
    if (n > 0)
        return c % (int64_t(n) + 1) == 0;
    return true;
}

HRESULT CCoForkwise::Receive(int, IMediaSample* sample)
{
    CCoForkwiseIn* in = InputPin();
    CCoForkwiseOut* out = OutputPin();
    // A copy that did not take is no capture sample: like a missing buffer,
    // its failure goes back upstream and nothing is delivered.
    ComPtr<IMediaSample> output;
    const HRESULT hr = OutputSampleFor(sample, &output, FailedCopy::Refused);
    if (FAILED(hr))
        return hr;

    const int32_t counter = m_nFrameCounter.load();
    if ((m_bEnablePreview.load() || counter == 0) && AdmitsFrame(counter, m_nVideoFramesSkip.load())) {
        tagPicProps G;
        {
            CAutoLock lock(in->ObjectLock());
            G = in->MediaType().m_props;
        }
        m_pPreview->QueuePreviewSample(sample, G);
    }
    // Wraps instead of overflowing after 2^31 samples.
    m_nFrameCounter.store(static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u));

    return out->IsConnected() ? DeliverOutputSample(output) : S_OK;
}

}  // namespace forkwise
