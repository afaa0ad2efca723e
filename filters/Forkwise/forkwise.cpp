// The smart tee object: construction, IForkwise, connection and state
// handling and the forwarding of stream control. The receive path is in
// forkwise_stream.cpp, the preview pin in forkwise_preview.cpp.
#include "forkwise.h"

#include <cmath>
#include <cstring>
#include <new>
#include "framework/raw_format.h"
#include "imaging/frame_format.h"
#include "imaging/pixel_setup.h"

namespace forkwise {

namespace {

// Writes the flag into *pb as 1 or 0 when a pointer is given, and also answers S_OK for on and
// S_FALSE for off, so a caller passing null still learns the flag from the result.
HRESULT AnswerFlag(bool on, LONG* pb)
{
    if (pb)
        *pb = on ? 1 : 0;
    return on ? S_OK : S_FALSE;
}

// Whether two types describe raw video of the same width and height.
bool SamePictureSize(const AM_MEDIA_TYPE* a, const AM_MEDIA_TYPE* b)
{
    tagPicProps pa{}, pb{};
    // A type that fails to parse as raw video, or parses with a zero FourCC, never matches, so two
    // non-raw types count as different sizes.
    if (GetRawPicProps(a, &pa) < 0 || GetRawPicProps(b, &pb) < 0 || !pa.fccType || !pb.fccType)
        return false;
    // Heights are compared by magnitude, so 480 and -480 rows count as the same picture size.
    return pa.nWidth == pb.nWidth && std::llabs(pa.nHeight) == std::llabs(pb.nHeight);
}

}  // namespace

CCoForkwise::CCoForkwise() = default;

CCoForkwise::~CCoForkwise()
{
    // ReleasePins clears m_pPreview before releasing it, so running it here after FinalRelease
    // skips the preview pin.
    ReleasePins();
}

HRESULT CCoForkwise::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IForkwise)
        return ReturnInterface(static_cast<IForkwise*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

HRESULT CCoForkwise::FinalConstruct()
{
    // Every pixel operation of this module takes the processor's best variant.
    InitPixelDispatch();
    HRESULT hr = CreatePins(u"Input", u"Capture");
    // Only exactly S_OK lets construction go on; any other success code becomes E_FAIL before the
    // preview pin is made.
    if (FAILED(hr) || hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // Index 2 puts the preview after the input (0) and the capture pin (1), the numbering GetPin,
    // CheckMediaType and QueryPeerInterface rely on.
    hr = CreatePreviewPin(2, u"Preview");
    if (FAILED(hr))
        return hr;
    // The pins know their filter at once, not only once it joins a graph.
    InputPin()->SetFilter(this);
    OutputPin()->SetFilter(this);
    m_pPreview->SetFilter(this);
    return CreateMarshaler();
}

HRESULT CCoForkwise::CreatePreviewPin(int index, const WCHAR* name)
{
    // nothrow turns a failed allocation into E_OUTOFMEMORY instead of an exception leaving a COM
    // call.
    auto* p = new (std::nothrow) CComObject<CCoForkwisePreview>();
    if (!p)
        return E_OUTOFMEMORY;
    p->SetIndex(index);
    // The filter's own reference to the pin, given back by the Release in ReleasePins.
    static_cast<IPin*>(p)->AddRef();
    p->SetName(name);
    m_pPreview = p;
    return S_OK;
}

void CCoForkwise::FinalRelease()
{
    ReleaseMarshaler();
    ReleasePins();
}

void CCoForkwise::ReleasePins()
{
    if (m_pPreview) {
        CCoForkwisePreview* p = m_pPreview;
        // Cleared before stopping and releasing, so a second call finds no preview pin and does
        // nothing for it.
        m_pPreview = nullptr;
        // The sender thread is stopped while the pin still has its filter and the filter's
        // reference.
        p->StopSender();
        p->SetFilter(nullptr);
        static_cast<IPin*>(p)->Release();
    }
    ReleasePinObjects();
}

HRESULT CCoForkwise::GetPin(int index, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    // Until all three pins exist, every index answers S_FALSE with a null pointer.
    if (!InputPin() || !OutputPin() || !m_pPreview)
        return S_FALSE;
    IPin* pins[] = {InputPin(), OutputPin(), m_pPreview};
    if (index < 0 || index > 2)
        return S_FALSE;
    // Indexes 0, 1 and 2 map to input, capture and preview; the pointer handed out is one obtained
    // through QueryInterface.
    return pins[index]->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
}

HRESULT CCoForkwise::OnJoinFilterGraph(bool joining)
{
    if (!InputPin() || !m_pPreview)
        return E_FAIL;
    // Joining gives each pin this filter and leaving gives them null; graph state is reset only on
    // leaving.
    CCoForkwise* f = joining ? this : nullptr;
    InputPin()->SetFilter(f);
    if (OutputPin())
        OutputPin()->SetFilter(f);
    m_pPreview->SetFilter(f);
    if (!joining)
        ResetGraphState();
    return S_OK;
}

// The preview pin seeks through the input's upstream peer, as the capture
// pin does; its types are its own.
HRESULT CCoForkwise::QueryPeerInterface(int index, REFIID riid, void** ppv)
{
    if (index == 2) {
        if (riid == IID_IPin) {
            // On the refusal *ppv is cleared when given, as COM expects of a failing query.
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        index = 1;
    }
    return Base::QueryPeerInterface(index, riid, ppv);
}

// ---------------------------------------------------------------- IForkwise

HRESULT CCoForkwise::KeepTimestamp(LONG _bKeep)
{
    // Any nonzero value counts as true, e.g. 2 and -1 both switch it on.
    m_pPreview->Settings().keepTimestamp.store(_bKeep != 0);
    return S_OK;
}

HRESULT CCoForkwise::IsKeepTimestamp()
{
    return m_pPreview->Settings().keepTimestamp.load() ? S_OK : S_FALSE;
}

HRESULT CCoForkwise::EnablePreview(LONG _bEnable)
{
    m_bEnablePreview.store(_bEnable != 0);
    return S_OK;
}

HRESULT CCoForkwise::IsPreviewEnabled()
{
    return m_bEnablePreview.load() ? S_OK : S_FALSE;
}

HRESULT CCoForkwise::OnlyRawVideo(LONG _bRaw)
{
    // CheckMediaType reads this flag when a type is offered, so it may only change while the input
    // is unconnected.
    if (InputPin()->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    m_bOnlyRawVideo.store(_bRaw != 0);
    return S_OK;
}

HRESULT CCoForkwise::IsRawVideo(LONG* _pbRaw)
{
    return AnswerFlag(m_bOnlyRawVideo.load(), _pbRaw);
}

HRESULT CCoForkwise::DropPreviewSamples(LONG _bDrop)
{
    m_pPreview->Settings().dropSamples.store(_bDrop != 0);
    return S_OK;
}

HRESULT CCoForkwise::IsDropPreviewSamples(LONG* _pbDrop)
{
    return AnswerFlag(m_pPreview->Settings().dropSamples.load(), _pbDrop);
}

bool CCoForkwise::InputIsRawVideo()
{
    // The input's type is read under its object lock; a nonzero FourCC in its stored picture
    // properties is taken as raw video.
    CAutoLock lock(InputPin()->ObjectLock());
    return InputPin()->MediaType().m_props.fccType != 0;
}

bool CCoForkwise::InputIsAudio()
{
    CAutoLock lock(InputPin()->ObjectLock());
    return IsAudioMediaType(&InputPin()->MediaType().m_mt);
}

template <class Store>
HRESULT CCoForkwise::Retype(bool inputQualifies, Store store, bool reconnectAfterStateCheck)
{
    // Re-typing happens only while stopped with a connected input of the kind the setting
    // concerns; otherwise only the value is stored, at the final store call.
    if (IsStopped() && InputPin()->IsConnected() && inputQualifies) {
        store();
        AM_MEDIA_TYPE input;
        // A local copy of the input type, so the input lock is not held while the preview type is
        // derived.
        PrepareMediaType(&input, nullptr, nullptr);
        {
            CAutoLock lock(InputPin()->ObjectLock());
            AssignMediaType(&input, &InputPin()->MediaType().m_mt);
        }
        // Makes the input type, adjusted by the settings just stored, the preview pin's type.
        m_pPreview->GetPreviewMediaType(&input);
        FreeMediaTypeContents(&input);
        if (m_pPreview->IsConnected()) {
            // The state is checked again because the filter may have left the stopped state since
            // the check above; then the new type rides on the next non-video preview sample
            // instead of a reconnect.
            if (reconnectAfterStateCheck && !IsStopped())
                m_pPreview->SetPendingType();
            else
                GraphReconnect(static_cast<IPin*>(m_pPreview), nullptr);
        }
    }
    // Runs in every case; on the re-typing path it stores the same value a second time.
    store();
    return S_OK;
}

HRESULT CCoForkwise::SetPreviewDeinterlace(eFWDeinterlace _eDeinterlace)
{
    CPreviewSettings& s = m_pPreview->Settings();
    // An unchanged mode answers S_FALSE and causes no re-typing.
    if (s.Deinterlace() == _eDeinterlace)
        return S_FALSE;
    // Only a raw video input makes the preview type change with the mode.
    return Retype(InputIsRawVideo(), [&] { s.SetDeinterlace(_eDeinterlace); });
}

HRESULT CCoForkwise::GetPreviewDeinterlace(eFWDeinterlace* _peDeinterlace)
{
    if (!_peDeinterlace)
        return E_POINTER;
    *_peDeinterlace = m_pPreview->Settings().Deinterlace();
    return S_OK;
}

// A scale must give a sample rate: finite and above 0.
HRESULT CCoForkwise::SetAudioRateScale(double _dblScale)
{
    if (!std::isfinite(_dblScale) || _dblScale <= 0.0)
        return E_INVALIDARG;
    CPreviewSettings& s = m_pPreview->Settings();
    // Exact comparison: storing 1.0 over 1.0 answers S_FALSE and re-types nothing.
    if (s.audioRateScale.load() == _dblScale)
        return S_FALSE;
    // Only an audio input makes the preview type change with the rate scale.
    return Retype(InputIsAudio(), [&] { s.audioRateScale.store(_dblScale); });
}

HRESULT CCoForkwise::GetAudioRateScale(double* _pdblScale)
{
    if (!_pdblScale)
        return E_POINTER;
    *_pdblScale = m_pPreview->Settings().audioRateScale.load();
    return S_OK;
}

HRESULT CCoForkwise::SetVideoFramesSkip(int _nSkipFrames)
{
    // Stored unchecked; AdmitsFrame is defined for every int pair, negatives included.
    m_nVideoFramesSkip.store(_nSkipFrames);
    return S_OK;
}

HRESULT CCoForkwise::GetVideoFramesSkip(int* _pnSkipFrames)
{
    if (!_pnSkipFrames)
        return E_POINTER;
    *_pnSkipFrames = m_nVideoFramesSkip.load();
    return S_OK;
}

HRESULT CCoForkwise::SetAudioSkip(int64_t _rtPeriod, int64_t _rtSkip)
{
    // Negative values are clamped to 0, e.g. (-5, 100) is stored as (0, 100).
    m_pPreview->Settings().SetAudioSkip(_rtPeriod > 0 ? _rtPeriod : 0, _rtSkip > 0 ? _rtSkip : 0);
    return S_OK;
}

HRESULT CCoForkwise::GetAudioSkip(int64_t* _prtPeriod, int64_t* _prtSkip)
{
    REFERENCE_TIME period = 0, skip = 0;
    // The period and length are read together under the settings lock; either out pointer may be
    // null.
    m_pPreview->Settings().AudioSkip(&period, &skip);
    if (_prtPeriod)
        *_prtPeriod = period;
    if (_prtSkip)
        *_prtSkip = skip;
    return S_OK;
}

// Margins are never negative, and on a connected raw video input they must
// leave a picture; the sums are taken in 64 bits.
HRESULT CCoForkwise::SetVideoProps(SPreviewVideoProps* _pVideoProps)
{
    SPreviewVideoProps next;
    std::memset(&next, 0, sizeof(next));
    // A null argument means all-zero props; since the equality test below needs a pointer, it
    // always goes on to re-type.
    if (_pVideoProps)
        next = *_pVideoProps;
    const RECT& c = next.rcCropInput;
    const RECT& b = next.rcOutputBorders;
    for (LONG m : {c.left, c.top, c.right, c.bottom, b.left, b.top, b.right, b.bottom})
        if (m < 0)
            return E_INVALIDARG;
    tagPicProps input{};
    {
        CAutoLock lock(InputPin()->ObjectLock());
        // An unconnected input leaves fccType at 0, so only the sign checks apply.
        if (InputPin()->IsConnected())
            input = InputPin()->MediaType().m_props;
    }
    if (input.fccType) {
        const int64_t w = input.nWidth;
        const int64_t h = std::llabs(input.nHeight);
        // E.g. width 720: crop left 360 plus right 360 gives 720 >= 720 and is refused, while 359
        // plus 360 leaves one column.
        if (int64_t(c.left) + c.right >= w || int64_t(c.top) + c.bottom >= h || int64_t(b.left) + b.right >= w ||
            int64_t(b.top) + b.bottom >= h)
            return E_INVALIDARG;
    }
    CPreviewSettings& s = m_pPreview->Settings();
    const SPreviewVideoProps current = s.VideoProps();
    // Byte-wise comparison of the stored and new props; identical props answer S_FALSE.
    if (_pVideoProps && std::memcmp(&current, &next, sizeof(next)) == 0)
        return S_FALSE;
    // reconnectAfterStateCheck is true here, so a filter that starts while re-typing gets the
    // pending-type flag instead of a graph reconnect.
    return Retype(
        input.fccType != 0, [&] { s.SetVideoProps(next); }, true);
}

HRESULT CCoForkwise::GetVideoProps(SPreviewVideoProps* _pVideoProps)
{
    if (!_pVideoProps)
        return E_POINTER;
    *_pVideoProps = m_pPreview->Settings().VideoProps();
    return S_OK;
}

// ---------------------------------------------------------------- media types

bool CCoForkwise::CheckMediaType(int index, const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return false;
    tagPicProps raw{};
    // With raw-only on, a video type that does not parse as raw is refused on every pin; non-video
    // types pass this test.
    if (m_bOnlyRawVideo.load() && IsVideoMediaType(pmt) && GetRawPicProps(pmt, &raw) < 0)
        return false;
    if (index == 2)
        return PreviewCheckMediaType(pmt);
    return Base::CheckMediaType(index, pmt);
}

bool CCoForkwise::PreviewCheckMediaType(const AM_MEDIA_TYPE* pmt)
{
    CCoForkwiseIn* in = InputPin();
    // The preview's types come from the input's, so nothing is accepted while the input is
    // unconnected.
    if (!in || !in->IsConnected())
        return false;
    AM_MEDIA_TYPE input;
    PrepareMediaType(&input, nullptr, nullptr);
    {
        CAutoLock lock(in->ObjectLock());
        AssignMediaType(&input, &in->MediaType().m_mt);
    }
    bool accepted = false;
    bool decided = false;
    if (IsVideoMediaType(pmt) && pmt->subtype != GUID_NULL && pmt->formattype != GUID_NULL && pmt->cbFormat &&
        pmt->pbFormat) {
        tagPicProps a{}, b{};
        if (SUCCEEDED(GetPicProps(&input, &a)) && SUCCEEDED(GetPicProps(pmt, &b)) &&
            IsFrameFormatSupported(&a, false) && IsFrameFormatSupported(&b, false)) {
            accepted = true;
            decided = true;
        }
    }
    if (!decided) {
        // Failing that, an audio type must equal the pin's current type, and any type may equal
        // the input's type exactly.
        if (IsAudioMediaType(pmt)) {
            AM_MEDIA_TYPE current;
            PrepareMediaType(&current, nullptr, nullptr);
            m_pPreview->CopyMediaType(&current);
            accepted = IsEqualMediaType(pmt, &current);
            FreeMediaTypeContents(&current);
        }
        accepted = accepted || IsEqualMediaType(pmt, &input);
    }
    FreeMediaTypeContents(&input);
    return accepted;
}

// ---------------------------------------------------------------- connection

HRESULT CCoForkwise::OnPinConnected(int index)
{
    CCoForkwiseIn* in = InputPin();
    CCoForkwiseOut* out = OutputPin();
    if (index == 0) {
        // T is copied without the input lock, on the connection path.
        AM_MEDIA_TYPE T;
        PrepareMediaType(&T, nullptr, nullptr);
        AssignMediaType(&T, &in->MediaType().m_mt);
        m_pPreview->SetInputTypeCopy(&T);
        // The preview is re-typed only when the capture step answers exactly S_OK; S_FALSE or a
        // failure leaves it alone.
        if (CaptureStep(&T) == S_OK)
            PreviewStep(&T);
        FreeMediaTypeContents(&T);
        return S_OK;
    }
    if (index == 1) {
        // When the capture output connects with an allocator other than the one the input holds,
        // the input is asked to reconnect.
        if (!IsSameComObject(in->GetHeldAllocator(), out->GetAllocator()))
            RequestReconnect(nullptr, static_cast<IPin*>(in));
    }
    return S_OK;
}

HRESULT CCoForkwise::CaptureStep(const AM_MEDIA_TYPE* T)
{
    CCoForkwiseIn* in = InputPin();
    CCoForkwiseOut* out = OutputPin();
    if (!out->IsConnected())
        return out->MediaType().SetMediaType(T);
    if (IsStopped())
        return RequestReconnect(T, static_cast<IPin*>(out));
    IPin* peer = out->GetConnected();
    // With the input's allocator shared (in place), the type is switched first and put back if the
    // peer refuses it.
    if (IsSameComObject(in->GetHeldAllocator(), out->GetAllocator())) {
        AM_MEDIA_TYPE saved;
        PrepareMediaType(&saved, nullptr, nullptr);
        AssignMediaType(&saved, &out->MediaType().m_mt);
        out->MediaType().SetMediaType(T);
        HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(out), T);
        if (FAILED(hr))
            out->MediaType().SetMediaType(&saved);
        FreeMediaTypeContents(&saved);
        return hr;
    }
    // With its own buffers the peer must accept first; otherwise the pin's type is left as it was.
    HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(out), T);
    if (FAILED(hr))
        return hr;
    if (SamePictureSize(T, &out->MediaType().m_mt)) {
        tagPicProps a{};
        GetRawPicProps(T, &a);
        const tagPicProps& b = out->MediaType().m_props;
        // Same size, FourCC and row width means the existing buffers still fit, so only the type
        // is replaced.
        if (a.fccType == b.fccType && a.nRowWidth == b.nRowWidth)
            return out->MediaType().SetMediaType(T);
    }
    out->MediaType().SetMediaType(T);
    // Otherwise the allocator is decommitted, sized for the new picture and committed again only
    // on an exact S_OK from SetProperties.
    hr = out->CommitAllocator(false);
    if (SUCCEEDED(hr) && out->GetPeerMemInput() && out->GetAllocator()) {
        ALLOCATOR_PROPERTIES req, actual;
        std::memset(&req, 0, sizeof(req));
        std::memset(&actual, 0, sizeof(actual));
        // The copies of the new picture must fit, whatever the peer asks
        // for (it may state no buffer size at all).
        out->GetPictureRequirements(out->GetPeerMemInput(), &req);
        hr = out->GetAllocator()->SetProperties(&req, &actual);
        if (hr == S_OK)
            hr = out->CommitAllocator(true);
    }
    if (IMemInputPin* mem = out->GetPeerMemInput())
        hr = mem->NotifyAllocator(out->GetAllocator(), FALSE);
    return hr;
}

void CCoForkwise::PreviewStep(const AM_MEDIA_TYPE* T)
{
    CCoForkwisePreview* pv = m_pPreview;
    if (!pv->IsConnected()) {
        // An unconnected preview only re-derives its type.
        pv->GetPreviewMediaType(T);
        return;
    }
    AM_MEDIA_TYPE saved;
    PrepareMediaType(&saved, nullptr, nullptr);
    pv->CopyMediaType(&saved);
    // The previous geometry's FourCC is kept for the fallback offer below.
    const tagPicProps previous = pv->Geometry();
    // The same picture size keeps the preview's current type as it is.
    if (SamePictureSize(T, &saved)) {
        FreeMediaTypeContents(&saved);
        return;
    }
    if (IsStopped()) {
        pv->GetPreviewMediaType(T);
        // While stopped the preview is re-typed and reconnected through the graph.
        GraphReconnect(static_cast<IPin*>(pv), nullptr);
        FreeMediaTypeContents(&saved);
        return;
    }
    IPin* peer = pv->GetConnected();
    pv->GetPreviewMediaType(T);
    // Running: the peer and the sender queue are flushed, so copies queued under the old type are
    // dropped before the peer sees the new one.
    peer->BeginFlush();
    pv->FlushQueue();
    peer->EndFlush();
    // The peer is offered the preview type just derived, the type the pin
    // then holds, not the raw input type.
    AM_MEDIA_TYPE offer;
    PrepareMediaType(&offer, nullptr, nullptr);
    pv->CopyMediaType(&offer);
    HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(pv), &offer);
    FreeMediaTypeContents(&offer);
    // Refused: the input picture in the FourCC the preview used before is offered instead, when
    // there was one.
    if (hr != S_OK) {
        hr = E_FAIL;
        AM_MEDIA_TYPE fallback;
        PrepareMediaType(&fallback, nullptr, nullptr);
        if (previous.fccType &&
            SUCCEEDED(DeriveVideoMediaType(&fallback, T, &T->formattype, previous.fccType, 0xFFFFFFFFu, 0, 0))) {
            pv->GetPreviewMediaType(&fallback);
            PrepareMediaType(&offer, nullptr, nullptr);
            pv->CopyMediaType(&offer);
            hr = peer->ReceiveConnection(static_cast<IPin*>(pv), &offer);
            FreeMediaTypeContents(&offer);
        }
        FreeMediaTypeContents(&fallback);
        if (hr != S_OK) {
            // Both offers refused: the saved type becomes the preview type again and the allocator
            // is not touched.
            pv->GetPreviewMediaType(&saved);
            FreeMediaTypeContents(&saved);
            return;
        }
    }
    FreeMediaTypeContents(&saved);
    // Reached only after the peer accepted one of the offers.
    RenegotiatePreviewAllocator();
}

void CCoForkwise::RenegotiatePreviewAllocator()
{
    CCoForkwisePreview* pv = m_pPreview;
    // Decommit, ask the peer's needs, set them and recommit only on an exact S_OK; the peer is
    // notified of the allocator in every case.
    HRESULT hr = pv->CommitAllocator(false);
    if (SUCCEEDED(hr) && pv->GetPeerMemInput() && pv->GetAllocator()) {
        ALLOCATOR_PROPERTIES req, actual;
        std::memset(&req, 0, sizeof(req));
        std::memset(&actual, 0, sizeof(actual));
        pv->GetRequirements(pv->GetPeerMemInput(), &req);
        if (pv->GetAllocator()->SetProperties(&req, &actual) == S_OK)
            pv->CommitAllocator(true);
    }
    if (IMemInputPin* mem = pv->GetPeerMemInput())
        mem->NotifyAllocator(pv->GetAllocator(), FALSE);
}

void CCoForkwise::OnPinDisconnected(int index)
{
    if (index == 2) {
        CCoForkwiseIn* in = InputPin();
        AM_MEDIA_TYPE input;
        PrepareMediaType(&input, nullptr, nullptr);
        bool connected = false;
        {
            CAutoLock lock(in->ObjectLock());
            connected = in->IsConnected();
            if (connected)
                AssignMediaType(&input, &in->MediaType().m_mt);
        }
        // The preview's type is re-derived from the input's current type, or from none when the
        // input is unconnected.
        m_pPreview->GetPreviewMediaType(connected ? &input : nullptr);
        FreeMediaTypeContents(&input);
        return;
    }
    if (index != 0 && index != 1)
        return;
    // Losing the input or the capture connection stops the preview sender; losing the input also
    // clears the preview's input type copy.
    m_pPreview->StopSender();
    if (index == 0)
        m_pPreview->SetInputTypeCopy(nullptr);
    Base::OnPinDisconnected(index);
    SetCopyMode(false);
}

// ---------------------------------------------------------------- state

bool CCoForkwise::CanStream() const
{
    // Streaming needs a connected input and at least one connected output.
    if (!m_pInput || !m_pOutput || !m_pPreview || !m_pInput->IsConnected())
        return false;
    return m_pOutput->IsConnected() || m_pPreview->IsConnected();
}

HRESULT CCoForkwise::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    if (state != State_Stopped && !CanStream()) {
        // A refused transition leaves the filter recorded as stopped.
        SetState(State_Stopped, 0);
        return VFW_E_NOT_CONNECTED;
    }
    const FILTER_STATE old = GetFilterState();
    // Leaving the stopped state resets the frame counter and starts the sender; entering it stops
    // the sender.
    if (old == State_Stopped && state != State_Stopped) {
        m_nFrameCounter.store(0);
        m_pPreview->StartSender();
    } else if (old != State_Stopped && state == State_Stopped) {
        m_pPreview->StopSender();
    }
    if (OutputPin()->IsConnected()) {
        // Allocators are committed for paused or running and decommitted for stopped; a failure
        // returns before SetState, so the recorded state stays the old one.
        HRESULT hr = OutputPin()->CommitAllocator(state != State_Stopped);
        if (FAILED(hr))
            return hr;
    }
    if (m_pPreview->IsConnected()) {
        HRESULT hr = m_pPreview->CommitAllocator(state != State_Stopped);
        if (FAILED(hr))
            return hr;
    }
    return SetState(state, tStart);
}

// ---------------------------------------------------------------- stream control

HRESULT CCoForkwise::EndOfStream(int)
{
    // The preview's peer is told first; only the capture peer's answer is returned, S_OK when it
    // has none.
    if (IPin* preview = m_pPreview->GetConnected())
        preview->EndOfStream();
    IPin* capture = OutputPeer();
    return capture ? capture->EndOfStream() : S_OK;
}

HRESULT CCoForkwise::BeginFlush(int)
{
    // The counter and the sender queue are cleared only when a preview peer exists, before that
    // peer's BeginFlush.
    if (IPin* preview = m_pPreview->GetConnected()) {
        m_nFrameCounter.store(0);
        m_pPreview->FlushQueue();
        preview->BeginFlush();
    }
    IPin* capture = OutputPeer();
    return capture ? capture->BeginFlush() : S_OK;
}

HRESULT CCoForkwise::EndFlush(int)
{
    if (IPin* preview = m_pPreview->GetConnected())
        preview->EndFlush();
    IPin* capture = OutputPeer();
    return capture ? capture->EndFlush() : S_OK;
}

HRESULT CCoForkwise::NewSegment(int, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // The frame counter restarts with every segment, whether or not the preview is connected.
    m_nFrameCounter.store(0);
    if (IPin* preview = m_pPreview->GetConnected())
        preview->NewSegment(tStart, tStop, dRate);
    IPin* capture = OutputPeer();
    return capture ? capture->NewSegment(tStart, tStop, dRate) : S_OK;
}

}  // namespace forkwise
