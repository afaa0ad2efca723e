// The sample object of an allocator class: CMediaSample plus the reference
// count and the owning allocator. Its storage comes from the allocator's
// sample pool; its last Release gives the buffer and the storage back.
#pragma once

#include <new>
#include "framework/media_sample.h"

template <class Allocator, class Sample = CMediaSample>
class CComSampleObject final : public Sample {
public:
    // Constructs a sample in `storage` over `buffer` and hands it out with one
    // reference.
    static HRESULT Attach(void* storage, Allocator* allocator, BYTE* buffer, LONG size, IMediaSample** out)
    {
        if (!storage || !out)
            return E_POINTER;
        if (!allocator || !buffer || size == 0)
            return E_INVALIDARG;
        auto* s = new (storage) CComSampleObject();
        s->SetBuffer(buffer, size);
        s->m_pAllocator = allocator;
        return s->QuerySampleInterface(IID_IMediaSample, reinterpret_cast<void**>(out));
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->QuerySampleInterface(riid, ppv); }
    ULONG AddRef() override { return ++this->m_cRef; }
    ULONG Release() override
    {
        const ULONG n = --this->m_cRef;
        if (n != 0)
            return n;
        // The allocator runs the whole return under its lock: the buffer goes
        // back, this object is destroyed and its storage returns to the pool.
        if (Allocator* a = m_pAllocator)
            a->ReturnSampleObject(this);
        else
            this->~CComSampleObject();
        return 0;
    }

    // Teardown as the allocator runs it: the count is held at 1 meanwhile.
    void Destroy()
    {
        this->m_cRef.store(1);
        m_pAllocator = nullptr;
        this->~CComSampleObject();
    }

private:
    CComSampleObject() = default;
    ~CComSampleObject() override = default;

    Allocator* m_pAllocator = nullptr;
};
