// Size of the processor's largest cache, from CPUID leaves 2 and 4.
#include <atomic>

#include "pix/pix_core.h"

// Leaf-2 descriptor bytes paired with cache sizes in bytes, sorted from largest down and ended by
// a zero descriptor. PixLookupCacheDescriptor returns the first row whose byte the processor
// reports, so the largest listed size wins.
const PixCacheDescriptor PixCacheDescriptorTable[56] = {
    {0xec, 24u << 20},  {0xeb, 18u << 20},  {0x4d, 16u << 20},  {0xea, 12u << 20},
    {0x4c, 12u << 20},  {0xe4, 8u << 20},   {0xde, 8u << 20},   {0x4b, 8u << 20},
    {0x47, 8u << 20},   {0x4e, 6u << 20},   {0x4a, 6u << 20},   {0xe3, 4u << 20},
    {0xdd, 4u << 20},   {0xd8, 4u << 20},   {0x49, 4u << 20},   {0x29, 4u << 20},
    {0x46, 4u << 20},   {0x48, 3u << 20},   {0xe2, 2u << 20},   {0xdc, 2u << 20},
    {0xd7, 2u << 20},   {0xd2, 2u << 20},   {0x25, 2u << 20},   {0x7d, 2u << 20},
    {0x85, 2u << 20},   {0x45, 2u << 20},   {0xd6, 1u << 20},   {0xd1, 1u << 20},
    {0x23, 1u << 20},   {0x87, 1u << 20},   {0x7c, 1u << 20},   {0x78, 1u << 20},
    {0x84, 1u << 20},   {0x44, 1u << 20},   {0xd0, 512u << 10}, {0x22, 512u << 10},
    {0x7b, 512u << 10}, {0x80, 512u << 10}, {0x86, 512u << 10}, {0x3e, 512u << 10},
    {0x7f, 512u << 10}, {0x83, 512u << 10}, {0x43, 512u << 10}, {0x3d, 384u << 10},
    {0x21, 256u << 10}, {0x7a, 256u << 10}, {0x82, 256u << 10}, {0x3c, 256u << 10},
    {0x3f, 256u << 10}, {0x42, 256u << 10}, {0x3a, 192u << 10}, {0x79, 128u << 10},
    {0x39, 128u << 10}, {0x3b, 128u << 10}, {0x41, 128u << 10}, {0, 0},
};

// Size code c: (c >> 4) << ((c & 15) + 18) bytes.
const uint8_t PixCacheCodeTable[44][2] = {
    {0xec, 0xc3}, {0xeb, 0x93}, {0x4d, 0x16}, {0xea, 0xc2}, {0x4c, 0xc2}, {0xe4, 0x15}, {0xde, 0x15}, {0x4b, 0x15},
    {0x47, 0x15}, {0x4e, 0x33}, {0x4a, 0x33}, {0xe3, 0x14}, {0xdd, 0x14}, {0xd8, 0x14}, {0x49, 0x14}, {0x29, 0x14},
    {0x46, 0x14}, {0x48, 0x32}, {0xe2, 0x13}, {0xdc, 0x13}, {0xd7, 0x13}, {0xd2, 0x13}, {0x25, 0x13}, {0x7d, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0xd6, 0x12}, {0xd1, 0x12}, {0x23, 0x12}, {0x87, 0x12}, {0x7c, 0x12}, {0x78, 0x12},
    {0x84, 0x12}, {0x44, 0x12}, {0xd0, 0x11}, {0x22, 0x11}, {0x7b, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3e, 0x11},
    {0x7f, 0x11}, {0x83, 0x11}, {0x43, 0x11}, {0, 0},
};

namespace {

// The descriptor bytes of CPUID leaf 2; false when there are none to use.
bool leaf2Descriptors(uint8_t bytes[16], int& count)
{
    int r[4];
    // A low EAX byte other than 1 makes this return false. That byte is not a descriptor, so k
    // starts at 1 for EAX.
    PixCpuid(r, 2, 0);
    if ((r[0] & 0xff) != 1)
        return false;
    count = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned v = static_cast<unsigned>(r[i]);
        // A register with bit 31 set is treated as all zero. At most 3 + 4 * 3 = 15 bytes are
        // gathered, which fits the 16-byte buffer.
        if (v & 0x80000000u)
            v = 0;
        if (v == 0)
            continue;
        for (int k = i == 0 ? 1 : 0; k < 4; ++k)
            bytes[count++] = static_cast<uint8_t>(v >> (8 * k));
    }
    // Zero bytes are kept, but neither table walk can match them, since both stop at a zero
    // descriptor.
    return count > 0;
}

bool contains(const uint8_t* bytes, int count, uint32_t d)
{
    for (int i = 0; i < count; ++i)
        if (bytes[i] == d)
            return true;
    return false;
}

// 1: not yet computed; afterwards the final status. The size is stored first.
std::atomic<int> gQueryStatus{1};
std::atomic<int> gCachedSize{0};

}  // namespace

// Unlike PixLeaf2CacheSize, this does no vendor check of its own.
int PixLookupCacheDescriptor(const PixCacheDescriptor* table)
{
    uint8_t bytes[16];
    int count = 0;
    if (!leaf2Descriptors(bytes, count))
        return -1;
    for (; table->descriptor != 0; ++table)
        if (contains(bytes, count, table->descriptor))
            return static_cast<int>(table->size);
    return -1;
}

int PixLeaf2CacheSize()
{
    if (!PixIsGenuineIntel())
        return -1;
    uint8_t bytes[16];
    int count = 0;
    if (!leaf2Descriptors(bytes, count))
        return -1;
    for (const auto& row : PixCacheCodeTable) {
        if (row[0] == 0)
            break;
        if (contains(bytes, count, row[0]))
            return static_cast<int>(static_cast<uint32_t>(row[1] >> 4) << ((row[1] & 15) + 18));
    }
    return -1;
}

PixStatus PixGetCacheSize(int* size)
{
    if (!size)
        return PixStsNullPtr;
    // Status 1 means the query has not run yet. The size is stored before the release store of the
    // status, so a reader whose acquire load sees that status also sees the size. Concurrent first
    // calls may each run the query.
    const int known = gQueryStatus.load(std::memory_order_acquire);
    if (known != 1) {
        *size = gCachedSize.load(std::memory_order_relaxed);
        return known;
    }
    int status;
    int found = 0;
    const int maxLeaf = PixHasCpuid() ? PixGetMaxCpuidLeaf() : 0;
    if (!PixHasCpuid() || maxLeaf < 2 || !PixIsGenuineIntel()) {
        status = PixStsNoCpuInfo;
    } else if (maxLeaf < 4) {
        const int s = PixLookupCacheDescriptor(PixCacheDescriptorTable);
        status = s >= 0 ? PixStsOk : PixStsNoCacheInfo;
        found = s >= 0 ? s : 0;
    } else {
        long long best = -1;
        // Leaf 4 lists one cache per subleaf until type 0 appears. Instruction caches (type 2) are
        // skipped, so best becomes the largest data or unified cache.
        for (int sub = 0; sub < 32; ++sub) {
            int r[4];
            PixCpuid(r, 4, sub);
            const unsigned type = static_cast<unsigned>(r[0]) & 0x1f;
            if (type == 0)
                break;
            if (type == 2)
                continue;
            const unsigned b = static_cast<unsigned>(r[1]);
            const long long ways = ((b >> 22) & 0x3ff) + 1;
            const long long parts = ((b >> 12) & 0x3ff) + 1;
            const long long line = (b & 0xfff) + 1;
            const long long sets = static_cast<long long>(static_cast<unsigned>(r[2])) + 1;
            const long long bytes = ways * parts * line * sets;
            if (bytes > best)
                best = bytes;
        }
        // Every product is at least 1, so best >= 0 holds exactly when at least one
        // non-instruction cache was listed.
        if (best >= 0) {
            status = PixStsOk;
            found = best > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(best);
        } else {
            status = PixStsNoCacheInfo;
        }
    }
    gCachedSize.store(found, std::memory_order_relaxed);
    gQueryStatus.store(status, std::memory_order_release);
    *size = found;
    return status;
}

void PixResetCacheSizeQuery()
{
    // Status 1 makes the next PixGetCacheSize run the query again.
    gQueryStatus.store(1, std::memory_order_release);
    gCachedSize.store(0, std::memory_order_relaxed);
}
