// The pause filter's test graph and the packet and type builders.
#include "haltgate_fixture.h"

#include <cstring>
#include "framework/media_type.h"
#include "framework/pack_format.h"
#include "framework/packet_sample.h"
#include "framework/raw_format.h"

namespace {

// Grows the vector to cover [at, at + n) with the new bytes zero, then copies; writing past the
// end leaves a zeroed gap, and n of 0 skips memcpy so an empty source's data pointer is never
// passed to it.
void Put(std::vector<BYTE>& v, size_t at, const void* p, size_t n)
{
    if (v.size() < at + n)
        v.resize(at + n);
    if (n)
        std::memcpy(v.data() + at, p, n);
}
void PutDword(std::vector<BYTE>& v, size_t at, DWORD d)
{
    // Four bytes in the machine's own byte order, the same order GetDword reads back.
    Put(v, at, &d, 4);
}
DWORD GetDword(const std::vector<BYTE>& v, size_t at)
{
    DWORD d = 0;
    // Yields 0 when the four bytes are not all inside the vector, so walking a short or broken
    // packet reads zeros rather than past the end.
    if (at + 4 <= v.size())
        std::memcpy(&d, v.data() + at, 4);
    return d;
}

}  // namespace

CTestMediaType MakePackType(REFERENCE_TIME avg, const std::vector<WAVEFORMATEX>& audio)
{
    // The video stream's entry: the type's GUIDs and sizes at the PackEntry offsets, fixed-size
    // samples 1, temporal compression 0, the format pointer field 0, and the format block itself
    // copied at PackEntry::kSize, so the entry is kSize + cbFormat bytes.
    CTestMediaType video = MakeVideoType(16, 8, avg);
    const AM_MEDIA_TYPE& mt = *video.get();
    std::vector<BYTE> entry;
    Put(entry, PackEntry::kMajorType, &mt.majortype, 16);
    Put(entry, PackEntry::kSubtype, &mt.subtype, 16);
    PutDword(entry, PackEntry::kFixedSizeSamples, 1);
    PutDword(entry, PackEntry::kTemporalCompression, 0);
    PutDword(entry, PackEntry::kSampleSize, mt.lSampleSize);
    Put(entry, PackEntry::kFormatType, &mt.formattype, 16);
    PutDword(entry, PackEntry::kUnk, 0);
    PutDword(entry, PackEntry::kFormatBytes, mt.cbFormat);
    PutDword(entry, PackEntry::kFormatPointer, 0);
    Put(entry, PackEntry::kSize, mt.pbFormat, mt.cbFormat);
    std::vector<BYTE> block(16);
    const DWORD cbVideo = static_cast<DWORD>(entry.size());
    // The 16-byte block head holds the whole size, 1, the audio stream count and the video entry's
    // size; each audio stream follows as 18 bytes of WAVEFORMATEX, so two streams give 16 +
    // cbVideo + 36.
    PutDword(block, 0, 16 + cbVideo + 18 * static_cast<DWORD>(audio.size()));
    PutDword(block, 4, 1);
    PutDword(block, 8, static_cast<DWORD>(audio.size()));
    PutDword(block, 12, cbVideo);
    Put(block, 16, entry.data(), entry.size());
    for (size_t i = 0; i < audio.size(); ++i)
        Put(block, 16 + cbVideo + 18 * i, &audio[i], 18);
    CTestMediaType t;
    // The block becomes the format of an interleaved type with a GUID_NULL format type; a failure
    // is reported through EXPECT, and the type is returned anyway.
    EXPECT_EQ(S_OK, AssembleMediaType(t.get(), &MEDIATYPE_Interleaved, &MEDIASUBTYPE_VLPK, &GUID_NULL,
                                      static_cast<ULONG>(block.size()), block.data()));
    return t;
}

std::vector<BYTE> MakePacket(const std::vector<BYTE>& frame, const std::vector<std::vector<BYTE>>& items)
{
    // The 24-byte head: magic at 0, total size at 4, 7 at 8, item count at 12, frame size at 16,
    // and 0 at 20, which PacketPcmSizes counts as bytes between the head and the frame; the frame
    // follows at 24, then each item as a DWORD size and its data.
    std::vector<BYTE> p(24);
    PutDword(p, 0, VLPK_MAGIC);
    PutDword(p, 8, 7);
    PutDword(p, 12, static_cast<DWORD>(items.size()));
    PutDword(p, 16, static_cast<DWORD>(frame.size()));
    PutDword(p, 20, 0);
    Put(p, 24, frame.data(), frame.size());
    for (const auto& item : items) {
        const size_t at = p.size();
        PutDword(p, at, static_cast<DWORD>(item.size()));
        Put(p, at + 4, item.data(), item.size());
    }
    // Rounds up to a multiple of four (69 becomes 72), then appends VLPK_TRAILER_BYTES zeros; the
    // total goes both at offset 4 and into the last DWORD.
    p.resize((p.size() + 3) & ~size_t{3});
    const DWORD total = static_cast<DWORD>(p.size() + VLPK_TRAILER_BYTES);
    p.resize(total, 0);
    PutDword(p, 4, total);
    PutDword(p, total - 4, total);
    return p;
}

std::vector<BYTE> AudioItem(const std::vector<BYTE>& head, const std::vector<BYTE>& pcm)
{
    std::vector<BYTE> v;
    // The item is 4 + head + PCM bytes: AudioItem({9}, 16 bytes) is 21 bytes, and PacketPcmSizes
    // gets 21 - 4 - 1 = 16 back.
    PutDword(v, 0, static_cast<DWORD>(head.size()));
    Put(v, 4, head.data(), head.size());
    Put(v, 4 + head.size(), pcm.data(), pcm.size());
    return v;
}

std::vector<BYTE> GuidItem(const std::vector<BYTE>& extra)
{
    std::vector<BYTE> v;
    Put(v, 0, &GUID_VLPK_GuidItem, 16);
    Put(v, 16, extra.data(), extra.size());
    return v;
}

std::vector<DWORD> PacketPcmSizes(const std::vector<BYTE>& packet)
{
    std::vector<DWORD> sizes;
    const DWORD n = GetDword(packet, 12);
    // Items start after the head, the offset-20 count and the frame; the walk stops at the item
    // count or when the next size DWORD would not fit.
    size_t at = 24 + GetDword(packet, 20) + GetDword(packet, 16);
    for (DWORD i = 0; i < n && at + 4 <= packet.size(); ++i) {
        const DWORD cb = GetDword(packet, at);
        // A GUID item is told apart by its first 16 data bytes; every other item counts as audio.
        const bool guid = cb >= 16 && std::memcmp(packet.data() + at + 4, &GUID_VLPK_GuidItem, 16) == 0;
        if (!guid)
            sizes.push_back(cb - 4 - GetDword(packet, at + 4));
        at += 4 + cb;
    }
    return sizes;
}

ScriptStep Payload(std::vector<BYTE> bytes, REFERENCE_TIME start, REFERENCE_TIME duration)
{
    ScriptStep s;
    s.payload = std::move(bytes);
    s.start = start;
    s.stop = start + duration;
    return s;
}

void HaltgateGraph::SetUp()
{
    // ASSERT_NO_FATAL_FAILURE ends SetUp when Open failed, before the IHaltgate query on a filter
    // that was never made.
    ASSERT_NO_FATAL_FAILURE(Open(VG_REGSVR_TOOL, VG_HALTGATE_SO, CLSID_CoHaltgate, u"Haltgate"));
    ASSERT_EQ(S_OK, filter.As(&gate));
}

void HaltgateGraph::TearDown()
{
    // Drops the IHaltgate reference before Close takes the graph down.
    gate = nullptr;
    Close();
}

std::vector<GraphEvent> HaltgateGraph::Events()
{
    std::vector<GraphEvent> all;
    GraphEvent e{};
    // A timeout of 0 makes GetEvent return at once on an empty queue; each call drains the queue,
    // so tests also call this just to throw away events they are not checking.
    while (events->GetEvent(&e.code, &e.p1, &e.p2, 0) == S_OK) {
        all.push_back(e);
        events->FreeEventParams(e.code, e.p1, e.p2);
    }
    return all;
}
