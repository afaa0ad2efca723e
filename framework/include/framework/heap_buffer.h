// Growable byte buffers: CHeapBuffer on heap memory, CVirtualBuffer on
// committed virtual memory (whole 4096-byte pages), CTaskMemBuffer on COM
// task memory. Growing does not keep the
// content. The owner serialises access.
#pragma once

#include "platform/types.h"

// The block, its used size and its capacity: what every buffer below holds.
class CBufferBlock {
public:
    CBufferBlock(const CBufferBlock&) = delete;
    CBufferBlock& operator=(const CBufferBlock&) = delete;

    DWORD Size() const { return m_size; }
    DWORD Capacity() const { return m_capacity; }
    BYTE* Data() const { return m_data; }

protected:
    CBufferBlock() = default;
    ~CBufferBlock() = default;
    // Forgets the block (its owner has released it).
    void Forget()
    {
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    DWORD m_size = 0;
    BYTE* m_data = nullptr;
    DWORD m_capacity = 0;
};

class CHeapBuffer : public CBufferBlock {
public:
    CHeapBuffer() = default;
    ~CHeapBuffer() { Free(); }

    // Keeps the block when it is large enough; else a new uninitialised block.
    // E_OUTOFMEMORY empties the buffer.
    HRESULT SetSize(DWORD n);
    // SetSize, then with fill set every byte of the size becomes value.
    HRESULT Resize(DWORD n, BOOL fill, BYTE value);
    // Copies min(cb, size - offset) bytes to data + offset: S_OK when all cb
    // bytes fit, S_FALSE when fewer (or none) did, E_POINTER for a null
    // source, E_UNEXPECTED when the copy failed.
    HRESULT CopyIn(const void* source, DWORD cb, DWORD offset);
    // data + offset when offset < size, else null.
    BYTE* GetAt(LONG offset) const;
    void Free();
};

class CVirtualBuffer : public CBufferBlock {
public:
    CVirtualBuffer() = default;
    ~CVirtualBuffer() { Free(); }

    HRESULT SetSize(DWORD n);
    HRESULT Resize(DWORD n, BOOL fill, BYTE value);
    // SetSize that keeps the first Size() bytes: a larger block takes a
    // copy of them. On failure the buffer is emptied and released.
    HRESULT Grow(DWORD n);
    BYTE* GetAt(LONG offset) const;
    void Free();
};

// A byte buffer on COM task memory (CoTaskMemAlloc), whose block can be
// handed over in both directions: Attach takes a task-memory block over (the
// old block is freed), Detach hands the block to the caller and leaves the
// buffer empty.
class CTaskMemBuffer : public CBufferBlock {
public:
    CTaskMemBuffer() = default;
    ~CTaskMemBuffer() { Free(); }

    HRESULT SetSize(DWORD n);
    void Attach(BYTE* block, DWORD size);
    BYTE* Detach(DWORD* size);
    // A new block holding a copy of source's Size() bytes; E_OUTOFMEMORY
    // empties the buffer.
    HRESULT CopyFrom(const CTaskMemBuffer& source);
    void Free();
};

// Commits *size bytes of read-write memory; *size is rounded up to 4096.
// Null and *size 0 on failure (or for a zero or null size).
void* VirtualAllocRounded(DWORD* size);
// Releases a block of VirtualAllocRounded when both arguments are non-zero.
void VirtualFreeBlock(void* block, DWORD size);
