// The readers' byte inputs.
#include "picture_input.h"

#include <cstring>
#include <new>

#include "platform/files.h"

namespace picfount {

HRESULT LastErrorResult()
{
    const DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

HRESULT CMemoryInput::Read(void* buffer, uint32_t count, uint32_t* got)
{
    // The bytes left past m_pos, 0 at the end, so a read there copies nothing and still returns
    // S_OK with *got 0.
    const uint64_t left = m_size > m_pos ? m_size - m_pos : 0;
    // The request is cut to what is left: with m_size 10, m_pos 8 and count 5, n is 2.
    const uint32_t n = count < left ? count : static_cast<uint32_t>(left);
    if (n)
        std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    *got = n;
    return S_OK;
}

HRESULT CMemoryInput::SeekTo(uint64_t position)
{
    // A position equal to m_size is accepted and leaves the reader at the end; only positions past
    // it fail.
    if (position > m_size)
        return E_FAIL;
    m_pos = position;
    return S_OK;
}

HRESULT CFileInput::Open()
{
    DWORD high = 0;
    // GetFileSize may return INVALID_FILE_SIZE as a real low word of a large file, so the last
    // error, cleared here, decides whether the call failed.
    SetLastError(0);
    const DWORD low = GetFileSize(m_file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return LastErrorResult();
    m_size = static_cast<uint64_t>(high) << 32 | low;
    m_pos = m_filePos = 0;
    m_bufStart = m_bufEnd = 0;
    return S_OK;
}

HRESULT CFileInput::ReadFileBytes(void* buffer, uint32_t count, uint32_t* got)
{
    DWORD n = 0;
    SetLastError(0);
    if (!ReadFile(m_file, buffer, count, &n, nullptr)) {
        *got = 0;
        return LastErrorResult();
    }
    // m_filePos follows the handle's pointer, which after a buffered read runs ahead of m_pos by
    // the bytes still unread in m_buf.
    m_filePos += n;
    *got = n;
    return S_OK;
}

HRESULT CFileInput::Read(void* buffer, uint32_t count, uint32_t* got)
{
    auto* out = static_cast<BYTE*>(buffer);
    uint32_t done = 0;
    *got = 0;
    while (done < count) {
        // Buffered bytes are served first, so a request that spans the buffer and the file keeps
        // its bytes in order.
        if (m_bufStart < m_bufEnd) {
            const uint32_t n = count - done < m_bufEnd - m_bufStart ? count - done : m_bufEnd - m_bufStart;
            std::memcpy(out + done, m_buf.get() + m_bufStart, n);
            m_bufStart += n;
            done += n;
            m_pos += n;
            continue;
        }
        uint32_t n = 0;
        // A rest of at least kBlock bytes bypasses the buffer in one ReadFile whose count, short
        // only at the end, ends the call: count 70000 with 100 buffered takes 100 from the buffer,
        // then 69900 from the file.
        if (count - done >= kBlock) {
            HRESULT hr = ReadFileBytes(out + done, count - done, &n);
            if (FAILED(hr))
                return hr;
            done += n;
            m_pos += n;
            break;
        }
        if (!m_buf) {
            // The block is allocated on the first small read only, so inputs that only make large
            // reads never allocate it.
            m_buf.reset(new (std::nothrow) BYTE[kBlock]);
            if (!m_buf)
                return E_OUTOFMEMORY;
        }
        HRESULT hr = ReadFileBytes(m_buf.get(), kBlock, &n);
        if (FAILED(hr))
            return hr;
        m_bufStart = 0;
        m_bufEnd = n;
        // A fill of 0 bytes means the end of the file; done then holds fewer than count.
        if (n == 0)
            break;
    }
    *got = done;
    return S_OK;
}

HRESULT CFileInput::SeekTo(uint64_t position)
{
    if (position > m_size)
        return E_FAIL;
    // The buffered bytes belong to the old position, so they are dropped before the pointer moves.
    m_bufStart = m_bufEnd = 0;
    LONG high = static_cast<LONG>(position >> 32);
    SetLastError(0);
    const DWORD low = SetFilePointer(m_file, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return LastErrorResult();
    // The pointer the system reports becomes both positions; a result other than the requested one
    // gives E_FAIL.
    m_filePos = m_pos = static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low;
    return m_pos == position ? S_OK : E_FAIL;
}

}  // namespace picfount
