// The stream buffer filter object: construction, ITimeshelf, the unit
// conversions, the queue with its storage and the buffer limits.
#include "timeshelf2.h"

#include <algorithm>
#include <climits>
#include "framework/guards.h"
#include "framework/media_type.h"
#include "platform/time.h"
#include "platform/vmem.h"

namespace timeshelf2 {

namespace {
// Fallback frame duration, used whenever m_rtFrameDuration is 0: 400000 units of 100 ns is 40 ms.
constexpr REFERENCE_TIME kDefaultDuration = 400000;
// Fallback block size in bytes, used whenever m_nBlockSize is 0.
constexpr LONGLONG kDefaultBlock = 829440;
}  // namespace

// ---------------------------------------------------------------- pins

HRESULT CCoHoldtankIn::InternalQueryInterface(REFIID riid, void** ppv)
{
    // The input pin refuses IKsPropertySet before asking the base class.
    if (riid == IID_IKsPropertySet)
        return E_NOINTERFACE;
    return Base::InternalQueryInterface(riid, ppv);
}

// While the filter is paused or running every call is refused before its
// arguments and the connector's direction are looked at: the framework pin
// checks those first and only then asks CanReconnectWhileRunning.
HRESULT CCoHoldtankIn::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    CCoHoldtank* f = m_pFilter;
    if (f && !f->IsStopped())
        return VFW_E_NOT_STOPPED;
    return Base::ReceiveConnection(pConnector, pmt);
}

HRESULT CCoHoldtankOut::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    // The object lock is held while the media types are enumerated.
    CAutoLock lock(ObjectLock());
    return EnumOwnMediaTypes(ppEnum);
}

void CCoHoldtankOut::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    // Without a filter the properties are left as they are.
    if (CCoHoldtank* f = GetFilter())
        f->AdjustAllocatorRequirements(props);
}

// ---------------------------------------------------------------- object

void CCoHoldtank::Counters::Reset()
{
    rtFirstSample = 0;
    rtLastSample = 0;
    lFramesBuffered = 0;
    lTotalFramesIn = 0;
    lTotalFramesOut = 0;
    nSkippedIn = 0;
    nSkippedOut = 0;
    llTotalBytes = 0;
}

CCoHoldtank::CCoHoldtank()
{
    InitializeCriticalSection(&m_csSettings);
    InitializeCriticalSection(&m_csFreeBlocks);
    InitializeCriticalSection(&m_csStats);
    InitializeCriticalSection(&m_csBuffer);
}

CCoHoldtank::~CCoHoldtank()
{
    // The output thread is stopped before the entries are removed, and the locks are taken free
    // blocks first, then buffer, the same order as everywhere else.
    StopOutputThread();
    {
        CSectionGuard freeBlocks(&m_csFreeBlocks);
        CSectionGuard buffer(&m_csBuffer);
        RemoveAllEntries();
    }
    // The sections are deleted only after their last use above.
    DeleteCriticalSection(&m_csBuffer);
    DeleteCriticalSection(&m_csStats);
    DeleteCriticalSection(&m_csFreeBlocks);
    DeleteCriticalSection(&m_csSettings);
}

HRESULT CCoHoldtank::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ITimeshelf)
        return ReturnInterface(static_cast<ITimeshelf*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

HRESULT CCoHoldtank::FinalConstruct()
{
    // If the pins cannot be created, the marshaler is never created.
    HRESULT hr = CreatePins(u"In", u"Out");
    if (FAILED(hr))
        return hr;
    return CreateMarshaler();
}

void CCoHoldtank::FinalRelease()
{
    // The output thread stops before the pins it may use are released.
    StopOutputThread();
    ReleaseMarshaler();
    ReleasePins();
}

ULONGLONG CCoHoldtank::CommittedBytes() const
{
    // Memory now held: the capacity of the preallocated region plus the bytes of the dynamic
    // copies.
    return m_blocks.Capacity() + m_dynamicBytes.load();
}

size_t CCoHoldtank::ListedFreeBlocks()
{
    CSectionGuard freeBlocks(&m_csFreeBlocks);
    return m_freeBlocks.Listed();
}

HANDLE CCoHoldtank::OutputThreadHandle()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    return m_thread.ThreadHandle();
}

// ---------------------------------------------------------------- units

LONG CCoHoldtank::ValueToFrames(eTHTimeFormat unit, LONGLONG value) const
{
    // Division truncates: with the fallback duration, 1,000,000 time units give 2 frames; in the
    // frames unit the value is simply cast.
    switch (unit) {
    case eTHTF_Time: {
        REFERENCE_TIME d = m_rtFrameDuration.load();
        return static_cast<LONG>(value / (d ? d : kDefaultDuration));
    }
    case eTHTF_Bytes: {
        LONGLONG block = m_nBlockSize.load();
        return static_cast<LONG>(value / (block ? block : kDefaultBlock));
    }
    default: return static_cast<LONG>(value);
    }
}

LONGLONG CCoHoldtank::FramesToValue(eTHTimeFormat unit, LONG frames) const
{
    // The inverse multiplication does not recover the remainder: 1,000,000 gives 2 frames, which
    // come back as 800,000.
    switch (unit) {
    case eTHTF_Time: {
        REFERENCE_TIME d = m_rtFrameDuration.load();
        return static_cast<LONGLONG>(frames) * (d ? d : kDefaultDuration);
    }
    case eTHTF_Bytes: {
        LONGLONG block = m_nBlockSize.load();
        return static_cast<LONGLONG>(frames) * (block ? block : kDefaultBlock);
    }
    default: return frames;
    }
}

// ---------------------------------------------------------------- ITimeshelf

HRESULT CCoHoldtank::SetBufferSize(eTHTimeFormat eFormat, LONGLONG llValue)
{
    CSectionGuard settings(&m_csSettings);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // A negative size is stored as 0, which GetBufferSize reads as no size set.
    m_llBufferSize = llValue > 0 ? llValue : 0;
    m_eBufferUnit = eFormat;
    return S_OK;
}

HRESULT CCoHoldtank::GetBufferSize(eTHTimeFormat eFormat, LONGLONG* pllValue)
{
    if (!pllValue)
        return E_POINTER;
    CSectionGuard settings(&m_csSettings);
    // With no size set, the queue length is reported; once the limits are computed, the frame
    // capacity; before that, the stored size converted through frames.
    if (m_llBufferSize == 0) {
        CSectionGuard buffer(&m_csBuffer);
        *pllValue = FramesToValue(eFormat, static_cast<LONG>(m_entries.size()));
    } else if (m_nMaxFrames.load() != 0) {
        *pllValue = FramesToValue(eFormat, m_nMaxFrames.load());
    } else {
        *pllValue = FramesToValue(eFormat, ValueToFrames(m_eBufferUnit, m_llBufferSize));
    }
    return S_OK;
}

HRESULT CCoHoldtank::GetBufferPos(eTHTimeFormat eFormat, LONGLONG* pllCur, LONGLONG* pllBuffered)
{
    CSectionGuard settings(&m_csSettings);
    // Before the limits are computed, the stored start position is reported and nothing counts as
    // buffered.
    if (m_nMaxFrames.load() == 0) {
        if (pllBuffered)
            *pllBuffered = 0;
        if (pllCur)
            *pllCur = FramesToValue(eFormat, ValueToFrames(m_eStartUnit, m_llStartPos));
        return S_OK;
    }
    CSectionGuard buffer(&m_csBuffer);
    if (pllBuffered)
        *pllBuffered = FramesToValue(eFormat, static_cast<LONG>(m_entries.size()));
    if (pllCur) {
        LONG pos = m_nPlayPos.load();
        *pllCur = FramesToValue(eFormat, m_bSyncMode.load() ? pos : pos + 1);
    }
    return S_OK;
}

HRESULT CCoHoldtank::SetBufferPos(eTHTimeFormat eFormat, LONGLONG llValue)
{
    CSectionGuard settings(&m_csSettings);
    const LONG maxFrames = m_nMaxFrames.load();
    if (maxFrames == 0) {
        m_llStartPos = llValue;
        m_eStartUnit = eFormat;
        return S_OK;
    }
    {
        CSectionGuard buffer(&m_csBuffer);
        const LONG oldPos = m_nPlayPos.load();
        // The new position is capped at the last playable frame but not raised: a negative value
        // stays negative.
        const LONG newPos = std::min(maxFrames - 1, ValueToFrames(eFormat, llValue));
        // Entries passed over by a move toward the newest are not played:
        // their stream events still go downstream.
        const LONG size = static_cast<LONG>(m_entries.size());
        // Index 0 is the newest entry. Moving from 5 to 2 notes entries 3, 4 and 5; moving toward
        // the oldest (newPos > oldPos) notes none.
        for (LONG i = std::max(newPos + 1, LONG{0}); i <= oldPos && i < size; ++i)
            NoteUnplayed(m_entries[static_cast<size_t>(i)]);
        m_nPlayPos = newPos;
        if (!m_bSyncMode.load()) {
            // Outside sync mode, the playing offset becomes the time of the new position and
            // advancing stops.
            m_rtPlayingOffset = FramesToValue(eTHTF_Time, newPos);
            m_bAdvancing = false;
        }
    }
    if (m_bDynamic.load()) {
        // Frees what was played behind the new position; bounded by what the
        // queue held, since a running stream keeps playing new entries.
        size_t bound;
        {
            CSectionGuard buffer(&m_csBuffer);
            bound = m_entries.size();
        }
        // Each pass releases the buffer lock and sleeps 1 ms before freeing again, and the loop
        // ends when nothing more can be freed.
        while (bound-- > 0 && FreeDynamicSpace())
            Sleep(1);
    }
    // The output thread is woken to act on the new position.
    m_thread.Signal();
    return S_OK;
}

HRESULT CCoHoldtank::SetWhileStopped(std::atomic<bool>& flag, LONG value)
{
    // The stopped check and the change run under the settings lock, like SetBufferSize.
    CSectionGuard settings(&m_csSettings);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    flag = value != 0;
    return S_OK;
}

HRESULT CCoHoldtank::SetSyncMode(LONG bSyncMode)
{
    return SetWhileStopped(m_bSyncMode, bSyncMode);
}

namespace {
// S_OK means on and S_FALSE off; the out pointer is optional.
HRESULT AnswerFlag(bool on, LONG* out)
{
    if (out)
        *out = on ? 1 : 0;
    return on ? S_OK : S_FALSE;
}
}  // namespace

HRESULT CCoHoldtank::IsSyncMode(LONG* pbSyncMode)
{
    return AnswerFlag(m_bSyncMode.load(), pbSyncMode);
}

HRESULT CCoHoldtank::GetStatistics(TSHF_STATISTICS* pStat)
{
    if (!pStat)
        return E_POINTER;
    *pStat = TSHF_STATISTICS{};
    // The stored size, read first: the settings lock comes before the
    // statistics lock.
    LONG storedFrames;
    {
        CSectionGuard settings(&m_csSettings);
        storedFrames = ValueToFrames(m_eBufferUnit, m_llBufferSize);
    }
    CSectionGuard stats(&m_csStats);
    TSHF_STATISTICS& s = *pStat;
    s.rtFirstSample = m_stats.rtFirstSample.load();
    s.rtLastSample = m_stats.rtLastSample.load();
    s.lFramesBuffered = m_stats.lFramesBuffered.load();
    s.lTotalFramesIn = m_stats.lTotalFramesIn.load();
    s.lTotalFramesOut = m_stats.lTotalFramesOut.load();
    s.nSkippedIn = m_stats.nSkippedIn.load();
    s.nSkippedOut = m_stats.nSkippedOut.load();
    s.llTotalBytes = m_stats.llTotalBytes.load();

    const LONG pos = m_nPlayPos.load();
    s.lCurrentPos = pos;
    s.rtCurrentTime = FramesToValue(eTHTF_Time, pos);
    const LONG maxFrames = m_nMaxFrames.load();
    // Before the limits are computed, the maximum falls back to the stored size converted to
    // frames.
    s.lMaxFrames = maxFrames != 0 ? maxFrames : storedFrames;
    const LONGLONG block = m_nBlockSize.load();
    // Bytes are derived from frames times the block size in either storage mode.
    s.llBytesBuffered = static_cast<LONGLONG>(s.lFramesBuffered) * block;
    s.llMaxBytes = static_cast<LONGLONG>(s.lMaxFrames) * block;
    s.llTimeBuffered = FramesToValue(eTHTF_Time, s.lFramesBuffered);
    s.llMaxTime = FramesToValue(eTHTF_Time, s.lMaxFrames);
    // The skipped count is subtracted in unsigned arithmetic, where wrap-around is defined.
    if (m_bDuplicateIfSkipped.load())
        s.lTotalFramesIn =
            static_cast<LONG>(static_cast<uint32_t>(s.lTotalFramesIn) - static_cast<uint32_t>(s.nSkippedIn));
    const DWORD first = m_dwFirstTick.load();
    // Tick differences are in milliseconds and wrap as DWORD; ×10000 turns them into 100 ns units,
    // so 2000 ms gives 20,000,000.
    s.rtTotalTimeIn = static_cast<LONGLONG>(static_cast<DWORD>(m_dwLastInTick.load() - first)) * 10000;
    s.rtTotalTimeOut = static_cast<LONGLONG>(static_cast<DWORD>(m_dwLastOutTick.load() - first)) * 10000;
    if (s.rtTotalTimeIn != 0) {
        // Bits per second: 1,000,000 bytes over 20,000,000 units (2 s) gives 4,000,000.
        s.lDataRate = static_cast<LONG>(s.llTotalBytes * 8 * 10000000 / s.rtTotalTimeIn);
        s.dblFrameRateIn = static_cast<double>(s.lTotalFramesIn) * 10000000.0 / static_cast<double>(s.rtTotalTimeIn);
    }
    if (s.rtTotalTimeOut != 0)
        s.dblFrameRateOut = static_cast<double>(s.lTotalFramesOut) * 10000000.0 / static_cast<double>(s.rtTotalTimeOut);
    return S_OK;
}

HRESULT CCoHoldtank::PausePlaying()
{
    // Only sets the flag; nothing is signalled here.
    m_bPaused = true;
    return S_OK;
}

HRESULT CCoHoldtank::ContinuePlaying()
{
    m_bPaused = false;
    return S_OK;
}

HRESULT CCoHoldtank::IsPaused()
{
    return m_bPaused.load() ? S_OK : S_FALSE;
}

HRESULT CCoHoldtank::Flush()
{
    // Entries 0 through the play position have not been played yet; those past it have.
    CSectionGuard freeBlocks(&m_csFreeBlocks);
    CSectionGuard buffer(&m_csBuffer);
    // Only the stream events of entries not yet played go downstream, by
    // the output thread, in their order.
    const LONG pos = m_nPlayPos.load();
    for (LONG i = 0; i <= pos && i < static_cast<LONG>(m_entries.size()); ++i)
        NoteUnplayed(m_entries[static_cast<size_t>(i)]);
    RemoveAllEntries();
    m_bAdvancing = false;
    m_thread.Signal();
    return S_OK;
}

HRESULT CCoHoldtank::SetOutputThreadPriority(int nPriority, int nSleep)
{
    // The values are stored even when no thread exists; a running thread's priority changes at
    // once.
    m_nPriority = nPriority;
    m_nOutputSleep = nSleep;
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (m_thread.ThreadHandle())
        SetThreadPriority(m_thread.ThreadHandle(), nPriority);
    return S_OK;
}

HRESULT CCoHoldtank::DuplicateIfSkipped(LONG bDuplicate)
{
    m_bDuplicateIfSkipped = bDuplicate != 0;
    return S_OK;
}

HRESULT CCoHoldtank::IsDuplicateIfSkipped(LONG* pbDuplicate)
{
    return AnswerFlag(m_bDuplicateIfSkipped.load(), pbDuplicate);
}

HRESULT CCoHoldtank::SetMinFramesNumber(int nMinCount)
{
    // Any value below 1 is stored as 0.
    m_nMinFrames = nMinCount < 1 ? 0 : nMinCount;
    return S_OK;
}

HRESULT CCoHoldtank::GetMinFramesNumber(int* pnMinCount)
{
    if (pnMinCount)
        *pnMinCount = m_nMinFrames.load();
    return S_OK;
}

HRESULT CCoHoldtank::UseDynamicBuffer(LONG bDynamic)
{
    return SetWhileStopped(m_bDynamic, bDynamic);
}

HRESULT CCoHoldtank::IsDynamicBuffer(LONG* pbDynamic)
{
    return AnswerFlag(m_bDynamic.load(), pbDynamic);
}

// ---------------------------------------------------------------- queue

HRESULT CCoHoldtank::ComputeBufferLimits()
{
    CSectionGuard settings(&m_csSettings);
    // The block size is the larger of the media type's sample size and the allocator's buffer
    // size, rounded up to 512, so 1000 gives 1024.
    ULONG sampleSize = static_cast<ULONG>(InputPin()->MediaType().m_mt.lSampleSize);
    const ULONG notified = static_cast<ULONG>(InputPin()->GetAllocatorProperties().cbBuffer);
    if (notified > sampleSize)
        sampleSize = notified;
    if (sampleSize == 0)
        return E_UNEXPECTED;
    const ULONGLONG block = (ULONGLONG{sampleSize} + 511) & ~ULONGLONG{511};
    // The block size must fit in a LONG.
    if (block > INT32_MAX)
        return E_OUTOFMEMORY;
    m_nBlockSize = static_cast<LONG>(block);
    const LONG maxFrames = ValueToFrames(m_eBufferUnit, m_llBufferSize);
    m_nMaxFrames = maxFrames;
    // A start position at or past the capacity plays from the oldest entry
    // the buffer can hold, as SetBufferPos places it.
    LONG pos = ValueToFrames(m_eStartUnit, m_llStartPos);
    if (maxFrames > 0)
        pos = std::min(pos, maxFrames - 1);
    {
        CSectionGuard buffer(&m_csBuffer);
        m_nPlayPos = pos;
        m_rtPlayingOffset = FramesToValue(eTHTF_Time, pos);
        m_bAdvancing = false;
    }
    // Dynamic mode allocates per sample and needs no region.
    if (m_bDynamic.load())
        return S_OK;
    // With no capacity, no block is free, so ObtainStorage evicts until the queue is empty and
    // then returns S_FALSE.
    if (maxFrames <= 0) {
        CSectionGuard freeBlocks(&m_csFreeBlocks);
        m_freeBlocks.Clear();
        return S_OK;
    }
    // The product is formed in 64 bits before the region is requested.
    HRESULT hr = m_blocks.Request(static_cast<ULONGLONG>(maxFrames) * block);
    if (FAILED(hr))
        return hr;
    CSectionGuard freeBlocks(&m_csFreeBlocks);
    {
        CSectionGuard buffer(&m_csBuffer);
        // The old entries are removed first; the blocks they give back are then discarded by
        // Reset.
        RemoveAllEntries();
    }
    m_freeBlocks.Reset(m_blocks.Base(), static_cast<SIZE_T>(block), maxFrames);
    return S_OK;
}

void CCoHoldtank::ReleaseBuffers()
{
    // All three locks are taken in the usual order: settings, free blocks, buffer.
    CSectionGuard settings(&m_csSettings);
    CSectionGuard freeBlocks(&m_csFreeBlocks);
    CSectionGuard buffer(&m_csBuffer);
    RemoveAllEntries();
    m_freeBlocks.Clear();
    m_nMaxFrames = 0;
    m_nPlayPos = 0;
    m_rtPlayingOffset = 0;
    // The region is released last, once no entry or free block refers to it.
    m_blocks.Release();
}

// Storage goes back: a dynamic copy is released, a block returns to the
// free-block list.
void CCoHoldtank::ReturnStorage(BYTE* storage, LONG size)
{
    if (!storage)
        return;
    // In dynamic mode each entry has its own allocation, and the byte count drops by its size.
    if (m_bDynamic.load()) {
        VirtualFree(storage, 0, MEM_RELEASE);
        m_dynamicBytes -= static_cast<ULONGLONG>(size);
        return;
    }
    CSectionGuard freeBlocks(&m_csFreeBlocks);
    m_freeBlocks.Give(storage);
}

// Removes the oldest entry (or every entry) and returns the storage; the
// buffer lock is held.
void CCoHoldtank::RemoveOldestEntry()
{
    // Entries are pushed at the front, so the back is the oldest.
    CBufferEntry& e = m_entries.back();
    // An index at or below the play position has not been played, so its stream event is noted.
    if (static_cast<LONG>(m_entries.size()) - 1 <= m_nPlayPos.load())
        NoteUnplayed(e);
    ReturnStorage(e.data, e.size);
    m_entries.pop_back();
}

void CCoHoldtank::RemoveAllEntries()
{
    // No events are noted here; callers that need them, such as Flush, note them first.
    for (; !m_entries.empty(); m_entries.pop_back())
        ReturnStorage(m_entries.back().data, m_entries.back().size);
}

void CCoHoldtank::NoteUnplayed(CBufferEntry& e)
{
    // Only markers count, each once: an end of stream adds to the pending count, an end of flush
    // sets a flag, and a begin flush records nothing.
    if (!e.IsMarker() || e.handled)
        return;
    e.handled = true;
    if (e.size == kMarkerEndOfStream)
        ++m_nPendingEos;
    else if (e.size == kMarkerEndFlush)
        m_bPendingEndFlush = true;
}

void CCoHoldtank::AddEntry(CBufferEntry&& entry)
{
    CSectionGuard buffer(&m_csBuffer);
    m_entries.push_front(std::move(entry));
    if (m_bSyncMode.load())
        return;
    // While advancing, a new entry moves the position one further from the
    // newest, so the entry due stays the same. The output plays due entries
    // back to back (PlayNext): a drained queue has the position at -1 and a
    // new entry is due at once, so entries stay queued ahead of the output
    // only while it falls behind.
    LONG pos = m_nPlayPos.load();
    // The ULONG cast makes position -1 compare as 0: with -1 and one entry, 0 < 1 starts
    // advancing, the position becomes 0 and the new entry is due.
    if (static_cast<ULONG>(pos) + 1 < m_entries.size())
        m_bAdvancing = true;
    if (m_bAdvancing) {
        ++pos;
        const LONG maxFrames = m_nMaxFrames.load();
        // Past the capacity the position is clamped: with maxFrames 10, 9 becomes 10 and goes back
        // to 9, skipping the entry that was due.
        if (pos > maxFrames - 1) {
            // The entry that was due falls out of the playable range.
            if (pos >= 0 && static_cast<size_t>(pos) < m_entries.size())
                NoteUnplayed(m_entries[static_cast<size_t>(pos)]);
            ++m_stats.nSkippedOut;
            pos = maxFrames - 1;
            m_nPlayPos = pos;
            if (m_bDynamic.load())
                FreeDynamicSpace();
        } else {
            m_nPlayPos = pos;
        }
    }
    // The output thread is woken only when some entry is due.
    if (m_nPlayPos.load() >= 0)
        m_thread.Signal();
}

bool CCoHoldtank::FreeDynamicSpace()
{
    CSectionGuard buffer(&m_csBuffer);
    if (m_entries.empty())
        return false;
    const LONG pos = m_nPlayPos.load();
    int found = 0;
    // Scans from the oldest toward the play position, counting already played entries that hold
    // data, and stops at three.
    for (LONG i = static_cast<LONG>(m_entries.size()) - 1; i > pos && i >= 0 && found < 3; --i)
        if (m_entries[static_cast<size_t>(i)].data)
            ++found;
    // The oldest entry is removed only once three played entries with data are found.
    if (found < 3)
        return false;
    RemoveOldestEntry();
    return true;
}

HRESULT CCoHoldtank::ObtainStorage(IMediaSample* sample, BYTE** storage, LONG* size)
{
    *storage = nullptr;
    *size = 0;
    if (!m_bDynamic.load()) {
        CSectionGuard freeBlocks(&m_csFreeBlocks);
        // Preallocated mode evicts the oldest entries, played or not, until a block is free;
        // markers hold no block, so several may go.
        while (m_freeBlocks.Empty()) {
            CSectionGuard buffer(&m_csBuffer);
            if (m_entries.empty())
                break;
            RemoveOldestEntry();
        }
        // S_FALSE: there is no block even with the queue empty, as when the capacity is 0.
        if (m_freeBlocks.Empty())
            return S_FALSE;
        *storage = m_freeBlocks.Take();
        *size = m_nBlockSize.load();
        return S_OK;
    }
    CSectionGuard buffer(&m_csBuffer);
    // Dynamic copies take the actual length, or the buffer size when the actual length is not
    // positive.
    LONG bytes = sample->GetActualDataLength();
    if (bytes <= 0)
        bytes = sample->GetSize();
    if (bytes <= 0)
        return VFW_E_BUFFER_OVERFLOW;
    for (;;) {
        void* p = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT, PAGE_READWRITE);
        if (p) {
            *storage = static_cast<BYTE*>(p);
            *size = bytes;
            m_dynamicBytes += static_cast<ULONGLONG>(bytes);
            return S_OK;
        }
        // Older played entries make room; once nothing can go, the sample
        // is refused instead of trying for ever.
        if (!FreeDynamicSpace())
            return E_OUTOFMEMORY;
        ++m_stats.nSkippedOut;
        // Each entry freed counts a skip and lowers the position by one, never below -1.
        if (m_nPlayPos.load() > -1)
            --m_nPlayPos;
    }
}

void CCoHoldtank::RefreshQueueStatistics()
{
    CSectionGuard buffer(&m_csBuffer);
    if (m_entries.empty()) {
        m_stats.lFramesBuffered = 0;
        return;
    }
    // The oldest entry gives the first time and the newest the last; tStart is read whether or not
    // a time is present.
    m_stats.rtFirstSample = m_entries.back().props.tStart;
    m_stats.rtLastSample = m_entries.front().props.tStart;
    m_stats.lFramesBuffered = static_cast<LONG>(m_entries.size());
}

}  // namespace timeshelf2
