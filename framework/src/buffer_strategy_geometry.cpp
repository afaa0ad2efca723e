// Arithmetic shared by the allocator buffer strategies.
#include "framework/buffer_strategy_geometry.h"

#include "platform/vmem.h"

size_t AllocationGranularity()
{
    static const size_t gran = [] {
        SYSTEM_INFO si{};
        GetSystemInfo(&si);
        return si.dwAllocationGranularity ? static_cast<size_t>(si.dwAllocationGranularity) : size_t(65536);
    }();
    return gran;
}
