// The scripted source and the recording sink.
#include "test_filters.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "framework/raw_format.h"

// ---------------------------------------------------------------- media types

CTestMediaType::CTestMediaType()
{
    // The other constructors delegate here, so AssignMediaType always gets a prepared target to
    // replace.
    PrepareMediaType(&m_mt, nullptr, nullptr);
}
CTestMediaType::CTestMediaType(const AM_MEDIA_TYPE* pmt) : CTestMediaType()
{
    AssignMediaType(&m_mt, pmt);
}
CTestMediaType::CTestMediaType(const CTestMediaType& o) : CTestMediaType()
{
    AssignMediaType(&m_mt, &o.m_mt);
}
CTestMediaType& CTestMediaType::operator=(const CTestMediaType& o)
{
    if (this != &o)
        AssignMediaType(&m_mt, &o.m_mt);
    return *this;
}
CTestMediaType::~CTestMediaType()
{
    FreeMediaTypeContents(&m_mt);
}

CTestMediaType MakeRawVideoType(DWORD fourcc, int width, int height, const RawVideoOptions& options)
{
    CTestMediaType t;
    // A row width of 0 means rows as wide as the picture. A failed initialisation is reported with
    // the FourCC in hex, but the type is still returned.
    const int rowWidth = options.rowWidth ? options.rowWidth : width;
    EXPECT_EQ(S_OK, InitRawVideoMediaType(t.get(), fourcc, &options.format, static_cast<DWORD>(width), height,
                                          static_cast<DWORD>(rowWidth)))
        << "FourCC " << std::hex << fourcc << std::dec << ", " << width << " x " << height << ", row " << rowWidth;
    SetAvgTimePerFrame(t.get(), options.avg);
    // Interlace flags apply only when the format is a VIDEOINFOHEADER2.
    if (VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(t.get()))
        v2->dwInterlaceFlags = options.interlaceFlags;
    return t;
}

CTestMediaType MakeVideoType(int width, int height, REFERENCE_TIME avgTimePerFrame)
{
    return MakeRawVideoType(MEDIASUBTYPE_YUY2.Data1, width, height, {.avg = avgTimePerFrame});
}

CTestMediaType MakeAudioType(DWORD rate, WORD channels)
{
    CTestMediaType t;
    InitAudioMediaType(t.get(), rate, channels, 16, 0xFFFFFFFFu);
    return t;
}

// ---------------------------------------------------------------- source

HRESULT CScriptedSourceOut::GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
{
    // The out pointer is cleared before any other check. An index past the list, or a pin detached
    // from its filter, returns S_FALSE, which ends an enumeration.
    if (!ppmt)
        return E_POINTER;
    *ppmt = nullptr;
    CScriptedSource* f = GetFilter();
    if (!f || index < 0 || index >= static_cast<int>(f->Types().size()))
        return S_FALSE;
    return CloneMediaTypeTo(f->Types()[static_cast<size_t>(index)].get(), ppmt);
}

HRESULT CScriptedSourceOut::ChooseAllocator(IMemInputPin* peer)
{
    CScriptedSource* f = GetFilter();
    // Unless the filter is read-only or limited to its own allocator, the default choice applies.
    // Own-only skips the peer's allocator; otherwise the peer's is tried first and the source
    // falls back to its own, marked read-only as the filter says. Any success code becomes S_OK.
    if (!peer || !f || (!f->ReadOnly() && !f->OwnAllocatorOnly()))
        return CStdAllocator::ChooseAllocator(peer);
    ALLOCATOR_PROPERTIES req;
    std::memset(&req, 0, sizeof(req));
    GetRequirements(peer, &req);
    HRESULT hr = f->OwnAllocatorOnly() ? E_FAIL : UsePeerAllocator(peer, &req, true);
    if (FAILED(hr))
        hr = UseOwnAllocator(peer, &req, f->ReadOnly());
    return FAILED(hr) ? hr : S_OK;
}

void CScriptedSourceOut::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    CScriptedSource* f = GetFilter();
    if (!f)
        return;
    // The filter's buffer count and size only ever raise what was asked, never lower it.
    props->cBuffers = std::max(props->cBuffers, f->BufferCount());
    props->cbBuffer = std::max(props->cbBuffer, f->BufferSize());
}

namespace {
template <class P>
HRESULT MakePin(P** pp, int index, const char* name)
{
    auto* p = new (std::nothrow) CComObject<P>();
    if (!p)
        return E_OUTOFMEMORY;
    p->SetIndex(index);
    // This reference belongs to the owning filter, which drops it in its destructor.
    static_cast<IPin*>(p)->AddRef();
    p->SetName(name);
    *pp = p;
    return S_OK;
}
}  // namespace

CScriptedSource::CScriptedSource() = default;
CScriptedSource::~CScriptedSource()
{
    // The streaming thread uses m_pOut, so it must be joined before the pin is detached and
    // released.
    StopStreaming();
    if (m_pOut) {
        m_pOut->SetFilter(nullptr);
        static_cast<IPin*>(m_pOut)->Release();
    }
}

HRESULT CScriptedSource::FinalConstruct()
{
    HRESULT hr = MakePin(&m_pOut, 0, "Out");
    if (FAILED(hr))
        return hr;
    return CreateMarshaler();
}

void CScriptedSource::FinalRelease()
{
    ReleaseMarshaler();
}

HRESULT CScriptedSource::GetPin(int index, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    // Only pin 0 exists. QueryInterface adds the caller's reference.
    if (index != 0 || !m_pOut)
        return S_FALSE;
    return static_cast<IPin*>(m_pOut)->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
}

bool CScriptedSource::CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->majortype == GUID_NULL)
        return false;
    for (auto& t : m_types) {
        // In exact mode the whole type must be equal. Otherwise the major types must match, and a
        // query subtype of GUID_NULL accepts any subtype: a video query with a null subtype
        // matches the first video entry.
        if (m_exactTypesOnly ? IsEqualMediaType(t.get(), pmt)
                             : t.get()->majortype == pmt->majortype &&
                                   (pmt->subtype == GUID_NULL || t.get()->subtype == pmt->subtype))
            return true;
    }
    return false;
}

HRESULT CScriptedSource::OnJoinFilterGraph(bool joining)
{
    m_pOut->SetFilter(joining ? this : nullptr);
    if (!joining)
        ResetGraphState();
    return S_OK;
}

HRESULT CScriptedSource::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    FILTER_STATE old = GetFilterState();
    // Stopping joins the streaming thread before the allocator is decommitted, so no sample is
    // delivered after the state changes.
    if (state == State_Stopped) {
        StopStreaming();
        if (m_pOut->IsConnected()) {
            HRESULT hr = m_pOut->CommitAllocator(false);
            if (FAILED(hr))
                return hr;
        }
        return SetState(state, tStart);
    }
    if (m_pOut->IsConnected()) {
        HRESULT hr = m_pOut->CommitAllocator(true);
        if (FAILED(hr))
            return hr;
    }
    SetState(state, tStart);
    // The thread starts only when leaving Stopped, so going from Paused to Running does not start
    // a second one. Its flags are reset first so that WaitDelivered does not see the previous
    // run's end.
    if (old == State_Stopped && m_streaming && m_pOut->IsConnected()) {
        m_stop = false;
        m_threadDone = false;
        m_thread = std::thread([this] { StreamingLoop(); });
    }
    return S_OK;
}

void CScriptedSource::StopStreaming()
{
    // m_stop is set before the decommit, so the loop exits once its blocked GetBuffer fails.
    m_stop = true;
    if (m_pOut && m_pOut->GetAllocator())
        m_pOut->GetAllocator()->Decommit();  // wakes a GetBuffer that waits
    if (m_thread.joinable())
        m_thread.join();
}

void CScriptedSource::StreamingLoop()
{
    // A repeat count of 0 replays the script until stopped. Only Sample steps answered with S_OK
    // count as delivered, and the count changes under the lock the waiters use, so no notification
    // is missed.
    for (int pass = 0; !m_stop && (m_repeat == 0 || pass < m_repeat); ++pass) {
        for (const ScriptStep& step : m_script) {
            if (m_stop)
                break;
            HRESULT hr = PushStep(step);
            if (step.kind == ScriptStep::Sample && hr == S_OK) {
                std::lock_guard<std::mutex> lock(m_progressLock);
                ++m_delivered;
                m_progress.notify_all();
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_progressLock);
    // Marking the end lets WaitDelivered return early when the script runs out before reaching n.
    m_threadDone = true;
    m_progress.notify_all();
}

bool CScriptedSource::WaitDelivered(long n)
{
    std::unique_lock<std::mutex> lock(m_progressLock);
    // The result is true only when n samples were delivered. A 30-second timeout or a loop that
    // ended short both yield false.
    return m_progress.wait_for(lock, std::chrono::seconds(30), [&] {
        return m_delivered.load() >= n || m_threadDone.load();
    }) && m_delivered.load() >= n;
}

std::vector<HRESULT> CScriptedSource::PushAll()
{
    std::vector<HRESULT> results;
    // Every step runs on the caller's thread and returns one result, including after failures. It
    // does not check for the streaming thread.
    for (const ScriptStep& step : m_script)
        results.push_back(PushStep(step));
    return results;
}

HRESULT CScriptedSource::PushStep(const ScriptStep& step)
{
    IPin* peer = m_pOut->GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    switch (step.kind) {
    // Control steps go straight to the peer pin, bypassing the allocator.
    case ScriptStep::EndOfStream: return peer->EndOfStream();
    case ScriptStep::BeginFlush: return peer->BeginFlush();
    case ScriptStep::EndFlush: return peer->EndFlush();
    case ScriptStep::NewSegment: return peer->NewSegment(step.start, step.stop, step.rate);
    case ScriptStep::Sample: break;
    }
    IMemAllocator* allocator = m_pOut->GetAllocator();
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    IMediaSample* sample = nullptr;
    // GetBuffer waits for a free buffer and fails once the allocator is decommitted.
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A payload longer than the buffer is cut to fit: a 5000-byte payload in a 4096-byte buffer
    // delivers 4096 bytes.
    LONG n = std::min(static_cast<LONG>(step.payload.size()), sample->GetSize());
    if (n > 0)
        std::memcpy(data, step.payload.data(), static_cast<size_t>(n));
    sample->SetActualDataLength(n);
    REFERENCE_TIME start = step.start, stop = step.stop;
    // A step with no time clears any time the recycled buffer still carried.
    if (step.hasTime)
        sample->SetTime(&start, step.hasStop ? &stop : nullptr);
    else
        sample->SetTime(nullptr, nullptr);
    if (step.hasMediaTime) {
        LONGLONG mediaStart = step.mediaStart, mediaStop = step.mediaStop;
        sample->SetMediaTime(&mediaStart, &mediaStop);
    }
    sample->SetSyncPoint(step.syncPoint ? TRUE : FALSE);
    sample->SetPreroll(step.preroll ? TRUE : FALSE);
    sample->SetDiscontinuity(step.discontinuity ? TRUE : FALSE);
    if (step.typeChange.IsSet()) {
        CTestMediaType t(step.typeChange);
        sample->SetMediaType(t.get());
        // The new type is also recorded on the output pin, so the pin reports the type that later
        // samples carry.
        m_pOut->MediaType().SetMediaType(t.get());
    }
    hr = m_pOut->Deliver(sample);
    // The source's reference is dropped after delivery. A sink that keeps the sample holds its
    // own.
    sample->Release();
    return hr;
}

// ---------------------------------------------------------------- sink

CRecordingSink::CRecordingSink() = default;
CRecordingSink::~CRecordingSink()
{
    // Kept samples are released before the input pin is detached and released.
    ReleaseKept();
    if (m_pIn) {
        m_pIn->Detach();
        static_cast<IPin*>(m_pIn)->Release();
    }
}

HRESULT CRecordingSink::FinalConstruct()
{
    return MakePin(&m_pIn, 0, "In");
}

HRESULT CRecordingSink::GetPin(int index, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    if (index != 0 || !m_pIn)
        return S_FALSE;
    return static_cast<IPin*>(m_pIn)->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
}

bool CRecordingSink::CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->majortype == GUID_NULL)
        return false;
    // An empty accepted list takes any type that has a major type. Otherwise major and subtype
    // must both match, and the format is not compared.
    if (m_accepted.empty())
        return true;
    for (auto& t : m_accepted)
        if (t.get()->majortype == pmt->majortype && t.get()->subtype == pmt->subtype)
            return true;
    return false;
}

HRESULT CRecordingSink::OnJoinFilterGraph(bool joining)
{
    if (joining) {
        m_pIn->SetFilter(this);
    } else {
        m_pIn->Detach();
        ResetGraphState();
    }
    return S_OK;
}

HRESULT CRecordingSink::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stopping is flagged under the lock and broadcast before the state changes, so a Receive
        // held in blocking mode wakes up and refuses its sample.
        m_stopping = state == State_Stopped;
        m_changed.notify_all();
    }
    return SetState(state, tStart);
}

void CRecordingSink::SetBlocking(bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_blocking = on;
    m_changed.notify_all();
}

bool CRecordingSink::WaitBlocked()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // True once a Receive is held. False after 30 seconds.
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_blocked; });
}

void CRecordingSink::Record(RecordedEvent e)
{
    // The timestamp is taken before the lock, so it does not include any wait for the lock.
    e.at = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(std::move(e));
    m_changed.notify_all();
}

bool CRecordingSink::WaitEvents(size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= n; });
}

std::vector<RecordedEvent> CRecordingSink::Events()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
}

void CRecordingSink::Clear()
{
    ReleaseKept();
    std::lock_guard<std::mutex> lock(m_lock);
    // The sample counter restarts as well, so failure indices count from the first sample after
    // the clear.
    m_events.clear();
    m_samples = 0;
}

std::vector<IMediaSample*> CRecordingSink::KeptSamples()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The pointers are copied without new references. They stay valid until ReleaseKept or Clear.
    return m_kept;
}

void CRecordingSink::ReleaseKept()
{
    std::vector<IMediaSample*> kept;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The references are released outside the lock, so m_lock is not held while the samples
        // return to their allocator.
        kept.swap(m_kept);
    }
    for (IMediaSample* s : kept)
        s->Release();
}

bool CRecordingSink::WaitSamples(long n)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_samples.load() >= n; });
}

HRESULT CRecordingSink::Receive(int, IMediaSample* sample)
{
    RecordedEvent e;
    e.kind = ScriptStep::Sample;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A length beyond the buffer (a careless upstream) records the buffer.
    LONG n = std::min(sample->GetActualDataLength(), sample->GetSize());
    if (data && n > 0)
        e.payload.assign(data, data + n);
    // The raw results are kept, so a test can tell a missing time from a start-only time.
    e.timeResult = sample->GetTime(&e.start, &e.stop);
    e.mediaTimeResult = sample->GetMediaTime(&e.mediaStart, &e.mediaStop);
    e.at = std::chrono::steady_clock::now();
    e.syncPoint = sample->IsSyncPoint() == S_OK;
    e.preroll = sample->IsPreroll() == S_OK;
    e.discontinuity = sample->IsDiscontinuity() == S_OK;
    AM_MEDIA_TYPE* pmt = nullptr;
    if (sample->GetMediaType(&pmt) == S_OK && pmt)
        e.typeChange = CTestMediaType(pmt);
    DestroyMediaType(pmt);
    // The pin's current connection type is recorded with every sample, next to any type change the
    // sample carries.
    e.pinType = CTestMediaType(&m_pIn->MediaType().m_mt);

    long index;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // A stopped renderer refuses samples; one that arrives after the
        // graph stopped this sink is not recorded.
        if (m_stopping)
            return VFW_E_WRONG_STATE;
        // Recording, counting and keeping happen under one lock. index is the 0-based number of
        // this sample since the last Clear.
        m_events.push_back(std::move(e));
        index = m_samples++;
        if (m_keep) {
            sample->AddRef();
            m_kept.push_back(sample);
        }
        m_changed.notify_all();
        // The sample is already recorded when blocking starts. m_blocked wakes WaitBlocked, and
        // the wait ends when blocking is switched off or the sink stops.
        if (m_blocking && !m_stopping) {
            m_blocked = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_blocking || m_stopping; });
            m_blocked = false;
        }
        // A stop during the block refuses the sample even though it was recorded.
        if (m_stopping)
            return VFW_E_WRONG_STATE;
    }
    // A negative m_failFrom disables failures. With 2, the third and later samples are still
    // recorded but answer m_failResult.
    long failFrom = m_failFrom.load();
    if (failFrom >= 0 && index >= failFrom)
        return m_failResult;
    return S_OK;
}

HRESULT CRecordingSink::EndOfStream(int)
{
    RecordedEvent e;
    e.kind = ScriptStep::EndOfStream;
    Record(std::move(e));
    return S_OK;
}

HRESULT CRecordingSink::BeginFlush(int)
{
    RecordedEvent e;
    e.kind = ScriptStep::BeginFlush;
    Record(std::move(e));
    return S_OK;
}

HRESULT CRecordingSink::EndFlush(int)
{
    RecordedEvent e;
    e.kind = ScriptStep::EndFlush;
    Record(std::move(e));
    return S_OK;
}

HRESULT CRecordingSink::NewSegment(int, REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    RecordedEvent e;
    e.kind = ScriptStep::NewSegment;
    e.start = start;
    e.stop = stop;
    e.rate = rate;
    Record(std::move(e));
    return S_OK;
}

HRESULT CRecordingSink::GetAllocator(int, IMemAllocator** pp)
{
    // VFW_E_NO_ALLOCATOR makes upstream supply its own allocator. A configured allocator is handed
    // out with a new reference; otherwise each call creates a fresh memory allocator.
    if (!m_offersAllocator)
        return VFW_E_NO_ALLOCATOR;
    if (m_offered) {
        if (!pp)
            return E_POINTER;
        *pp = m_offered.Get();
        (*pp)->AddRef();
        return S_OK;
    }
    return CreateMemoryAllocatorT(pp);
}

HRESULT CRecordingSink::GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES* props)
{
    // Requirements are reported only when a test has set them.
    if (!m_hasRequirements)
        return E_NOTIMPL;
    *props = m_requirements;
    return S_OK;
}

HRESULT CreateScriptedSource(CScriptedSource** out)
{
    CComObject<CScriptedSource>* p = nullptr;
    // The pointer is stored whatever Create returns, so a caller must check hr before using it.
    HRESULT hr = CComObject<CScriptedSource>::Create(nullptr, &p);
    *out = p;
    return hr;
}

HRESULT CreateRecordingSink(CRecordingSink** out)
{
    CComObject<CRecordingSink>* p = nullptr;
    HRESULT hr = CComObject<CRecordingSink>::Create(nullptr, &p);
    *out = p;
    return hr;
}
