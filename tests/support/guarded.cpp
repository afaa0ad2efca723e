#include "guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vgtest {

namespace {
size_t pageSize()
{
    static const size_t p = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return p;
}

// Mappings given back, kept per thread for the next buffer of the same
// length: the sweeps make hundreds of thousands of small guarded buffers,
// and mapping, protecting and unmapping each one (and faulting its pages
// in) cost far more than the checks. A kept mapping has its guard pages in
// place; its body is cleared when it is taken again, as a new mapping is.
class MappingCache {
public:
    ~MappingCache()
    {
        for (const Mapping& m : kept_)
            munmap(m.map, m.len);
        gone_ = true;
    }

    uint8_t* take(size_t len)
    {
        for (size_t i = kept_.size(); i-- > 0;) {
            if (kept_[i].len != len)
                continue;
            uint8_t* map = kept_[i].map;
            keptBytes_ -= len;
            kept_.erase(kept_.begin() + static_cast<ptrdiff_t>(i));
            return map;
        }
        return nullptr;
    }

    // Keeps the mapping, or unmaps it when it is large; the oldest kept
    // mappings go when the cache is full.
    void give(uint8_t* map, size_t len)
    {
        if (len > kMaxKeptBytes / 4) {
            munmap(map, len);
            return;
        }
        while (!kept_.empty() && (kept_.size() >= kMaxKept || keptBytes_ + len > kMaxKeptBytes)) {
            munmap(kept_.front().map, kept_.front().len);
            keptBytes_ -= kept_.front().len;
            kept_.erase(kept_.begin());
        }
        kept_.push_back({map, len});
        keptBytes_ += len;
    }

    // Set once the thread's cache has been destroyed: buffers released
    // after that (statics at exit) are unmapped at once.
    static thread_local bool gone_;

private:
    struct Mapping {
        uint8_t* map;
        size_t len;
    };
    static constexpr size_t kMaxKept = 64;
    static constexpr size_t kMaxKeptBytes = size_t{64} << 20;
    std::vector<Mapping> kept_;
    size_t keptBytes_ = 0;
};

thread_local bool MappingCache::gone_ = false;
thread_local MappingCache t_cache;

}  // namespace

GuardedBuffer::GuardedBuffer(size_t bytes, GuardSide side) : bytes_(bytes)
{
    const size_t page = pageSize();
    const size_t body = (bytes + page - 1) / page * page;
    mapLen_ = body + 2 * page;
    map_ = MappingCache::gone_ ? nullptr : t_cache.take(mapLen_);
    if (map_) {
        std::memset(map_ + page, 0, body);
    } else {
        void* m = mmap(nullptr, mapLen_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        map_ = static_cast<uint8_t*>(m);
        if (body != 0 && mprotect(map_ + page, body, PROT_READ | PROT_WRITE) != 0) {
            // The destructor does not run for a constructor that throws.
            munmap(map_, mapLen_);
            map_ = nullptr;
            throw std::runtime_error("mprotect failed");
        }
    }
    data_ = side == GuardSide::After ? map_ + page + body - bytes : map_ + page;
}

GuardedBuffer::~GuardedBuffer()
{
    if (!map_)
        return;
    if (MappingCache::gone_)
        munmap(map_, mapLen_);
    else
        t_cache.give(map_, mapLen_);
}

GuardedImage::GuardedImage(int rowBytes, int height, int step, GuardSide side)
    : rowBytes_(rowBytes), height_(height), step_(step ? step : rowBytes),
      buf_(height > 0 ? static_cast<size_t>(height - 1) * static_cast<size_t>(step ? step : rowBytes) +
                            static_cast<size_t>(rowBytes)
                      : 0,
           side)
{
}

void FillRandomBytes(std::mt19937& rng, uint8_t* p, size_t n)
{
    std::uniform_int_distribution<int> d(0, 255);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(d(rng));
}

void GuardedImage::fillRandom(std::mt19937& rng)
{
    FillRandomBytes(rng, buf_.data(), buf_.size());
}

void GuardedImage::fill(uint8_t value)
{
    if (buf_.size())
        std::memset(buf_.data(), value, buf_.size());
}

PageHole::PageHole(int middleProtection)
{
    const size_t page = pageSize();
    void* m = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        throw std::runtime_error("mmap failed");
    map_ = static_cast<uint8_t*>(m);
    if (mprotect(map_ + page, page, middleProtection) != 0) {
        munmap(map_, 3 * page);
        throw std::runtime_error("mprotect failed");
    }
}

PageHole::~PageHole()
{
    munmap(map_, 3 * pageSize());
}

size_t PageHole::bytes()
{
    return pageSize();
}

}  // namespace vgtest
