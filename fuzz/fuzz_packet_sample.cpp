// The packet view of a sample buffer, on buffers from the input: parsing,
// item access, resizing, rebuilding with a new frame and the size trailer.
// What must hold:
// - no touch outside the sample's buffer (an exact heap block);
// - every item the view reports lies inside the buffer;
// - a refused change leaves the buffer as it was;
// - after a change that succeeds the packet fits the buffer, its trailer ends
//   with the packet size, the resized item has its new size, and the other
//   items (and a rebuilt frame) hold the bytes they should.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "fuzz_check.h"
#include "framework/packet_sample.h"

namespace {

// A sample over a byte vector; only what the packet view calls does anything.
class Sample final : public IMediaSample {
public:
    // The sample's whole storage, an exact heap block: GetPointer hands out its data and GetSize
    // its length, so the view can see no bytes past it.
    std::vector<BYTE> buffer;
    // Stored by SetActualDataLength and returned unchanged by GetActualDataLength; nothing here
    // keeps it within the buffer's size.
    LONG actual = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is ever freed, so the view may add and release references
    // freely while the sample lives on the stack.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetPointer(BYTE** pp) override
    {
        *pp = buffer.empty() ? nullptr : buffer.data();
        return S_OK;
    }
    LONG GetSize() override { return static_cast<LONG>(buffer.size()); }
    // The getters report time and media time as unset, and the setters succeed without storing
    // anything.
    HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT IsSyncPoint() override { return S_FALSE; }
    HRESULT SetSyncPoint(BOOL) override { return S_OK; }
    HRESULT IsPreroll() override { return S_FALSE; }
    HRESULT SetPreroll(BOOL) override { return S_OK; }
    LONG GetActualDataLength() override { return actual; }
    HRESULT SetActualDataLength(LONG n) override
    {
        actual = n;
        return S_OK;
    }
    HRESULT GetMediaType(AM_MEDIA_TYPE** pp) override
    {
        *pp = nullptr;
        return S_FALSE;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT IsDiscontinuity() override { return S_FALSE; }
    HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
    HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }
};

// Reads four possibly unaligned bytes through memcpy, in host byte order.
DWORD Load(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// Copies each item's bytes, so they can be compared after a change moves or rewrites the buffer;
// at most 256 items are taken.
std::vector<std::vector<BYTE>> Items(const CPacketSample& p)
{
    std::vector<std::vector<BYTE>> items;
    for (int i = 0; i < p.GetItemCount() && i < 256; ++i) {
        const BYTE* d = p.GetItem(i);
        items.emplace_back(d, d + p.GetItemSize(i));
    }
    return items;
}

void CheckItems(const CPacketSample& p, const Sample& s)
{
    const BYTE* lo = s.buffer.data();
    const BYTE* hi = lo + s.buffer.size();
    const int n = p.GetItemCount();
    for (int i = 0; i < n && i < 256; ++i) {
        const BYTE* d = p.GetItem(i);
        // d may equal hi, so an empty item that starts at the buffer's end passes.
        Check(d != nullptr && d >= lo && d <= hi, "an item starts outside the buffer");
        Check(p.GetItemSize(i) <= static_cast<size_t>(hi - d), "an item ends outside the buffer");
    }
    Check(p.GetItemsEndOffset() <= s.buffer.size(), "the items end outside the buffer");
}

// After a change that succeeded: the packet fits and its trailer ends with
// its size.
void CheckPacket(CPacketSample& p, const Sample& s)
{
    const DWORD total = p.GetPacketSize();
    // Requiring total to be no larger than the buffer keeps the four-byte load below within the
    // buffer.
    Check(total >= VLPK_TRAILER_BYTES && total <= s.buffer.size(), "a changed packet does not fit its buffer");
    Check(Load(s.buffer.data() + total - 4) == total, "the trailer does not end with the packet size");
    CheckItems(p, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Sample s;
    // The tag is one of -1 to 3 and goes to the view's constructor unchecked here.
    const LONG tag = in.ConsumeIntegralInRange<LONG>(-1, 3);
    const size_t cb = in.ConsumeIntegralInRange<size_t>(0, 2048);
    s.buffer = in.ConsumeBytes<BYTE>(cb);
    // ConsumeBytes returns fewer bytes when the input runs out; zero padding keeps the buffer
    // exactly cb bytes long.
    if (s.buffer.size() < cb)
        s.buffer.resize(cb, 0);
    // The view keeps a pointer to s; s is declared first, so it is destroyed after p.
    CPacketSample p(tag, &s);
    CheckItems(p, s);
    (void)p.HasPayload();
    (void)p.GetPayload();
    (void)p.GetFreeSpace();
    // The loop runs from -1 to the item count, so an index on each side of the valid range is also
    // asked, with at most 9 calls.
    for (int i = -1; i <= p.GetItemCount() && i < 8; ++i)
        (void)p.IsGuidItem(i);

    for (int step = 0; step < 8 && in.remaining_bytes(); ++step) {
        // Snapshot for the rule that a refused change writes nothing; any result other than S_OK,
        // S_FALSE included, counts as refused.
        const std::vector<BYTE> before = s.buffer;
        const int what = in.ConsumeIntegralInRange<int>(0, 3);
        if (what == 0) {
            const auto items = Items(p);
            // -1 and the item count itself are indexes outside the range.
            const int i = in.ConsumeIntegralInRange<int>(-1, p.GetItemCount());
            const DWORD newSize =
                in.ConsumeBool() ? in.ConsumeIntegralInRange<DWORD>(0, 512) : in.ConsumeIntegral<DWORD>();
            const HRESULT hr = p.ResizeItem(i, newSize);
            if (hr != S_OK) {
                Check(s.buffer == before, "a refused resize wrote the buffer");
                continue;
            }
            CheckPacket(p, s);
            Check(p.GetItemSize(i) == newSize, "a resized item does not have its new size");
            const auto after = Items(p);
            Check(after.size() == items.size(), "a resize changed the item count");
            for (size_t k = 0; k < items.size(); ++k) {
                if (int(k) == i) {
                    // The resized item keeps its first min(old, new) bytes: with an old size of 10
                    // and a new size of 4, the first 4 bytes must match.
                    const size_t kept = std::min<size_t>(items[k].size(), newSize);
                    Check(kept == 0 || std::memcmp(after[k].data(), items[k].data(), kept) == 0,
                          "a resize lost item bytes");
                } else {
                    Check(after[k] == items[k], "a resize changed another item");
                }
            }
        } else if (what == 1) {
            const auto items = Items(p);
            Sample frame;
            frame.buffer = in.ConsumeBytes<BYTE>(in.ConsumeIntegralInRange<size_t>(0, 600));
            // The actual length runs from -1 to one past the frame's buffer, so negative and
            // oversized lengths reach Rebuild.
            frame.actual = in.ConsumeIntegralInRange<LONG>(-1, static_cast<LONG>(frame.buffer.size()) + 1);
            // One draw in eight rebuilds with no frame at all.
            const bool none = in.ConsumeIntegralInRange<int>(0, 7) == 0;
            const HRESULT hr = p.Rebuild(none ? nullptr : &frame, in.ConsumeBool());
            if (hr != S_OK) {
                Check(s.buffer == before, "a refused rebuild wrote the buffer");
                continue;
            }
            CheckPacket(p, s);
            Check(Items(p) == items, "a rebuild changed the items");
            const LONG f = none ? 0 : frame.actual;
            if (f > 0)
                Check(p.GetPayload() && std::memcmp(p.GetPayload(), frame.buffer.data(), size_t(f)) == 0,
                      "a rebuilt frame holds other bytes");
        } else if (what == 2) {
            DWORD chain[VLPK_TRAILER_DWORDS];
            const int n = in.ConsumeIntegralInRange<int>(-1, 40);
            // Chain values are drawn from 1 upward, so no entry is zero; n runs from -1 to 40,
            // past the trailer's capacity.
            for (DWORD& c : chain)
                c = in.ConsumeIntegralInRange<DWORD>(1, 0xFFFFFFFFu);
            const auto items = Items(p);
            const HRESULT hr = p.WriteTrailer(chain, n);
            if (hr != S_OK) {
                Check(s.buffer == before, "a refused trailer wrote the buffer");
                continue;
            }
            Check(Items(p) == items, "a trailer changed the items");
            int got = -1;
            DWORD read[VLPK_TRAILER_DWORDS];
            // A written trailer must read back with a chain of 1 to VLPK_TRAILER_DWORDS entries.
            if (p.ReadTrailer(read, &got) == S_OK)
                Check(got >= 1 && got <= int(VLPK_TRAILER_DWORDS), "a trailer chain of impossible length");
        } else {
            DWORD read[VLPK_TRAILER_DWORDS];
            int got = -1;
            (void)p.ReadTrailer(read, &got);
            // got starts at -1 and is checked whatever ReadTrailer returns, so ReadTrailer must
            // set it to a valid length even when it fails.
            Check(got >= 0 && got <= int(VLPK_TRAILER_DWORDS), "a trailer chain of impossible length");
            Check(s.buffer == before, "reading the trailer wrote the buffer");
        }
    }
    return 0;
}
