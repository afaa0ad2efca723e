// The grabber in a graph (libSnapcatch.so registered by regsvr into a
// temporary registry, created by class id, between the scripted source and
// the recording sink) and the test callbacks and event sink.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include "filter_under_test.h"
#include "framework/raw_format.h"
#include "imaging/frame_format.h"
#include "platform/com.h"
#include "platform/connpt.h"
#include "snapcatch_iface.h"

// A new reference-counted test object held by the returned pointer alone,
// so that the filter may keep it past the test body.
template <class T, class... A>
ComPtr<T> New(A&&... args)
{
    ComPtr<T> p;
    p.Attach(new T(std::forward<A>(args)...));
    return p;
}

// One overlay answer of the test callback.
struct OverlayAnswer {
    HRESULT result = S_OK;
    POINT pos{0, 0};
    SIZE size{0, 0};
    int stride = 0;
    BYTE* bits = nullptr;
    int index = 0;  // returned index (negative: another follows)
};

struct OverlayCall {
    REFERENCE_TIME time;
    LONGLONG mediaTime;
    int index;
};

struct SampleCall {
    REFERENCE_TIME start, stop;
    LONGLONG mediaStart, mediaStop;
    DWORD flags;
};

// The sample and overlay callbacks; answers come from `answer` (by call
// number), the calls are recorded.
class TestCallback final : public VgRefCounted<IGrabberSampleCallback, IGrabberOverlayCallback> {
public:
    TestCallback(bool sample = true, bool overlay = true) : VgRefCounted(1), m_sample(sample), m_overlay(overlay) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT OnSample(REFERENCE_TIME start, REFERENCE_TIME stop, LONGLONG mediaStart, LONGLONG mediaStop, DWORD flags,
                     IMediaSample* sample) override;
    HRESULT GetOverlay(REFERENCE_TIME time, LONGLONG mediaTime, POINT* pos, SIZE* size, int* stride, BYTE** bits,
                       int* index) override;
    HRESULT ReleaseOverlay(BYTE* bits, HRESULT outcome) override;

    std::function<OverlayAnswer(int call)> answer;
    std::mutex lock;
    std::vector<SampleCall> samples;
    std::vector<OverlayCall> overlays;
    std::vector<HRESULT> outcomes;
    std::vector<BYTE*> released;

private:
    bool m_sample, m_overlay;
    int m_calls = 0;
};

// One OnSampleData as it arrived.
struct EventCall {
    DWORD thread;
    VARTYPE types[5];
    double dblTime;
    LONG lMediaTime, nFlags, cbSampleData, pbSampleData;
};

// An ISnapcatchEvents sink that records every Invoke.
class RecordingSink final : public VgRefCounted<ISnapcatchEvents> {
public:
    explicit RecordingSink(bool answersEvents = true) : VgRefCounted(1), m_answers(answersEvents) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    std::vector<EventCall> Calls();
    size_t Count();
    std::function<void()> onEvent;  // runs inside Invoke

private:
    bool m_answers;
    std::mutex m_lock;
    std::vector<EventCall> m_calls;
};

class SnapcatchGraph : public ::testing::Test, public FilterGraphRig {
protected:
    void SetUp() override;
    void TearDown() override;
    void Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers = 4)
    {
        FilterGraphRig::Connect(type, cbBuffer, cBuffers);
    }
    ComPtr<IConnectionPoint> EventPoint();

    ComPtr<ISnapcatch> grabber;
};

// Pumps the calling thread's messages until `done` is true.
void PumpUntil(const std::function<bool()>& done);
