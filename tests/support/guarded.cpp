#include "guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace vgtest {

namespace {
size_t pageSize()
{
    static const size_t p = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return p;
}
}  // namespace

GuardedBuffer::GuardedBuffer(size_t bytes, GuardSide side) : bytes_(bytes)
{
    const size_t page = pageSize();
    const size_t body = (bytes + page - 1) / page * page;
    mapLen_ = body + 2 * page;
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
    data_ = side == GuardSide::After ? map_ + page + body - bytes : map_ + page;
}

GuardedBuffer::~GuardedBuffer()
{
    if (map_)
        munmap(map_, mapLen_);
}

GuardedImage::GuardedImage(int rowBytes, int height, int step, GuardSide side)
    : rowBytes_(rowBytes), height_(height), step_(step ? step : rowBytes),
      buf_(height > 0 ? static_cast<size_t>(height - 1) * static_cast<size_t>(step ? step : rowBytes) +
                            static_cast<size_t>(rowBytes)
                      : 0,
           side)
{
}

void GuardedImage::fillRandom(std::mt19937& rng)
{
    std::uniform_int_distribution<int> d(0, 255);
    for (size_t i = 0; i < buf_.size(); ++i)
        buf_.data()[i] = static_cast<uint8_t>(d(rng));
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
