// The stream buffer's output thread: plays the entry at the play position,
// stamped with the playing offset, carries the queued stream events
// downstream, pads an early end of stream and idles while paused.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "framework/guards.h"
#include "framework/media_type.h"
#include "timeshelf2.h"
#include "imaging/frame_convert.h"
#include "platform/com.h"
#include "platform/time.h"

namespace timeshelf2 {

void CCoHoldtank::StartOutputThread()
{
    {
        std::lock_guard<std::mutex> idle(m_idleLock);
        m_bStopping = false;
    }
    std::lock_guard<std::mutex> lock(m_threadLock);
    // A thread that cannot be had leaves the start going on without it.
    if (SUCCEEDED(m_thread.Start(this, &OutputThreadEntry)))
        SetThreadPriority(m_thread.ThreadHandle(), m_nPriority.load());
}

void CCoHoldtank::StopOutputThread()
{
    {
        std::lock_guard<std::mutex> idle(m_idleLock);
        m_bStopping = true;
    }
    m_idleWake.notify_all();
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_thread.Stop(INFINITE, FALSE);
}

bool CCoHoldtank::IdleUnlessStopping(DWORD milliseconds)
{
    std::unique_lock<std::mutex> lock(m_idleLock);
    return !m_idleWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_bStopping; });
}

unsigned CCoHoldtank::OutputThreadEntry(void* owner)
{
    return static_cast<CCoHoldtank*>(owner)->OutputThreadProc();
}

unsigned CCoHoldtank::OutputThreadProc()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HANDLE wake = m_thread.WakeEvent();
    while (m_thread.IsRunning()) {
        WaitForSingleObject(wake, INFINITE);
        if (!m_thread.IsRunning())
            break;
        DeliverPendingEvents();
        PlayNext();
    }
    CoUninitialize();
    return 0;
}

HRESULT CCoHoldtank::GetDeliveryBuffer(IMediaSample** out)
{
    *out = nullptr;
    IMemAllocator* allocator = OutputPin() ? OutputPin()->GetAllocator() : nullptr;
    if (!allocator)
        return E_INVALIDARG;
    try {
        return allocator->GetBuffer(out, nullptr, nullptr, 0);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CCoHoldtank::SetOutputMediaType(const AM_MEDIA_TYPE* pmt)
{
    CAutoLock lock(OutputPin()->ObjectLock());
    return OutputPin()->MediaType().SetMediaType(pmt);
}

HRESULT CCoHoldtank::PrepareOutputSample(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    AM_MEDIA_TYPE* pmt = nullptr;
    HRESULT hr = sample->GetMediaType(&pmt);
    if (hr != S_OK) {
        DestroyMediaType(pmt);
        return hr;
    }
    if (CheckMediaType(1, pmt)) {
        hr = SetOutputMediaType(pmt);
        if (SUCCEEDED(hr))
            sample->SetMediaType(nullptr);
    } else {
        hr = VFW_E_INVALIDMEDIATYPE;
    }
    DestroyMediaType(pmt);
    return hr;
}

HRESULT CCoHoldtank::FillOutputSample(const CBufferEntry& source, IMediaSample* sample)
{
    if (!source.data)
        return E_UNEXPECTED;
    CBufferEntry& s = const_cast<CBufferEntry&>(source);
    // An in-band type change travels with the entry that brought it.
    if (s.HasMediaType()) {
        HRESULT hr = SetOutputMediaType(&s.mt);
        if (FAILED(hr))
            return hr;
        sample->SetMediaType(&s.mt);
    }
    tagPicProps out;
    {
        CAutoLock lock(OutputPin()->ObjectLock());
        out = OutputPin()->MediaType().m_props;
    }
    if (out.fccType == 0)
        return s.props.Write(sample, 0xFFF8);
    HRESULT hr = s.props.Write(sample, 0xCFF8);
    if (FAILED(hr))
        return hr;
    BYTE* dst = nullptr;
    if (sample->GetPointer(&dst) != S_OK || !dst)
        return E_POINTER;
    // The frame copy trusts its geometries: both buffers are checked first.
    if (GetPicImageSize(&s.geometry) > static_cast<DWORD>(s.props.lActual) ||
        GetPicImageSize(&out) > static_cast<DWORD>(std::max(sample->GetSize(), LONG{0})))
        return VFW_E_BUFFER_OVERFLOW;
    if (std::memcmp(&s.geometry, &out, sizeof(out)) == 0) {
        // The same geometry on both sides: the frame copy is a straight copy.
        if (!GuardedCopy(dst, s.data, GetPicImageSize(&out)))
            return E_UNEXPECTED;
    } else {
        hr = CopyFrame(s.data, dst, &s.geometry, &out, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
    }
    const DWORD height = static_cast<DWORD>(std::labs(out.nHeight));
    const DWORD length = (height * out.nRowWidth * GetFourccBitCount(out.fccType)) >> 3;
    return sample->SetActualDataLength(static_cast<LONG>(length));
}

void CCoHoldtank::DeliverPendingEvents()
{
    LONG eos;
    bool endFlush;
    {
        CSectionGuard buffer(&m_csBuffer);
        eos = m_nPendingEos;
        endFlush = m_bPendingEndFlush;
        m_nPendingEos = 0;
        m_bPendingEndFlush = false;
    }
    if (endFlush)
        CallPeer(kMarkerEndFlush);
    if (eos > 0)
        CallPeer(kMarkerEndOfStream);
}

void CCoHoldtank::CallPeer(LONG marker)
{
    IPin* peer = OutputPeer();
    if (!peer)
        return;
    switch (marker) {
    case kMarkerEndOfStream: peer->EndOfStream(); break;
    case kMarkerBeginFlush:
        // The flush reaches downstream a second after its marker, without
        // holding up the input.
        if (IdleUnlessStopping(1000) && !m_bDownstreamFlushing.exchange(true))
            peer->BeginFlush();
        break;
    case kMarkerEndFlush:
        if (m_bDownstreamFlushing.exchange(false))
            peer->EndFlush();
        break;
    default: break;
    }
}

void CCoHoldtank::PlayNext()
{
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample)) || !sample) {
        IdleUnlessStopping(10);
        return;
    }
    PrepareOutputSample(sample);
    LONG marker = 0;
    bool idle = false;
    bool deliver = false;
    {
        CSectionGuard buffer(&m_csBuffer);
        const LONG size = static_cast<LONG>(m_entries.size());
        LONG pos = m_nPlayPos.load();
        if (pos >= 0 && pos < size) {
            CBufferEntry& e = m_entries[static_cast<size_t>(pos)];
            if (e.IsMarker()) {
                const int minFrames = m_nMinFrames.load();
                const LONG framesOut = m_stats.lTotalFramesOut.load();
                bool padded = false;
                if (minFrames > 0 && framesOut < minFrames && pos + 1 < size) {
                    if (e.size == kMarkerEndOfStream) {
                        LONG i = 1;
                        while (pos + i < size && !m_entries[static_cast<size_t>(pos + i)].HoldsData())
                            ++i;
                        // Without a frame to repeat the end of stream plays.
                        if (pos + i < size) {
                            const CBufferEntry last = m_entries[static_cast<size_t>(pos + i)];
                            const LONG missing =
                                std::min<LONG>(minFrames - framesOut, std::max(m_nMaxFrames.load(), LONG{1}));
                            const REFERENCE_TIME d = m_rtFrameDuration.load();
                            e.handled = true;
                            for (LONG j = 0; j < missing; ++j) {
                                // The distance from the new front entry to the frame it repeats.
                                CBufferEntry dup = CBufferEntry::Duplicate(pos + i + j + 1);
                                dup.props.present = last.props.present & 7;
                                dup.props.tStart = last.props.tStop + j * d;
                                dup.props.tStop = dup.props.tStart + d;
                                dup.props.tMediaStart = last.props.tMediaStop + j;
                                dup.props.tMediaStop = dup.props.tMediaStart + 1;
                                dup.ordinal = last.ordinal + j + 1;
                                AddEntry(std::move(dup));
                            }
                            AddEntry(CBufferEntry(nullptr, kMarkerBeginFlush));
                            AddEntry(CBufferEntry(nullptr, kMarkerEndFlush));
                            AddEntry(CBufferEntry(nullptr, kMarkerEndOfStream));
                            padded = true;
                        }
                    } else {
                        e.handled = true;
                        padded = true;
                    }
                }
                if (!padded && !e.handled) {
                    e.handled = true;
                    marker = e.size;
                }
                pos = m_nPlayPos.load() - 1;
                m_nPlayPos = pos;
                if (pos >= 0)
                    m_thread.Signal();
            } else if (m_bPaused.load()) {
                m_rtPlayingOffset = FramesToValue(eTHTF_Time, pos);
                idle = true;
                if (pos >= 0)
                    m_thread.Signal();
                m_bAdvancing = true;
            } else {
                if (e.HasTime()) {
                    REFERENCE_TIME start = e.props.tStart + m_rtPlayingOffset;
                    REFERENCE_TIME stop = e.props.tStop + m_rtPlayingOffset;
                    sample->SetTime(&start, (e.props.present & SPF_TIME_STOP) ? &stop : nullptr);
                }
                if (e.HasMediaTime()) {
                    const LONGLONG k = ValueToFrames(eTHTF_Time, m_rtPlayingOffset);
                    LONGLONG mstart = e.props.tMediaStart + k;
                    LONGLONG mstop = e.props.tMediaStop + k;
                    sample->SetMediaTime(&mstart, &mstop);
                }
                const LONG src = e.duplicate ? pos + e.sourceOffset : pos;
                bool played = static_cast<ULONG>(src) < static_cast<ULONG>(size) &&
                              m_entries[static_cast<size_t>(src)].HoldsData() &&
                              SUCCEEDED(FillOutputSample(m_entries[static_cast<size_t>(src)], sample));
                if (played) {
                    deliver = true;
                    if (m_bDynamic.load() && pos + 1 < size)
                        FreeDynamicSpace();
                    m_bAdvancing = true;
                } else {
                    // A duplicate whose frame has gone, or a frame that cannot
                    // be copied to the output, is passed over and counted.
                    ++m_stats.nSkippedOut;
                }
                // The thread goes on while an entry is due. So once the first
                // entry is due, the entries between it and the newest play
                // back to back: with a sink that never blocks the queue
                // drains and every later entry plays as it arrives. The
                // position then holds back no entries; what remains of it is
                // the playing offset in the times.
                pos = m_nPlayPos.load() - 1;
                m_nPlayPos = pos;
                if (pos >= 0)
                    m_thread.Signal();
            }
        }
    }
    if (deliver) {
        {
            CSectionGuard stats(&m_csStats);
            m_dwLastOutTick = GetTickCount();
            ++m_stats.lTotalFramesOut;
        }
        const int pause = m_nOutputSleep.load();
        if (pause > 0)
            Sleep(static_cast<DWORD>(std::min(pause, 1000)));
        if (IMemInputPin* peer = OutputPin()->GetPeerMemInput())
            peer->Receive(sample);
    }
    sample->Release();
    if (marker)
        CallPeer(marker);
    if (idle)
        IdleUnlessStopping(10);
}

}  // namespace timeshelf2
