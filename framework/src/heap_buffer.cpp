// Growable byte buffers.
#include "framework/heap_buffer.h"

#include <cstring>
#include <new>
#include "framework/guards.h"
#include "platform/vmem.h"

namespace {
constexpr DWORD kPage = 4096;
}

HRESULT CHeapBuffer::SetSize(DWORD n)
{
    m_size = n;
    if (m_capacity >= n)
        return S_OK;
    delete[] m_data;
    m_capacity = n;
    m_data = new (std::nothrow) BYTE[n];
    if (!m_data) {
        m_size = 0;
        m_capacity = 0;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CHeapBuffer::Resize(DWORD n, BOOL fill, BYTE value)
{
    HRESULT hr = SetSize(n);
    if (FAILED(hr))
        return hr;
    if (fill && m_size)
        std::memset(m_data, value, m_size);
    return S_OK;
}

HRESULT CHeapBuffer::CopyIn(const void* source, DWORD cb, DWORD offset)
{
    if (cb == 0)
        return S_OK;
    if (!source)
        return E_POINTER;
    if (offset >= m_size)
        return S_FALSE;
    const DWORD n = cb < m_size - offset ? cb : m_size - offset;
    if (!GuardedCopy(m_data + offset, source, n))
        return E_UNEXPECTED;
    return n == cb ? S_OK : S_FALSE;
}

BYTE* CHeapBuffer::GetAt(LONG offset) const
{
    if (!m_data || offset < 0 || static_cast<DWORD>(offset) >= m_size)
        return nullptr;
    return m_data + offset;
}

void CHeapBuffer::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

HRESULT CVirtualBuffer::SetSize(DWORD n)
{
    m_size = n;
    if (m_capacity >= n)
        return S_OK;
    VirtualFreeBlock(m_data, m_capacity);
    m_capacity = n;
    m_data = static_cast<BYTE*>(VirtualAllocRounded(&m_capacity));
    if (!m_data) {
        m_size = 0;
        m_capacity = 0;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CVirtualBuffer::Resize(DWORD n, BOOL fill, BYTE value)
{
    HRESULT hr = SetSize(n);
    if (FAILED(hr))
        return hr;
    if (fill && m_size)
        std::memset(m_data, value, m_size);
    return S_OK;
}

BYTE* CVirtualBuffer::GetAt(LONG offset) const
{
    if (!m_data || offset < 0 || static_cast<DWORD>(offset) >= m_size)
        return nullptr;
    return m_data + offset;
}

void CVirtualBuffer::Free()
{
    VirtualFreeBlock(m_data, m_capacity);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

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

void VirtualFreeBlock(void* block, DWORD size)
{
    if (block && size)
        VirtualFree(block, 0, MEM_RELEASE);
}
