// The grabber's test graph, callbacks and event sink.
#include "snapcatch_fixture.h"

#include <thread>
#include "framework/media_type.h"
#include "platform/window.h"

// IUnknown is always answered, each callback interface only when enabled at construction, so a
// test can offer the grabber just one of them.
HRESULT TestCallback::QueryInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (riid == IID_IUnknown || (riid == IID_IGrabberSampleCallback && m_sample))
        *ppv = static_cast<IGrabberSampleCallback*>(this);
    else if (riid == IID_IGrabberOverlayCallback && m_overlay)
        *ppv = static_cast<IGrabberOverlayCallback*>(this);
    if (!*ppv)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// Records each sample under `lock`, which tests take too when reading the records.
HRESULT TestCallback::OnSample(REFERENCE_TIME start, REFERENCE_TIME stop, LONGLONG mediaStart, LONGLONG mediaStop,
                               DWORD flags, IMediaSample*)
{
    std::lock_guard<std::mutex> g(lock);
    samples.push_back({start, stop, mediaStart, mediaStop, flags});
    return S_OK;
}

// Every call is recorded with the index it came in with. With no `answer` set it returns S_FALSE
// and leaves the outputs untouched; otherwise the answer for the next call number fills them after
// the lock is released.
HRESULT TestCallback::GetOverlay(REFERENCE_TIME time, LONGLONG mediaTime, POINT* pos, SIZE* size, int* stride,
                                 BYTE** bits, int* index)
{
    OverlayAnswer a;
    {
        std::lock_guard<std::mutex> g(lock);
        overlays.push_back({time, mediaTime, *index});
        if (!answer)
            return S_FALSE;
        // m_calls counts only answered calls, so the first answered call is number 0.
        a = answer(m_calls++);
    }
    *pos = a.pos;
    *size = a.size;
    *stride = a.stride;
    *bits = a.bits;
    *index = a.index;
    return a.result;
}

// Outcome and pointer are stored at the same position, pairing each release.
HRESULT TestCallback::ReleaseOverlay(BYTE* bits, HRESULT outcome)
{
    std::lock_guard<std::mutex> g(lock);
    outcomes.push_back(outcome);
    released.push_back(bits);
    return S_OK;
}

// ISnapcatchEvents is given only when the sink answers events; IUnknown and IDispatch always.
HRESULT RecordingSink::QueryInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || (riid == IID_ISnapcatchEvents && m_answers)) {
        *ppv = static_cast<ISnapcatchEvents*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT RecordingSink::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                              UINT*)
{
    EXPECT_EQ(id, DISPID_OnSampleData);
    EXPECT_EQ(riid, IID_NULL);
    EXPECT_EQ(lcid, LCID(LOCALE_USER_DEFAULT));
    EXPECT_EQ(flags, WORD(DISPATCH_METHOD));
    // The event must carry exactly five positional arguments.
    if (!params || params->cArgs != 5 || params->cNamedArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    const VARIANTARG* v = params->rgvarg;  // last argument first
    // v[4] is the first argument, the time; the thread id shows which thread delivered the event.
    EventCall c{GetCurrentThreadId(),
                {v[4].vt, v[3].vt, v[2].vt, v[1].vt, v[0].vt},
                v[4].dblVal,
                v[3].lVal,
                v[2].lVal,
                v[1].lVal,
                v[0].lVal};
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.push_back(c);
    }
    // onEvent runs after m_lock is released, so it may call Calls or Count without deadlocking on
    // the non-recursive mutex.
    if (onEvent)
        onEvent();
    return S_OK;
}

// Returns a copy, so the caller reads it without holding the lock.
std::vector<EventCall> RecordingSink::Calls()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
}

size_t RecordingSink::Count()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls.size();
}

void SnapcatchGraph::SetUp()
{
    // A fatal failure in Open stops SetUp before the grabber interface is queried.
    ASSERT_NO_FATAL_FAILURE(Open(VG_REGSVR_TOOL, VG_SNAPCATCH_SO, CLSID_CoSnapcatch, u"Snapcatch"));
    ASSERT_EQ(S_OK, filter.As(&grabber));
}

void SnapcatchGraph::TearDown()
{
    // The grabber reference is dropped before the rig closes the graph.
    grabber = nullptr;
    Close();
}

ComPtr<IConnectionPoint> SnapcatchGraph::EventPoint()
{
    ComPtr<IConnectionPointContainer> container;
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value; on failure
    // the returned point may be null.
    EXPECT_EQ(S_OK, filter.As(&container));
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID_ISnapcatchEvents, &point));
    return point;
}

void PumpUntil(const std::function<bool()>& done)
{
    while (!done()) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // The wait lasts at most 5 ms, so `done` is polled again even when no message arrives.
        if (!done())
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}
