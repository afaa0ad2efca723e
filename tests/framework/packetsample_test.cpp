// The packet view of a sample buffer: layout, items, trailer, rebuilding
// with a new frame, resizing items, linked frames; buffers whose sizes do
// not fit are refused without touching memory outside them.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "fake_sample.h"
#include "framework/pack_format.h"
#include "framework/packet_sample.h"
#include "framework/packet_sample_guarded.h"
#include "framework/packet_sample_time.h"
#include "framework/raw_format.h"

namespace {

// At and Put copy a DWORD through memcpy, so offsets need not be 4-byte aligned.
DWORD At(const CFakeSample& s, size_t off)
{
    DWORD v;
    std::memcpy(&v, &s.buffer[off], 4);
    return v;
}

void Put(CFakeSample& s, size_t off, DWORD v)
{
    std::memcpy(&s.buffer[off], &v, 4);
}

// Writes a packet (magic, tag 0) with the given extra and frame sizes and
// items; item k is filled with the byte 0x10 * (k + 1).
size_t WritePacket(CFakeSample& s, DWORD extra, DWORD frame, const std::vector<DWORD>& items)
{
    // Layout written: 0 magic, 8 tag, 12 item count, 16 frame size, 20 extra size, then extra and
    // frame bytes (0xF0) from 24, then items as a length DWORD plus data. Offset 4, the total, is
    // left as the buffer had it.
    Put(s, 0, VLPK_MAGIC);
    Put(s, 8, 0);
    Put(s, 12, static_cast<DWORD>(items.size()));
    Put(s, 16, frame);
    Put(s, 20, extra);
    std::memset(&s.buffer[24], 0xF0, extra + frame);
    size_t pos = 24 + extra + frame;
    for (size_t k = 0; k < items.size(); ++k) {
        Put(s, pos, items[k]);
        std::memset(&s.buffer[pos + 4], int(0x10 * (k + 1)), items[k]);
        pos += 4 + items[k];
    }
    return pos;
}

// Reads the 32 DWORDs of the 128-byte trailer that ends at total.
std::vector<DWORD> Trailer(const CFakeSample& s, DWORD total)
{
    std::vector<DWORD> t;
    for (DWORD i = 0; i < 32; ++i)
        t.push_back(At(s, total - 128 + 4 * i));
    return t;
}

}  // namespace

TEST(PacketSample, NewPacket)
{
    CFakeSample s(1000);
    s.actual = 77;
    // Tag 5 makes the constructor write a fresh head. Total 152 is the 24-byte head plus the
    // 128-byte trailer, whose last DWORD holds the total and whose other DWORDs are 0; the
    // sample's actual length stays 77.
    CPacketSample p(5, &s);
    EXPECT_TRUE(p.IsPacketForm());
    EXPECT_EQ(At(s, 0), VLPK_MAGIC);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.buffer.data()), 4), "VLPK");
    EXPECT_EQ(At(s, 4), 152u);
    EXPECT_EQ(At(s, 8), 5u);
    EXPECT_EQ(p.GetItemCount(), 0);
    EXPECT_EQ(p.GetPacketSize(), 152u);
    std::vector<DWORD> t = Trailer(s, 152);
    EXPECT_EQ(t[31], 152u);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(t[i], 0u);
    EXPECT_EQ(s.actual, 77);
    int n = -1;
    // With no output array, ReadTrailer still reports the count, 1: only the total.
    EXPECT_EQ(p.ReadTrailer(nullptr, &n), S_OK);
    EXPECT_EQ(n, 1);
}

TEST(PacketSample, LayoutAndItems)
{
    CFakeSample s(1000);
    WritePacket(s, 3, 10, {5, 7});
    CPacketSample p(-1, &s);
    ASSERT_TRUE(p.IsPacketForm());
    // 3 extra and 10 frame bytes put item 0's length at 37; item 1 follows 9 bytes later, and the
    // items end at 57. That rounds to 60, plus 128 gives 188.
    EXPECT_EQ(p.GetPacketSize(), 188u);
    EXPECT_EQ(At(s, 4), 188u);
    EXPECT_EQ(p.GetItemCount(), 2);
    BYTE* base = s.buffer.data();
    EXPECT_EQ(p.GetItem(0), base + 24 + 13 + 4);
    EXPECT_EQ(p.GetItem(1), base + 24 + 13 + 9 + 4);
    EXPECT_EQ(p.GetItemSize(0), 5u);
    EXPECT_EQ(p.GetItemSize(1), 7u);
    EXPECT_EQ(p.GetItemsEndOffset(), 57u);
    // Index 2, one past the last item, returns where the next item's data would start; index 3 and
    // negative indexes return null.
    EXPECT_EQ(p.GetItem(2), base + 57 + 4);
    EXPECT_EQ(p.GetItem(3), nullptr);
    EXPECT_EQ(p.GetItem(-1), nullptr);
    EXPECT_EQ(p.GetItemSize(2), 0u);
    // (1000 - 57 - 132) & ~3 is 808.
    EXPECT_EQ(p.GetFreeSpace(), (1000 - 57 - 132) & ~3);
    EXPECT_TRUE(p.HasPayload());
    // The payload starts after the 3 extra bytes, at 27.
    EXPECT_EQ(p.GetPayload(), base + 27);
}

TEST(PacketSample, BareForm)
{
    CFakeSample s(200);
    // Bare layout without magic: total, item count, frame size, 8 frame bytes at 12, then item 0's
    // length at 20 and its data at 24.
    Put(s, 0, 60);  // cbTotal as the writer gave it
    Put(s, 4, 1);
    Put(s, 8, 8);
    Put(s, 20, 6);  // one item of 6 bytes after the 8 frame bytes
    CPacketSample p(-1, &s);
    ASSERT_TRUE(p.IsBareForm());
    EXPECT_EQ(p.GetItemCount(), 1);
    EXPECT_EQ(p.GetItemSize(0), 6u);
    EXPECT_EQ(p.GetItem(0), s.buffer.data() + 24);
    EXPECT_EQ(p.GetPayload(), s.buffer.data() + 12);
    EXPECT_EQ(p.GetPacketSize(), 60u);
    // 200 - 30 - 4 gives 166.
    EXPECT_EQ(p.GetFreeSpace(), 200 - 30 - 4);
    const std::vector<BYTE> before = s.buffer;
    // The bare form is read-only: each write is refused with E_UNEXPECTED and the buffer is
    // compared unchanged.
    EXPECT_EQ(p.WriteTrailer(nullptr, 0), E_UNEXPECTED);
    EXPECT_EQ(p.ResizeItem(0, 2), E_UNEXPECTED);
    EXPECT_EQ(p.Rebuild(nullptr, false), E_UNEXPECTED);
    EXPECT_EQ(p.ReadTrailer(nullptr, nullptr), S_FALSE);
    EXPECT_EQ(s.buffer, before);
}

TEST(PacketSample, EmptyView)
{
    // A view with no sample reports nothing and refuses changes.
    CPacketSample p(-1, nullptr);
    EXPECT_EQ(p.GetItemCount(), 0);
    EXPECT_EQ(p.GetItem(0), nullptr);
    EXPECT_EQ(p.GetPacketSize(), 0u);
    EXPECT_EQ(p.GetItemsEndOffset(), 0u);
    EXPECT_FALSE(p.HasPayload());
    EXPECT_EQ(p.GetPayload(), nullptr);
    EXPECT_EQ(p.MergeLinkedSample(true), S_FALSE);
    EXPECT_EQ(p.WriteTrailer(nullptr, 0), E_UNEXPECTED);
}

TEST(PacketSample, ResizeItem)
{
    CFakeSample s(300);
    WritePacket(s, 0, 4, {5, 7, 3});
    CPacketSample p(-1, &s);
    // Writes the total at offset 4, which WritePacket leaves out, before the trailer is written.
    p.UpdatePacketSize();
    const DWORD chain[3] = {11, 22, 0};
    ASSERT_EQ(p.WriteTrailer(chain, 3), S_OK);
    std::vector<BYTE> before = s.buffer;
    // Resizing to the current size is S_FALSE and writes nothing; sizes beyond the free space, bad
    // indexes and a size that would go negative as a signed value are all refused without writes.
    EXPECT_EQ(p.ResizeItem(1, 7), S_FALSE);
    EXPECT_EQ(s.buffer, before);
    EXPECT_EQ(p.ResizeItem(1, 7 + p.GetFreeSpace() + 1), E_OUTOFMEMORY);
    EXPECT_EQ(p.ResizeItem(1, 0x80000000u), E_OUTOFMEMORY);  // no signed wrap
    EXPECT_EQ(p.ResizeItem(3, 1), E_INVALIDARG);             // no such item
    EXPECT_EQ(p.ResizeItem(-1, 1), E_INVALIDARG);
    EXPECT_EQ(s.buffer, before);

    // Growing item 1 from 7 to 20 bytes moves item 2 right with its bytes intact.
    ASSERT_EQ(p.ResizeItem(1, 20), S_OK);
    EXPECT_EQ(p.GetItemSize(1), 20u);
    EXPECT_EQ(p.GetItemSize(2), 3u);
    EXPECT_EQ(p.GetItem(2)[0], 0x30);
    EXPECT_EQ(p.GetItem(2)[2], 0x30);
    EXPECT_EQ(p.GetItem(0)[4], 0x10);
    const DWORD total = At(s, 4);
    // Items end at 24 + 4 + 9 + 24 + 7, which is 68 (the + 3 and & ~3 round up to 4), and adding
    // 128 gives 196.
    EXPECT_EQ(total, ((24u + 4 + 9 + 24 + 7 + 3) & ~3u) + 128);
    std::vector<DWORD> t = Trailer(s, total);
    EXPECT_EQ(t[31], total);
    EXPECT_EQ(t[30], 0u);  // only cbTotal
    ASSERT_EQ(p.ResizeItem(1, 1), S_OK);
    EXPECT_EQ(p.GetItem(2)[0], 0x30);
    // Shrinking item 1 to 1 byte ends the items at 49, with item 2 moved back intact.
    EXPECT_EQ(p.GetItemsEndOffset(), 24u + 4 + 9 + 5 + 7);
}

TEST(PacketSample, RebuildWithoutFrameMovesItemsAndKeepsTheChain)
{
    CFakeSample s(400);
    WritePacket(s, 2, 40, {6, 9});
    CPacketSample p(-1, &s);
    p.UpdatePacketSize();
    const DWORD chain[3] = {100, 200, 999};
    ASSERT_EQ(p.WriteTrailer(chain, 3), S_OK);
    EXPECT_TRUE(p.IsChained());
    // Rebuilding without a frame drops the 40 frame bytes and keeps the 2 extra ones, so items
    // start at 26.
    ASSERT_EQ(p.Rebuild(nullptr, false), S_OK);
    EXPECT_EQ(At(s, 16), 0u);
    EXPECT_EQ(p.GetItem(0), s.buffer.data() + 26 + 4);
    EXPECT_EQ(p.GetItem(1)[8], 0x20);
    EXPECT_FALSE(p.HasPayload());
    const DWORD total = p.GetPacketSize();
    // Items end at 26 + 10 + 13, which is 49, rounded up to 52, plus 128 gives 180.
    EXPECT_EQ(total, ((26u + 10 + 13 + 3) & ~3u) + 128);
    DWORD read[32];
    int n = 0;
    // The chain keeps its first entries, and the last is replaced by the new total.
    ASSERT_EQ(p.ReadTrailer(read, &n), S_OK);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(read[0], 100u);
    EXPECT_EQ(read[1], 200u);
    EXPECT_EQ(read[2], total);
}

TEST(PacketSample, RebuildWithFrameData)
{
    CFakeSample s(400), frame(64);
    WritePacket(s, 0, 0, {6});
    for (int i = 0; i < 64; ++i)
        frame.buffer[i] = static_cast<BYTE>(0x80 + i);
    frame.actual = 50;
    CPacketSample p(-1, &s);
    // s was built without linking, so the frame's 50 bytes are copied inline and the frame size
    // field becomes 50.
    ASSERT_EQ(p.Rebuild(&frame, true), S_OK);  // cannot link: the frame goes inline
    EXPECT_EQ(At(s, 16), 50u);
    EXPECT_EQ(std::memcmp(p.GetPayload(), frame.buffer.data(), 50), 0);
    EXPECT_EQ(p.GetItemSize(0), 6u);
    EXPECT_EQ(p.GetItem(0)[5], 0x10);

    // A frame whose length does not describe its own buffer is refused.
    const std::vector<BYTE> before = s.buffer;
    frame.actual = 65;
    // A length past the 64-byte buffer, a negative length and a failing buffer fetch are each
    // refused before anything is written.
    EXPECT_EQ(p.Rebuild(&frame, false), E_INVALIDARG);
    frame.actual = -1;
    EXPECT_EQ(p.Rebuild(&frame, false), E_INVALIDARG);
    frame.actual = 64;
    frame.pointerResult = E_FAIL;
    EXPECT_EQ(p.Rebuild(&frame, false), E_FAIL);
    EXPECT_EQ(s.buffer, before);
}

// A packet that already overfills its buffer has negative free space: it
// takes no larger frame (an unsigned comparison would let any frame in).
TEST(PacketSample, RebuildRefusesFramesThatDoNotFit)
{
    // 24 head bytes plus items of 4 + 4 and 4 + 96 fill all 132 bytes, leaving no room for the
    // trailer.
    CFakeSample s(24 + 8 + 100), frame(64);
    WritePacket(s, 0, 0, {4, 96});
    frame.actual = 10;
    CPacketSample p(-1, &s);
    ASSERT_LT(p.GetFreeSpace(), 0);
    const std::vector<BYTE> before = s.buffer;
    EXPECT_EQ(p.Rebuild(&frame, false), E_OUTOFMEMORY);
    EXPECT_EQ(s.buffer, before);
    // Exactly the room there is.
    CFakeSample t(400);
    WritePacket(t, 0, 0, {6});
    CPacketSample q(-1, &t);
    // A frame exactly as large as the free space fits; one byte more is refused.
    frame.actual = q.GetFreeSpace();
    CFakeSample big(q.GetFreeSpace() + 1);
    big.actual = q.GetFreeSpace() + 1;
    EXPECT_EQ(q.Rebuild(&big, false), E_OUTOFMEMORY);
    big.actual = q.GetFreeSpace();
    EXPECT_EQ(q.Rebuild(&big, false), S_OK);
    EXPECT_LE(q.GetPacketSize(), 400u);
}

TEST(PacketSample, RebuildRefusesFrameLengthsOutsideTheFrameBuffer)
{
    // A careless upstream sample's length is no byte count of its buffer:
    // negative (it would pass the room check) or beyond its own size.
    for (LONG length : {-1, -1000, 65, 0x7FFFFFFF}) {
        // Fresh buffers each pass, so a partial write in one case cannot hide in the next.
        CFakeSample s(400), frame(64);
        WritePacket(s, 0, 4, {6, 3});
        frame.actual = length;
        const std::vector<BYTE> before = s.buffer;
        CPacketSample p(-1, &s);
        EXPECT_EQ(p.Rebuild(&frame, false), E_INVALIDARG) << length;
        EXPECT_EQ(s.buffer, before) << length;
    }
}

TEST(PacketSample, LinkedFrames)
{
    // The second argument lets s accept a linked sample.
    CFakeSample s(400, true), frame(32);
    std::memset(frame.buffer.data(), 0x5C, 32);
    frame.actual = 32;
    WritePacket(s, 0, 0, {6});
    {
        CPacketSample p(-1, &s);
        // The frame is kept as a linked sample rather than copied, so the frame size field is 0
        // and the payload points into the frame's own buffer.
        ASSERT_EQ(p.Rebuild(&frame, true), S_OK);
        EXPECT_EQ(s.linked, &frame);
        EXPECT_EQ(At(s, 16), 0u);
        EXPECT_TRUE(p.HasPayload());
        EXPECT_EQ(p.GetPayload(), frame.buffer.data());
    }
    CPacketSample p(-1, &s);
    // Merging copies the 32 linked bytes inline, keeps the item, drops the link and gives back its
    // reference on the frame; a second merge finds no link and returns S_FALSE.
    ASSERT_EQ(p.MergeLinkedSample(true), S_OK);
    EXPECT_EQ(s.linked, nullptr);
    EXPECT_EQ(At(s, 16), 32u);
    EXPECT_EQ(p.GetPayload()[31], 0x5C);
    EXPECT_EQ(p.GetItem(0)[0], 0x10);
    EXPECT_EQ(frame.refs, 1u);
    EXPECT_EQ(p.MergeLinkedSample(true), S_FALSE);
}

TEST(PacketSample, MergeWithoutLinkChangesNothing)
{
    CFakeSample s(400);
    WritePacket(s, 0, 8, {6});
    const std::vector<BYTE> before = s.buffer;
    CPacketSample p(-1, &s);
    EXPECT_EQ(p.MergeLinkedSample(true), S_FALSE);
    EXPECT_EQ(s.buffer, before);
}

TEST(PacketSample, TrailerChainIsAtMost32)
{
    CFakeSample s(400);
    // The 40-byte item puts the total at 196.
    WritePacket(s, 0, 0, {40});  // the 33rd DWORD back lies in the item, not the head
    CPacketSample p(-1, &s);
    p.UpdatePacketSize();
    const DWORD total = At(s, 4);
    for (DWORD i = 0; i < 33; ++i)
        Put(s, total - 4 - 4 * i, 1000 + i);
    DWORD chain[32];
    int n = 0;
    // Only the last 32 DWORDs count: chain[31] is the one just before the total, 1000, and
    // chain[0] is the 32nd back, 1031.
    EXPECT_EQ(p.ReadTrailer(chain, &n), S_OK);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(chain[31], 1000u);
    EXPECT_EQ(chain[0], 1031u);
    DWORD many[40];
    for (DWORD i = 0; i < 40; ++i)
        many[i] = i + 1;
    // Writing 40 entries keeps a chain of 32 that starts with many[0] and ends with the total.
    ASSERT_EQ(p.WriteTrailer(many, 40), S_OK);
    EXPECT_EQ(p.ReadTrailer(chain, &n), S_OK);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(chain[0], 1u);
    EXPECT_EQ(chain[31], total);
}

TEST(PacketSample, GuidItems)
{
    CFakeSample s(400);
    WritePacket(s, 0, 0, {20, 8, 16});
    CPacketSample p(-1, &s);
    // An item counts when its data holds the whole 16-byte GUID at its start; a longer 20-byte
    // item qualifies too.
    std::memcpy(p.GetItem(0), &GUID_VLPK_GuidItem, 16);
    std::memcpy(p.GetItem(1), &GUID_VLPK_GuidItem, 8);  // too short to hold it
    std::memcpy(p.GetItem(2), &GUID_VLPK_GuidItem, 16);
    EXPECT_TRUE(p.IsGuidItem(0));
    EXPECT_FALSE(p.IsGuidItem(1));
    EXPECT_TRUE(p.IsGuidItem(2));
    EXPECT_FALSE(p.IsGuidItem(3));
    EXPECT_FALSE(p.IsGuidItem(-1));
}

// Sizes from upstream that point outside the buffer: the view has no items,
// no payload and no chain, and refuses every change without writing.
TEST(PacketSample, SizesBeyondTheBufferAreRefused)
{
    struct Case {
        const char* what;
        void (*make)(CFakeSample&);
    } cases[] = {
        {"extra", [](CFakeSample& s) { WritePacket(s, 0, 0, {4}), Put(s, 20, 0xFFFFFFF0u); }},
        {"frame", [](CFakeSample& s) { WritePacket(s, 0, 0, {4}), Put(s, 16, 257); }},
        {"frame+extra",
         [](CFakeSample& s) { WritePacket(s, 0, 0, {4}), Put(s, 16, 0x80000000u), Put(s, 20, 0x80000000u); }},
        {"item",
         [](CFakeSample& s) {
             WritePacket(s, 0, 0, {4, 8}), Put(s, 32, 250);
         }},
        {"item wraps", [](CFakeSample& s) { WritePacket(s, 0, 0, {4}), Put(s, 24, 0xFFFFFFFDu); }},
        {"count",
         [](CFakeSample& s) {
             // The count claims far more items than the buffer holds.
             WritePacket(s, 0, 0, {4, 4}), Put(s, 12, 0x7FFFFFFF);
         }},
        {"bare frame", [](CFakeSample& s) { Put(s, 0, 40), Put(s, 4, 0), Put(s, 8, 0xFFFFFFFFu); }},
        {"bare items", [](CFakeSample& s) { Put(s, 0, 40), Put(s, 4, 3), Put(s, 8, 0), Put(s, 12, 300); }},
    };
    for (const auto& c : cases) {
        // Linking is allowed here, so the S_FALSE from merging comes from the bad sizes.
        CFakeSample s(256, true);
        c.make(s);
        const std::vector<BYTE> before = s.buffer;
        CPacketSample p(-1, &s);
        EXPECT_EQ(p.GetItemCount(), 0) << c.what;
        EXPECT_EQ(p.GetItem(0), nullptr) << c.what;
        EXPECT_EQ(p.GetItemSize(0), 0u) << c.what;
        EXPECT_FALSE(p.IsGuidItem(0)) << c.what;
        EXPECT_FALSE(p.HasPayload()) << c.what;
        EXPECT_EQ(p.GetPayload(), nullptr) << c.what;
        EXPECT_EQ(p.GetItemsEndOffset(), 0u) << c.what;
        EXPECT_LT(p.GetFreeSpace(), 0) << c.what;
        EXPECT_EQ(p.GetPacketSize(), 0u) << c.what;
        EXPECT_EQ(p.ResizeItem(0, 1), E_UNEXPECTED) << c.what;
        EXPECT_EQ(p.Rebuild(nullptr, false), E_UNEXPECTED) << c.what;
        EXPECT_EQ(p.WriteTrailer(nullptr, 0), E_UNEXPECTED) << c.what;
        EXPECT_EQ(p.MergeLinkedSample(true), S_FALSE) << c.what;
        EXPECT_EQ(s.buffer, before) << c.what;
    }
}

TEST(PacketSample, TrailerTotalsOutsideTheBufferHaveNoChain)
{
    // A total of 0, 4 or 127 leaves no room for the 128-byte trailer, and 257 or all ones pass the
    // 256-byte buffer; the 0x01 fill would show up as a chain if one were read.
    for (DWORD total : {0u, 4u, 127u, 257u, 0xFFFFFFFFu}) {
        CFakeSample s(256);
        WritePacket(s, 0, 0, {});
        Put(s, 4, total);
        std::memset(&s.buffer[100], 0x01, 156);
        CPacketSample p(-1, &s);
        DWORD chain[32];
        int n = -1;
        EXPECT_EQ(p.ReadTrailer(chain, &n), S_FALSE) << total;
        EXPECT_EQ(n, 0);
    }
}

TEST(PacketSample, BuffersTooSmallForAHead)
{
    CFakeSample tiny(20), three(3), small(100);
    // 20 bytes cannot hold the 24-byte head, so nothing is written; 3 bytes fit neither form.
    CPacketSample w(1, &tiny);  // no room for a head: nothing written
    EXPECT_FALSE(w.IsPacketForm());
    EXPECT_EQ(At(tiny, 0), 0u);
    CPacketSample r(-1, &three);
    EXPECT_FALSE(r.IsPacketForm() || r.IsBareForm());
    // 100 bytes hold the head but not the 152 bytes that need the trailer.
    CPacketSample s(1, &small);  // a head but no room for the trailer
    EXPECT_TRUE(s.IsPacketForm());
    EXPECT_LT(s.GetFreeSpace(), 0);
    EXPECT_EQ(s.WriteTrailer(nullptr, 0), E_UNEXPECTED);
}

TEST(PacketGuarded, FillZeroMove)
{
    BYTE b[16];
    // These helpers return false for a null pointer with a non-zero count and true for a zero
    // count with null pointers; the move handles overlap like memmove.
    EXPECT_TRUE(GuardedFill(b, 0x7E, sizeof(b)));
    EXPECT_EQ(b[15], 0x7E);
    EXPECT_TRUE(GuardedZero(b + 4, 4));
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[8], 0x7E);
    for (int i = 0; i < 16; ++i)
        b[i] = static_cast<BYTE>(i);
    EXPECT_TRUE(GuardedMove(b + 2, b, 10));  // overlapping
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[11], 9);
    EXPECT_FALSE(GuardedFill(nullptr, 0, 1));
    EXPECT_FALSE(GuardedMove(nullptr, b, 1));
    EXPECT_TRUE(GuardedMove(nullptr, nullptr, 0));
}

TEST(PacketTime, FormatReferenceTime)
{
    struct Case {
        REFERENCE_TIME t;
        const char* text;
    } cases[] = {
        {12345678, "1.234'5678"},
        {10000000, "1.000"},
        {-12345678, "-1.234'5678"},
        {-5000, "-0.000'5000"},
        {0, "0.000"},
        {10000000000000000LL, "1000000000.000"},
        {-10000000, "-1.000"},
        {9999, "0.000'9999"},
        {10000000000000001LL, "1000000000.000'0001"},
        {-10000000000000000LL, "-1000000000.000"},
    };
    char text[32];
    for (const auto& c : cases)
        EXPECT_STREQ(FormatReferenceTime(c.t, text), c.text) << c.t;
    // A null buffer returns null; the extreme values fit in 32 bytes.
    EXPECT_EQ(FormatReferenceTime(1, nullptr), nullptr);
    EXPECT_NE(FormatReferenceTime(INT64_MAX, text), nullptr);
    EXPECT_LT(std::strlen(text), 32u);
    EXPECT_NE(FormatReferenceTime(INT64_MIN, text), nullptr);
    EXPECT_LT(std::strlen(text), 32u);
}

namespace {

// An 'iavs'/'VLPK' type with one YUY2 video stream of the given frame time.
std::vector<BYTE> PackBlock(REFERENCE_TIME avg)
{
    AM_MEDIA_TYPE v;
    PrepareMediaType(&v, nullptr, nullptr);
    // A 320x240 YUY2 VideoInfo type whose frame time is set before its fields are copied into the
    // entry.
    EXPECT_EQ(InitRawVideoMediaType(&v, MAKEFOURCC('Y', 'U', 'Y', '2'), &FORMAT_VideoInfo, 320, 240, 0), S_OK);
    SetAvgTimePerFrame(&v, avg);
    std::vector<BYTE> block(16 + 72 + v.cbFormat);
    // 16-byte head: block size, 1, 0, and the entry size, 72 plus the format bytes.
    const DWORD head[4] = {static_cast<DWORD>(block.size()), 1, 0, 72 + v.cbFormat};
    std::memcpy(block.data(), head, 16);
    BYTE* e = block.data() + 16;
    std::memcpy(e + PackEntry::kMajorType, &v.majortype, 16);
    std::memcpy(e + PackEntry::kSubtype, &v.subtype, 16);
    std::memcpy(e + PackEntry::kFixedSizeSamples, &v.bFixedSizeSamples, 4);
    std::memcpy(e + PackEntry::kSampleSize, &v.lSampleSize, 4);
    std::memcpy(e + PackEntry::kFormatType, &v.formattype, 16);
    std::memcpy(e + PackEntry::kFormatBytes, &v.cbFormat, 4);
    std::memcpy(e + PackEntry::kSize, v.pbFormat, v.cbFormat);
    // Everything has been copied into block, so v's contents can be freed.
    FreeMediaTypeContents(&v);
    return block;
}

}  // namespace

TEST(PacketTime, PackFrameDuration)
{
    std::vector<BYTE> block = PackBlock(400000);
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, &MEDIATYPE_Interleaved, &MEDIASUBTYPE_VLPK);
    // mt only points at block's memory and is never freed here; block owns it.
    mt.cbFormat = static_cast<ULONG>(block.size());
    mt.pbFormat = block.data();
    EXPECT_EQ(GetPackFrameDuration(&mt), 400000);
    // The duration is read only for an Interleaved major type with the VLPK subtype, and only when
    // an entry is present; a null type also reads 0.
    mt.majortype = MEDIATYPE_Stream;
    EXPECT_EQ(GetPackFrameDuration(&mt), 0);
    mt.majortype = MEDIATYPE_Interleaved;
    mt.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_EQ(GetPackFrameDuration(&mt), 0);
    mt.subtype = MEDIASUBTYPE_VLPK;
    const DWORD none[4] = {16, 0, 0, 0};
    mt.cbFormat = 16;
    mt.pbFormat = reinterpret_cast<BYTE*>(const_cast<DWORD*>(none));
    EXPECT_EQ(GetPackFrameDuration(&mt), 0);
    EXPECT_EQ(GetPackFrameDuration(nullptr), 0);
}
