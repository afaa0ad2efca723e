// The pool of sample objects of an allocator: raw, suitably aligned blocks
// of the sample object class, constructed in place each time one is handed
// out and kept for reuse when the sample comes back.
#pragma once

#include <cstddef>
#include "platform/types.h"

class CSamplePool {
public:
    // `objectSize` and `objectAlign` describe the sample object class.
    CSamplePool(size_t objectSize, size_t objectAlign) : m_cbObject(objectSize), m_cbAlign(objectAlign) {}
    ~CSamplePool() { FreeAll(); }
    CSamplePool(const CSamplePool&) = delete;
    CSamplePool& operator=(const CSamplePool&) = delete;

    // Frees everything, then makes n free objects (n = 0: an empty pool).
    // False, with nothing left allocated, when memory runs out.
    bool Allocate(LONG n);
    // A zero-filled free object, growing the pool when none is free; null
    // when memory runs out.
    void* Pop();
    // Takes an object handed out by Pop back.
    void Push(void* object);
    // Frees every object and the array. Only valid when every object is back.
    void FreeAll();

    LONG Created() const { return m_nCreated; }
    LONG FreeCount() const { return m_nFree; }

private:
    bool Grow();
    void* NewObject() const;
    void DeleteObject(void* p) const;
    bool InBlock(void* p) const;

    size_t m_cbObject;
    size_t m_cbAlign;
    void** m_pArray = nullptr;
    LONG m_nCapacity = 0;
    LONG m_nCreated = 0;
    LONG m_nFree = 0;
    // The objects made by Allocate live in one block; objects made by Grow
    // are single allocations.
    BYTE* m_pBlock = nullptr;
    LONG m_nBlock = 0;
};
