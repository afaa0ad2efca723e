// The held frame's own sample and its copy from an input sample.
#include "held_frame.h"

#include <new>
#include "framework/packet_sample.h"
#include "framework/sample_props.h"

namespace haltgate {

// Create validates its arguments before allocating. It sizes the object's own m_memory and points
// the sample's buffer at that memory, so the data lives and dies with the object. The caller's
// reference comes from QuerySampleInterface. If sizing fails, the object is deleted and nothing is
// handed out.
HRESULT CHeldFrame::Create(LONG size, IMediaSample** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (size <= 0)
        return E_INVALIDARG;
    auto* p = new (std::nothrow) CHeldFrame();
    if (!p)
        return E_OUTOFMEMORY;
    // size was checked to be positive above, so the cast to DWORD keeps its value.
    HRESULT hr = p->m_memory.SetSize(static_cast<DWORD>(size));
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    p->SetBuffer(p->m_memory.Data(), size);
    return p->QuerySampleInterface(IID_IMediaSample, reinterpret_cast<void**>(out));
}

HRESULT CopyHeldFrame(IMediaSample* source, const HeldTimes& times, IMediaSample** out)
{
    if (!source || !out)
        return E_POINTER;
    *out = nullptr;
    // A packet that links its frame gets it inline in the copy: room for it.
    IMediaSample* linked = nullptr;
    ILinkedSample* link = nullptr;
    if (SUCCEEDED(source->QueryInterface(IID_ILinkedSample, reinterpret_cast<void**>(&link))) && link) {
        if (FAILED(link->GetLinkedSample(&linked)))
            linked = nullptr;
        link->Release();
    }
    LONG size = source->GetSize();
    const LONG extra = linked ? linked->GetActualDataLength() : 0;
    // This keeps size + extra + 8 within LONG. For example, with size 1000, extra may be at most
    // 2147482639.
    if (size <= 0 || extra < 0 || extra > 0x7FFFFFFF - size - 8) {
        if (linked)
            linked->Release();
        return E_INVALIDARG;
    }
    // The 8 extra bytes are added only when a linked frame exists. For example, size 4096 with
    // extra 1000 gives 5104, while extra 0 leaves 4096.
    size += extra + (extra ? 8 : 0);
    IMediaSample* copy = nullptr;
    HRESULT hr = CHeldFrame::Create(size, &copy);
    if (SUCCEEDED(hr)) {
        CSampleProps props;
        hr = props.CopySample(copy, source, SPF_ALL);
        if (SUCCEEDED(hr) && linked) {
            CPacketSample packet(-1, copy);
            // A failed or non-packet rebuild does not fail the copy. The data length then stays as
            // CopySample set it.
            if (packet.IsPacketForm() && SUCCEEDED(packet.Rebuild(linked, false)))
                copy->SetActualDataLength(static_cast<LONG>(packet.GetPacketSize()));
        }
    }
    if (linked)
        linked->Release();
    if (FAILED(hr)) {
        if (copy)
            copy->Release();
        return hr;
    }
    // Times are applied only when known. time S_OK sets start and stop, and VFW_S_NO_STOP_TIME
    // sets only start. Any other result leaves whatever CopySample put there. Media times are set
    // only on S_OK.
    if (times.known) {
        REFERENCE_TIME start = times.start, stop = times.stop;
        if (times.time == S_OK)
            copy->SetTime(&start, &stop);
        else if (times.time == VFW_S_NO_STOP_TIME)
            copy->SetTime(&start, nullptr);
        LONGLONG ms = times.mediaStart, me = times.mediaStop;
        if (times.media == S_OK)
            copy->SetMediaTime(&ms, &me);
    }
    *out = copy;
    return S_OK;
}

}  // namespace haltgate
