// Growable byte buffers.
#include "framework/heap_buffer.h"

#include <cstring>
#include <new>
#include "framework/guards.h"
#include "platform/com.h"
#include "platform/vmem.h"

namespace {
// The unit VirtualAllocRounded rounds its reported capacity to.
constexpr DWORD kPage = 4096;

// The growth rule of both buffers: the block stays when it is large enough,
// else it is released and a new one of n bytes taken (allocate may round the
// capacity up); a failed allocation empties the buffer.
template <class Release, class Allocate>
HRESULT Grow(DWORD n, BYTE*& data, DWORD& size, DWORD& capacity, Release release, Allocate allocate)
{
    // The size changes first, so shrinking keeps the block and its bytes; only the visible size
    // drops.
    size = n;
    if (capacity >= n)
        return S_OK;
    // The old block is released before the new one is taken, so growing never keeps the old
    // contents. CVirtualBuffer::Grow is the one that copies.
    release(data, capacity);
    capacity = n;
    data = allocate(capacity);
    // A failed allocation leaves data null and both counts zero, matching an empty buffer.
    if (!data) {
        size = 0;
        capacity = 0;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The fill covers the whole new size, not just the bytes added.
template <class Buffer>
HRESULT ResizeFilled(Buffer& buffer, DWORD n, BOOL fill, BYTE value)
{
    HRESULT hr = buffer.SetSize(n);
    if (FAILED(hr))
        return hr;
    if (fill && buffer.Size())
        std::memset(buffer.Data(), value, buffer.Size());
    return S_OK;
}

template <class Buffer>
BYTE* ByteAt(const Buffer& buffer, LONG offset)
{
    // Offsets must lie in [0, Size()), so an empty buffer or a negative offset yields null.
    if (!buffer.Data() || offset < 0 || static_cast<DWORD>(offset) >= buffer.Size())
        return nullptr;
    return buffer.Data() + offset;
}
}  // namespace

HRESULT CHeapBuffer::SetSize(DWORD n)
{
    auto release = [](BYTE* block, DWORD) { delete[] block; };
    // The nothrow form returns null instead of throwing, which is how Grow detects failure.
    auto allocate = [](DWORD& capacity) { return new (std::nothrow) BYTE[capacity]; };
    return Grow(n, m_data, m_size, m_capacity, release, allocate);
}

HRESULT CHeapBuffer::Resize(DWORD n, BOOL fill, BYTE value)
{
    return ResizeFilled(*this, n, fill, value);
}

HRESULT CHeapBuffer::CopyIn(const void* source, DWORD cb, DWORD offset)
{
    if (cb == 0)
        return S_OK;
    if (!source)
        return E_POINTER;
    // Copies are clipped to the buffer's end, and S_FALSE marks a partial or empty copy. For
    // example, size 10, offset 6 and cb 8 copy 4 bytes and return S_FALSE.
    if (offset >= m_size)
        return S_FALSE;
    const DWORD n = cb < m_size - offset ? cb : m_size - offset;
    // A failure reported by GuardedCopy becomes E_UNEXPECTED.
    if (!GuardedCopy(m_data + offset, source, n))
        return E_UNEXPECTED;
    return n == cb ? S_OK : S_FALSE;
}

BYTE* CHeapBuffer::GetAt(LONG offset) const
{
    return ByteAt(*this, offset);
}

void CHeapBuffer::Free()
{
    delete[] m_data;
    Forget();
}

HRESULT CVirtualBuffer::SetSize(DWORD n)
{
    // Capacity is passed by reference so the page-rounded size is recorded; asking for 5000 bytes
    // records 8192.
    auto allocate = [](DWORD& capacity) { return static_cast<BYTE*>(VirtualAllocRounded(&capacity)); };
    return ::Grow(n, m_data, m_size, m_capacity, &VirtualFreeBlock, allocate);
}

// Unlike SetSize, this keeps the first m_size bytes by copying them into the new block before the
// old one is freed.
HRESULT CVirtualBuffer::Grow(DWORD n)
{
    if (m_capacity >= n) {
        m_size = n;
        return S_OK;
    }
    DWORD capacity = n;
    BYTE* block = static_cast<BYTE*>(VirtualAllocRounded(&capacity));
    if (block && m_size)
        std::memcpy(block, m_data, m_size);
    // Free runs even when allocation failed, so a failed Grow leaves the buffer empty.
    Free();
    if (!block)
        return E_OUTOFMEMORY;
    m_data = block;
    m_capacity = capacity;
    m_size = n;
    return S_OK;
}

HRESULT CVirtualBuffer::Resize(DWORD n, BOOL fill, BYTE value)
{
    return ResizeFilled(*this, n, fill, value);
}

BYTE* CVirtualBuffer::GetAt(LONG offset) const
{
    return ByteAt(*this, offset);
}

void CVirtualBuffer::Free()
{
    VirtualFreeBlock(m_data, m_capacity);
    Forget();
}

HRESULT CTaskMemBuffer::SetSize(DWORD n)
{
    auto release = [](BYTE* block, DWORD) { CoTaskMemFree(block); };
    auto allocate = [](DWORD& capacity) { return static_cast<BYTE*>(CoTaskMemAlloc(capacity ? capacity : 1)); };
    return Grow(n, m_data, m_size, m_capacity, release, allocate);
}

// The buffer takes ownership of block and frees its previous block unless it is the same one;
// capacity is set equal to the size.
void CTaskMemBuffer::Attach(BYTE* block, DWORD size)
{
    if (block != m_data)
        CoTaskMemFree(m_data);
    m_data = block;
    m_size = block ? size : 0;
    m_capacity = m_size;
}

// The caller becomes the owner of the returned block; the buffer forgets it without freeing.
BYTE* CTaskMemBuffer::Detach(DWORD* size)
{
    BYTE* block = m_data;
    if (size)
        *size = m_size;
    Forget();
    return block;
}

// Freeing first makes SetSize allocate a fresh block of exactly the source size; self-copy is a
// no-op.
HRESULT CTaskMemBuffer::CopyFrom(const CTaskMemBuffer& source)
{
    if (&source == this)
        return S_OK;
    Free();
    if (!source.Size())
        return S_OK;
    HRESULT hr = SetSize(source.Size());
    if (FAILED(hr))
        return hr;
    std::memcpy(m_data, source.Data(), m_size);
    return S_OK;
}

void CTaskMemBuffer::Free()
{
    CoTaskMemFree(m_data);
    Forget();
}

// Commits *size bytes and reports the size rounded up to a 4096 multiple, so 1 becomes 4096. A
// zero or too-large request, or a failed commit, sets *size to 0 and returns null.
void* VirtualAllocRounded(DWORD* size)
{
    if (!size)
        return nullptr;
    // Sizes within the last page of the 32-bit range cannot be rounded up.
    if (*size == 0 || *size > 0xFFFFFFFFu - (kPage - 1)) {
        *size = 0;
        return nullptr;
    }
    void* block = VirtualAlloc(nullptr, *size, MEM_COMMIT, PAGE_READWRITE);
    if (!block) {
        *size = 0;
        return nullptr;
    }
    *size = (*size + kPage - 1) & ~(kPage - 1);
    return block;
}

// A zero size marks a buffer that holds nothing, so no release is attempted.
void VirtualFreeBlock(void* block, DWORD size)
{
    if (block && size)
        VirtualFree(block, 0, MEM_RELEASE);
}
