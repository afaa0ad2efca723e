// A memory allocator standing in for a downstream one with limits: it
// grants at most `grant` buffers of at most `cap` bytes (and says S_OK), or
// its SetProperties fails with `refusal`; it counts its commits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include "framework/allocator_memory.h"
#include "platform/com.h"

class LimitedAllocator final : public VgRefCounted<IMemAllocator> {
public:
    explicit LimitedAllocator(LONG grant = INT32_MAX, HRESULT refusal = S_OK)
        : VgRefCounted(1), m_grant(grant), m_refusal(refusal)
    {
        CreateMemoryAllocatorT(&m_inner);
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown || riid == IID_IMemAllocator ? static_cast<IMemAllocator*>(this) : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        if (FAILED(m_refusal))
            return m_refusal;
        ALLOCATOR_PROPERTIES granted = *request;
        granted.cBuffers = std::min(granted.cBuffers, m_grant);
        granted.cbBuffer = std::min(granted.cbBuffer, cap.load());
        return m_inner->SetProperties(&granted, actual);
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override { return m_inner->GetProperties(props); }
    HRESULT Commit() override
    {
        ++commits;
        return m_inner->Commit();
    }
    HRESULT Decommit() override { return m_inner->Decommit(); }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override
    {
        return m_inner->GetBuffer(sample, start, stop, flags);
    }
    HRESULT ReleaseBuffer(IMediaSample* sample) override { return m_inner->ReleaseBuffer(sample); }

    std::atomic<int> commits{0};
    std::atomic<LONG> cap{INT32_MAX};  // the largest buffer it grants

private:
    ComPtr<IMemAllocator> m_inner;
    LONG m_grant;
    HRESULT m_refusal;
};
