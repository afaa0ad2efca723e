// The packet view of a sample buffer: one 'VLPK' packet per media sample,
// carrying a frame, a list of items (audio chunks and other data) and a size
// trailer. Also the bare form that older writers produce (read only).
//
// Packet form, little-endian, offsets from the buffer start:
//   0 VLPK_HEADER {magic 'VLPK', cbTotal, dwTag, nItems, cbFrame, cbExtra}
//   24 cbExtra bytes of extra data, then cbFrame bytes of frame data
//   then nItems records {DWORD cbItem; cbItem bytes}, no padding between
//   then padding to a multiple of 4, then a 128-byte trailer (32 DWORDs)
//   cbTotal = ((24 + cbExtra + cbFrame + sum(4 + cbItem) + 3) & ~3) + 128.
// Bare form: VLPK_BARE_HEADER {cbTotal, nItems, cbFrame}, the frame at 12,
// then the items; no extra data, padding or trailer.
//
// The sizes in a buffer come from upstream and are checked, never trusted:
// a buffer whose frame or items reach beyond its size reads as a view with
// no items, no payload and no trailer chain, and every change of it fails
// with E_UNEXPECTED.
#pragma once

#include <cstddef>
#include "platform/dshow.h"

struct VLPK_HEADER {
    DWORD magic;
    DWORD cbTotal;
    DWORD dwTag;
    DWORD nItems;
    DWORD cbFrame;
    DWORD cbExtra;
};
static_assert(sizeof(VLPK_HEADER) == 24);

struct VLPK_BARE_HEADER {
    DWORD cbTotal;
    DWORD nItems;
    DWORD cbFrame;
};
static_assert(sizeof(VLPK_BARE_HEADER) == 12);

inline constexpr DWORD VLPK_MAGIC = MAKEFOURCC('V', 'L', 'P', 'K');
inline constexpr DWORD VLPK_TRAILER_DWORDS = 32;
inline constexpr DWORD VLPK_TRAILER_BYTES = VLPK_TRAILER_DWORDS * 4;

// Items whose data begins with this GUID carry data that is never blanked or
// resized; every other item is an audio item {DWORD cbHead; head; PCM}.
VG_DEFINE_GUID(GUID_VLPK_GuidItem, 0xEDAC8B17, 0x49EA, 0x4F2D, 0xB4, 0x2D, 0xD8, 0x4A, 0xD0, 0x42, 0x80, 0xA5);

// A packet sample may carry its frame in a second media sample instead of
// inline (its cbFrame is then 0).
VG_DEFINE_IID(ILinkedSample, 0x9039B6A3, 0x2744, 0x48D0, 0xA7, 0xED, 0x7A, 0x33, 0x44, 0xEF, 0x9F, 0x9A);
struct ILinkedSample : IUnknown {
    // Attaches the sample that carries the frame; null detaches.
    virtual HRESULT SetLinkedSample(IMediaSample* sample) = 0;
    // The linked sample with a reference.
    virtual HRESULT GetLinkedSample(IMediaSample** sample) = 0;

protected:
    ~ILinkedSample() = default;
};

// A short-lived view of one sample's buffer. It holds the sample's
// ILinkedSample (if any) but not the sample; the caller keeps the sample and
// serialises access to its buffer while the view exists.
class CPacketSample {
public:
    // tag < 0: view the buffer as it is (packet form when it starts with the
    // magic, else bare form). tag >= 0: write a new empty packet with that
    // tag (152 bytes; the sample's actual data length is not changed).
    CPacketSample(LONG tag, IMediaSample* sample);
    ~CPacketSample();
    CPacketSample(const CPacketSample&) = delete;
    CPacketSample& operator=(const CPacketSample&) = delete;

    int GetItemCount() const;
    // The data of item i (behind its size); for i equal to the count, where
    // the data of a further item would start; null otherwise.
    BYTE* GetItem(int i) const;
    DWORD GetItemSize(int i) const;
    void UpdatePacketSize();
    DWORD GetPacketSize();
    DWORD GetItemsEndOffset() const;
    // Bytes that may still be added (negative when the packet does not fit).
    int GetFreeSpace() const;
    bool IsGuidItem(int i) const;

    HRESULT WriteTrailer(const DWORD* chain, int n);
    HRESULT ReadTrailer(DWORD* chain, int* n) const;
    // Puts the data of `frame` inline as the packet's frame (none for a null
    // frame), or links it when `link` is set and the sample can link.
    HRESULT Rebuild(IMediaSample* frame, bool link);
    HRESULT ResizeItem(int i, DWORD cb);
    bool HasPayload() const;
    BYTE* GetPayload() const;
    // Moves a linked frame inline; with `detach` the link is dropped first.
    HRESULT MergeLinkedSample(bool detach);

    bool IsPacketForm() const { return m_pHeader != nullptr; }
    bool IsBareForm() const { return m_pBare != nullptr; }
    bool IsChained() const { return m_bChained; }

private:
    BYTE* Base() const;
    DWORD Field(size_t offset) const;
    void SetField(size_t offset, DWORD value);
    // Offset of the first item, and the item count, of the form in use;
    // false for an empty view or a frame that leaves the buffer.
    bool ItemsStart(size_t* start, DWORD* count) const;
    // Offset of the size DWORD of item i (i <= count; for i == count the end
    // of the items); false when any item before it leaves the buffer.
    bool ItemOffset(DWORD i, size_t* offset) const;
    // The whole layout fits the buffer; the end of the items.
    bool Valid(size_t* end = nullptr) const;
    size_t FrameOffset() const;

    ILinkedSample* m_pLink = nullptr;
    LONG m_cbBuffer = 0;
    bool m_bChained = false;
    BYTE* m_pBare = nullptr;
    VLPK_HEADER* m_pHeader = nullptr;
};
