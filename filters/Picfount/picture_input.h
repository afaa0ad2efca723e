// Where the picture readers take their bytes from: a file, or bytes in
// memory (module resources, files read whole, fuzzing inputs). One parser
// per format reads through this interface, whatever the bytes' origin.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace picfount {

class CPictureInput {
public:
    virtual ~CPictureInput() = default;
    // Reads up to count bytes; *got gets the number read (fewer only at the
    // end). A failure of the medium is returned as an HRESULT.
    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* got) = 0;
    // Moves to an absolute position; E_FAIL beyond the end.
    virtual HRESULT SeekTo(uint64_t position) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() const = 0;
    uint64_t Remaining() const { return Size() > Position() ? Size() - Position() : 0; }
};

class CMemoryInput final : public CPictureInput {
public:
    CMemoryInput(const void* data, size_t size) : m_data(static_cast<const BYTE*>(data)), m_size(size) {}
    HRESULT Read(void* buffer, uint32_t count, uint32_t* got) override;
    HRESULT SeekTo(uint64_t position) override;
    uint64_t Position() const override { return m_pos; }
    uint64_t Size() const override { return m_size; }

private:
    const BYTE* m_data;
    size_t m_size;
    uint64_t m_pos = 0;
};

// An open file handle (not closed by the input); the size is taken once.
// Small reads are served from a read-ahead block, so that a parser may read
// a few bytes at a time; large reads go to the file directly.
class CFileInput final : public CPictureInput {
public:
    explicit CFileInput(HANDLE file) : m_file(file) {}
    // The file's size; HRESULT_FROM_WIN32 of the failure.
    HRESULT Open();
    HRESULT Read(void* buffer, uint32_t count, uint32_t* got) override;
    HRESULT SeekTo(uint64_t position) override;
    uint64_t Position() const override { return m_pos; }
    uint64_t Size() const override { return m_size; }

private:
    static constexpr uint32_t kBlock = 65536;
    HANDLE m_file;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;       // the reader's position
    uint64_t m_filePos = 0;   // the file pointer
    uint32_t m_bufStart = 0;  // next unread byte in m_buf
    uint32_t m_bufEnd = 0;    // valid bytes in m_buf
    std::unique_ptr<BYTE[]> m_buf;
    HRESULT ReadFileBytes(void* buffer, uint32_t count, uint32_t* got);
};

// HRESULT_FROM_WIN32 of the thread's last error, or E_FAIL when it is 0.
HRESULT LastErrorResult();

// Little-endian numbers of the picture formats.
inline uint16_t Le16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Le32(const BYTE* p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace picfount
