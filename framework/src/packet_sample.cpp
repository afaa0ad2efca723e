// The packet view of a sample buffer.
#include "framework/packet_sample.h"

#include <climits>
#include <cstring>
#include "framework/guards.h"
#include "framework/packet_sample_guarded.h"

namespace {

// Two layouts share these helpers: a full header starting with VLPK_MAGIC (with tag, item count,
// frame size and extra size) and a bare header (with total, item count and frame size).
constexpr size_t kHead = sizeof(VLPK_HEADER);
constexpr size_t kBareHead = sizeof(VLPK_BARE_HEADER);
constexpr size_t kTotal = offsetof(VLPK_HEADER, cbTotal);
constexpr size_t kTag = offsetof(VLPK_HEADER, dwTag);
constexpr size_t kItems = offsetof(VLPK_HEADER, nItems);
constexpr size_t kFrame = offsetof(VLPK_HEADER, cbFrame);
constexpr size_t kExtra = offsetof(VLPK_HEADER, cbExtra);
constexpr size_t kBareTotal = offsetof(VLPK_BARE_HEADER, cbTotal);
constexpr size_t kBareItems = offsetof(VLPK_BARE_HEADER, nItems);
constexpr size_t kBareFrame = offsetof(VLPK_BARE_HEADER, cbFrame);

DWORD Load(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Store(BYTE* p, DWORD v)
{
    std::memcpy(p, &v, sizeof(v));
}

size_t RoundUp4(size_t n)
{
    // Rounds up to a multiple of 4: 13 gives 16 and 16 stays 16.
    return (n + 3) & ~size_t(3);
}

// The packet length for items ending at `end`.
DWORD TotalFor(size_t end)
{
    // The packet length is the item end rounded to 4 plus the trailer; for example, an end of 13
    // gives 16 + VLPK_TRAILER_BYTES.
    return static_cast<DWORD>(RoundUp4(end) + VLPK_TRAILER_BYTES);
}

}  // namespace

CPacketSample::CPacketSample(LONG tag, IMediaSample* sample)
{
    if (!sample)
        return;
    // The link interface is optional; without it, payloads can only be inline.
    if (FAILED(sample->QueryInterface(IID_ILinkedSample, reinterpret_cast<void**>(&m_pLink))))
        m_pLink = nullptr;
    const LONG size = sample->GetSize();
    BYTE* buffer = nullptr;
    if (size <= 0 || sample->GetPointer(&buffer) != S_OK || !buffer)
        return;
    m_cbBuffer = size;
    // A negative tag wraps an existing buffer: the full layout is used if the magic is present,
    // the bare one if only a bare head fits, and otherwise Base() stays null and every query
    // treats the packet as invalid.
    if (tag < 0) {
        if (static_cast<size_t>(size) >= kHead && Load(buffer) == VLPK_MAGIC)
            m_pHeader = reinterpret_cast<VLPK_HEADER*>(buffer);
        else if (static_cast<size_t>(size) >= kBareHead)
            m_pBare = buffer;
        return;
    }
    // A new packet needs at least its head in the buffer.
    if (static_cast<size_t>(size) < kHead)
        return;
    // A non-negative tag starts a new packet with no items, no frame and no extra bytes, then
    // writes its total and an empty trailer.
    m_pHeader = reinterpret_cast<VLPK_HEADER*>(buffer);
    Store(buffer, VLPK_MAGIC);
    SetField(kItems, 0);
    SetField(kTag, static_cast<DWORD>(tag));
    SetField(kFrame, 0);
    SetField(kExtra, 0);
    UpdatePacketSize();
    WriteTrailer(nullptr, 0);
}

CPacketSample::~CPacketSample()
{
    if (m_pLink)
        m_pLink->Release();
}

BYTE* CPacketSample::Base() const
{
    // Null when neither layout matched, which makes ItemsStart, and everything built on it, fail.
    return m_pHeader ? reinterpret_cast<BYTE*>(m_pHeader) : m_pBare;
}

DWORD CPacketSample::Field(size_t offset) const
{
    return Load(Base() + offset);
}

void CPacketSample::SetField(size_t offset, DWORD value)
{
    Store(Base() + offset, value);
}

size_t CPacketSample::FrameOffset() const
{
    // In the full layout the frame follows the header and its extra bytes.
    return m_pHeader ? kHead + Field(kExtra) : kBareHead;
}

bool CPacketSample::ItemsStart(size_t* start, DWORD* count) const
{
    if (!Base())
        return false;
    const size_t cb = static_cast<size_t>(m_cbBuffer);
    // Sizes are DWORDs, so these sums cannot wrap a 64-bit size_t.
    if (m_pHeader) {
        *start = kHead + size_t(Field(kExtra)) + size_t(Field(kFrame));
        *count = Field(kItems);
    } else {
        *start = kBareHead + size_t(Field(kBareFrame));
        *count = Field(kBareItems);
    }
    // A start past the buffer end makes the packet invalid.
    return *start <= cb;
}

// Each item is a 4-byte length followed by that many bytes, with no padding; i may equal count,
// which yields the items' end. For example, from pos P with items of 5 and 3 bytes, item 2 sits at
// P + 16.
bool CPacketSample::ItemOffset(DWORD i, size_t* offset) const
{
    size_t pos = 0;
    DWORD count = 0;
    if (!ItemsStart(&pos, &count) || i > count)
        return false;
    const size_t cb = static_cast<size_t>(m_cbBuffer);
    for (DWORD k = 0; k < i; ++k) {
        // Both bounds are written as subtractions from the buffer size, so a large length cannot
        // wrap the sum.
        if (cb - pos < 4)
            return false;
        const size_t item = Load(Base() + pos);
        if (cb - pos - 4 < item)
            return false;
        pos += 4 + item;
    }
    *offset = pos;
    return true;
}

bool CPacketSample::Valid(size_t* end) const
{
    size_t start = 0, pos = 0;
    DWORD count = 0;
    // Valid means every counted item fits in the buffer; end is then the offset just past the last
    // item.
    if (!ItemsStart(&start, &count) || !ItemOffset(count, &pos))
        return false;
    if (end)
        *end = pos;
    return true;
}

int CPacketSample::GetItemCount() const
{
    size_t start = 0;
    DWORD count = 0;
    if (!Valid() || !ItemsStart(&start, &count))
        return 0;
    // A count above INT_MAX is reported as zero items.
    return count > INT_MAX ? 0 : static_cast<int>(count);
}

BYTE* CPacketSample::GetItem(int i) const
{
    size_t pos = 0;
    if (i < 0 || !Valid() || i > GetItemCount() || !ItemOffset(static_cast<DWORD>(i), &pos))
        return nullptr;
    return Base() + pos + 4;
}

DWORD CPacketSample::GetItemSize(int i) const
{
    size_t pos = 0;
    if (i < 0 || i >= GetItemCount() || !ItemOffset(static_cast<DWORD>(i), &pos))
        return 0;
    // The size is the item's 4-byte length prefix.
    return Load(Base() + pos);
}

void CPacketSample::UpdatePacketSize()
{
    size_t end = 0;
    // Only the full layout stores a recomputed total; a bare packet keeps its total as found.
    if (m_pHeader && Valid(&end))
        SetField(kTotal, TotalFor(end));
}

DWORD CPacketSample::GetPacketSize()
{
    if (!Valid())
        return 0;
    if (m_pBare)
        return Field(kBareTotal);
    // In the full layout the total is brought up to date with the items before it is returned.
    UpdatePacketSize();
    return Field(kTotal);
}

DWORD CPacketSample::GetItemsEndOffset() const
{
    size_t end = 0;
    return Valid(&end) ? static_cast<DWORD>(end) : 0;
}

int CPacketSample::GetFreeSpace() const
{
    size_t end = 0;
    if (!Valid(&end))
        return -1;
    const int64_t cb = m_cbBuffer, e = static_cast<int64_t>(end);
    // A bare packet keeps room for one more length prefix.
    if (m_pBare)
        return static_cast<int>(cb - e - 4);
    // & ~3 rounds toward minus infinity, so a negative room stays negative.
    return static_cast<int>((cb - e - 4 - int64_t(VLPK_TRAILER_BYTES)) & ~int64_t(3));
}

bool CPacketSample::IsGuidItem(int i) const
{
    // A GUID item holds at least a GUID and begins with GUID_VLPK_GuidItem.
    if (i < 0 || i >= GetItemCount() || GetItemSize(i) < sizeof(GUID))
        return false;
    return std::memcmp(GetItem(i), &GUID_VLPK_GuidItem, sizeof(GUID)) == 0;
}

// The trailer sits at the item end rounded up to 4 and is zeroed; up to VLPK_TRAILER_DWORDS chain
// values go into its last DWORDs, and the final DWORD is then set to cbTotal.
HRESULT CPacketSample::WriteTrailer(const DWORD* chain, int n)
{
    size_t end = 0;
    if (!m_pHeader || !Valid(&end) || GetFreeSpace() < 0)
        return E_UNEXPECTED;
    if (n > static_cast<int>(VLPK_TRAILER_DWORDS))
        n = VLPK_TRAILER_DWORDS;
    if (n < 0 || !chain)
        n = 0;
    BYTE* trailer = Base() + RoundUp4(end);
    GuardedZero(trailer, VLPK_TRAILER_BYTES);
    if (n > 0) {
        // The chained flag is sticky: once a chain longer than one value is written, it stays set.
        m_bChained = m_bChained || n > 1;
        GuardedCopy(trailer + VLPK_TRAILER_BYTES - 4 * size_t(n), chain, 4 * size_t(n));
    }
    Store(trailer + VLPK_TRAILER_BYTES - 4, Field(kTotal));
    return S_OK;
}

HRESULT CPacketSample::ReadTrailer(DWORD* chain, int* n) const
{
    // chain must hold VLPK_TRAILER_BYTES; the outputs are cleared first, so callers see zeros on
    // S_FALSE.
    if (chain)
        std::memset(chain, 0, VLPK_TRAILER_BYTES);
    if (n)
        *n = 0;
    if (!m_pHeader)
        return S_FALSE;
    // A cbTotal that cannot hold a trailer inside the buffer has no chain.
    const DWORD total = Field(kTotal);
    if (total < VLPK_TRAILER_BYTES || total > static_cast<DWORD>(m_cbBuffer))
        return S_FALSE;
    const BYTE* last = Base() + total - 4;
    int count = 0;
    // Counts nonzero DWORDs backward from the one at cbTotal - 4, up to VLPK_TRAILER_DWORDS, and
    // copies them out in memory order.
    while (count < static_cast<int>(VLPK_TRAILER_DWORDS) && Load(last - 4 * count) != 0)
        ++count;
    if (n)
        *n = count;
    if (chain && count > 0)
        GuardedCopy(chain, last - 4 * (count - 1), 4 * size_t(count));
    return count ? S_OK : S_FALSE;
}

// Replaces the inline frame with the frame sample's data, or empties it when linking or when frame
// is null, and shifts the items to follow the new frame.
HRESULT CPacketSample::Rebuild(IMediaSample* frame, bool link)
{
    size_t start = 0, end = 0;
    DWORD count = 0;
    if (!m_pHeader || !Valid(&end) || !ItemsStart(&start, &count))
        return E_UNEXPECTED;
    const size_t items = end - start;
    DWORD chain[VLPK_TRAILER_DWORDS];
    int nChain = 0;
    // The trailer is read first because moving the items moves it; it is written again once the
    // new end is known.
    ReadTrailer(chain, &nChain);

    const bool linking = link && m_pLink;
    // When linking, the frame sample is attached by reference and the inline frame becomes 0
    // bytes.
    LONG f = (linking || !frame) ? 0 : frame->GetActualDataLength();
    BYTE* data = nullptr;
    if (f != 0) {
        // The frame's length must describe bytes of its own buffer.
        if (f < 0 || f > frame->GetSize())
            return E_INVALIDARG;
        const HRESULT hr = frame->GetPointer(&data);
        if (FAILED(hr))
            return hr;
        if (!data)
            return E_POINTER;
    }
    // Signed: a packet that does not fit has negative room and takes no frame
    // larger than the one it has.
    if (int64_t(f) > int64_t(GetFreeSpace()) + int64_t(Field(kFrame)))
        return E_OUTOFMEMORY;

    BYTE* base = Base();
    const size_t frameAt = kHead + Field(kExtra);
    // The items move before the frame bytes are copied over their old place, so they are not
    // overwritten.
    if (items > 0 && !GuardedMove(base + frameAt + size_t(f), base + start, items))
        return E_UNEXPECTED;
    SetField(kFrame, static_cast<DWORD>(f));
    if (f > 0 && !GuardedCopy(base + frameAt, data, size_t(f)))
        return E_UNEXPECTED;
    if (linking)
        m_pLink->SetLinkedSample(frame);
    UpdatePacketSize();
    WriteTrailer(chain, nChain);
    return S_OK;
}

// Changes one item's length prefix and shifts the bytes after it; growing leaves the new bytes as
// they were, shrinking drops the tail, and an unchanged size returns S_FALSE.
HRESULT CPacketSample::ResizeItem(int i, DWORD cb)
{
    size_t end = 0, pos = 0;
    if (!m_pHeader || !Valid(&end))
        return E_UNEXPECTED;
    if (i < 0 || i >= GetItemCount() || !ItemOffset(static_cast<DWORD>(i), &pos))
        return E_INVALIDARG;
    const DWORD old = Load(Base() + pos);
    if (cb == old)
        return S_FALSE;
    if (int64_t(GetFreeSpace()) < int64_t(cb) - int64_t(old))
        return E_OUTOFMEMORY;
    BYTE* data = Base() + pos + 4;
    const size_t after = end - (pos + 4 + old);
    Store(Base() + pos, cb);
    if (after > 0 && !GuardedMove(data + cb, data + old, after))
        return E_UNEXPECTED;
    UpdatePacketSize();
    // The trailer is rewritten without a chain, so any earlier chain values are dropped.
    WriteTrailer(nullptr, 0);
    return S_OK;
}

bool CPacketSample::HasPayload() const
{
    // A payload is either an inline frame or a linked sample, and the inline frame is checked
    // first.
    if (Valid()) {
        const DWORD frame = m_pHeader ? Field(kFrame) : Field(kBareFrame);
        if (frame != 0)
            return true;
    }
    if (!m_pLink)
        return false;
    IMediaSample* linked = nullptr;
    if (FAILED(m_pLink->GetLinkedSample(&linked)) || !linked)
        return false;
    linked->Release();
    return true;
}

BYTE* CPacketSample::GetPayload() const
{
    if (Valid()) {
        const DWORD frame = m_pHeader ? Field(kFrame) : Field(kBareFrame);
        if (frame != 0)
            return Base() + FrameOffset();
    }
    if (!m_pLink)
        return nullptr;
    IMediaSample* linked = nullptr;
    if (FAILED(m_pLink->GetLinkedSample(&linked)) || !linked)
        return nullptr;
    BYTE* p = nullptr;
    if (linked->GetPointer(&p) != S_OK)
        p = nullptr;
    linked->Release();  // the packet sample keeps it
    return p;
}

HRESULT CPacketSample::MergeLinkedSample(bool detach)
{
    if (!m_pLink)
        return S_FALSE;
    IMediaSample* linked = nullptr;
    if (FAILED(m_pLink->GetLinkedSample(&linked)) || !linked)
        return S_FALSE;
    // Detaching clears the link before Rebuild, and Rebuild is called with link false, so the
    // linked data is copied inline.
    if (detach) {
        m_pLink->SetLinkedSample(nullptr);
        m_pLink->Release();
        m_pLink = nullptr;
    }
    const HRESULT hr = Rebuild(linked, false);
    linked->Release();
    return hr;
}
