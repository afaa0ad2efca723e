// Shared helpers of the allocator tests: a typed fixture over both allocator
// classes that keeps the concrete object at hand.
#pragma once

#include <gtest/gtest.h>
#include "framework/allocator_memory.h"

using CBlockAllocator = CMemoryAllocatorT<CBufferOnVirtualAlloc>;

template <class A>
class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(A::CreateInstance(&obj), S_OK);
        alloc = obj;
    }
    void TearDown() override
    {
        if (obj)
            obj->Release();
    }

    // Properties set and committed; cBuffers buffers of cbBuffer bytes.
    void Commit(LONG cBuffers, LONG cbBuffer = 1024, LONG cbAlign = 1, LONG cbPrefix = 0)
    {
        ALLOCATOR_PROPERTIES req{cBuffers, cbBuffer, cbAlign, cbPrefix}, act{};
        ASSERT_EQ(alloc->SetProperties(&req, &act), S_OK);
        ASSERT_EQ(alloc->Commit(), S_OK);
    }

    LONG FreeCount()
    {
        LONG n = -1;
        EXPECT_EQ(alloc->GetFreeCount(&n), S_OK);
        return n;
    }

    ULONG Refs() const { return obj->RefCount(); }

    CComObject<A>* obj = nullptr;
    IMemAllocatorCallbackTemp* alloc = nullptr;
};

using AllocatorClasses = ::testing::Types<CBlockAllocator, CGreedMemoryAllocator>;
