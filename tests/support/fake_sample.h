// A plain IMediaSample for the snapshot and packet tests: no IMediaSample2,
// optionally ILinkedSample, and answers that can be set to anything (a
// sample of some other allocator).
#pragma once

#include <atomic>
#include <cstring>
#include <vector>
#include "framework/media_type.h"
#include "framework/packet_sample.h"

// A test double whose answers come from the public fields below, which a test sets before a call
// and reads after it; ILinkedSample is offered only when constructed as linkable.
class CFakeSample : public IMediaSample, public ILinkedSample {
public:
    explicit CFakeSample(LONG size, bool linkable = false) : buffer(static_cast<size_t>(size)), linkable(linkable) {}
    // Frees the stored media type clone and drops the reference held on a linked sample.
    virtual ~CFakeSample()
    {
        DestroyMediaType(type);
        if (linked)
            linked->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // IUnknown and IMediaSample always resolve to this object, ILinkedSample only when
        // linkable; any other interface gets E_NOINTERFACE with the out pointer cleared.
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
        } else if (linkable && riid == IID_ILinkedSample) {
            *ppv = static_cast<ILinkedSample*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // The count only goes up and down and never deletes the object, so a test can compare refs
    // against 1 to check that calls kept references balanced.
    ULONG Release() override { return --refs; }  // owned by the test

    // A zero-size buffer yields a null pointer, yet the returned HRESULT is still pointerResult,
    // so a failure code can come with a valid pointer and success with null.
    HRESULT GetPointer(BYTE** pp) override
    {
        *pp = buffer.empty() ? nullptr : buffer.data();
        return pointerResult;
    }
    // A zero sizeOverride reports the real buffer size; any other value, say 4096 over a 16-byte
    // buffer, is reported instead.
    LONG GetSize() override { return sizeOverride ? sizeOverride : static_cast<LONG>(buffer.size()); }
    HRESULT GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override
    {
        *s = start;
        *e = stop;
        return timeResult;
    }
    // A null start or stop is stored as 0, and stopGiven records whether a stop came. GetTime
    // keeps returning timeResult, so a set time reads back as not set unless the test also changes
    // timeResult.
    HRESULT SetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override
    {
        setTimeCalls++;
        start = s ? *s : 0;
        stop = e ? *e : 0;
        stopGiven = e != nullptr;
        return S_OK;
    }
    HRESULT IsSyncPoint() override { return syncResult; }
    HRESULT SetSyncPoint(BOOL b) override
    {
        syncResult = b ? S_OK : S_FALSE;
        return S_OK;
    }
    HRESULT IsPreroll() override { return S_FALSE; }
    HRESULT SetPreroll(BOOL) override { return S_OK; }
    LONG GetActualDataLength() override { return actual; }
    HRESULT SetActualDataLength(LONG n) override
    {
        actual = n;  // accepts anything, like a careless allocator
        return S_OK;
    }
    // The caller gets its own clone, or null with S_FALSE when no type was set.
    HRESULT GetMediaType(AM_MEDIA_TYPE** pp) override
    {
        *pp = type ? CloneMediaType(type) : nullptr;
        return type ? S_OK : S_FALSE;
    }
    // The previous clone is freed first, and a copy is kept so the caller keeps ownership of pmt.
    HRESULT SetMediaType(AM_MEDIA_TYPE* pmt) override
    {
        DestroyMediaType(type);
        type = pmt ? CloneMediaType(pmt) : nullptr;
        return S_OK;
    }
    HRESULT IsDiscontinuity() override { return S_FALSE; }
    HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
    HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

    // The new sample gets its reference before the old one is released, so setting the same sample
    // again cannot drop its last reference in between.
    HRESULT SetLinkedSample(IMediaSample* s) override
    {
        if (s)
            s->AddRef();
        if (linked)
            linked->Release();
        linked = s;
        return S_OK;
    }
    // A non-null result carries a reference the caller must release; with no linked sample the
    // result is null and still S_OK.
    HRESULT GetLinkedSample(IMediaSample** pp) override
    {
        *pp = linked;
        if (linked)
            linked->AddRef();
        return S_OK;
    }

    std::vector<BYTE> buffer;
    bool linkable;
    std::atomic<ULONG> refs{1};
    HRESULT pointerResult = S_OK;
    LONG sizeOverride = 0;
    LONG actual = 0;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
    HRESULT syncResult = S_FALSE;
    int setTimeCalls = 0;
    bool stopGiven = false;
    AM_MEDIA_TYPE* type = nullptr;
    IMediaSample* linked = nullptr;
};
