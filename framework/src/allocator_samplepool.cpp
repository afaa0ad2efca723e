// The pool of sample objects of an allocator.
#include "framework/allocator_samplepool.h"

#include <cstring>
#include <new>

namespace {

// Rounds n up to a multiple of a, which must be nonzero. For example, n = 40 and a = 16 gives 55 /
// 16 * 16 = 48.
size_t RoundUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}

}  // namespace

void* CSamplePool::NewObject() const
{
    return ::operator new(m_cbObject, std::align_val_t(m_cbAlign), std::nothrow);
}

void CSamplePool::DeleteObject(void* p) const
{
    ::operator delete(p, std::align_val_t(m_cbAlign));
}

bool CSamplePool::InBlock(void* p) const
{
    const BYTE* b = static_cast<const BYTE*>(p);
    // The block spans one stride per object made by Allocate; objects from Grow lie outside it and
    // are freed one by one.
    return m_pBlock && b >= m_pBlock && b < m_pBlock + RoundUp(m_cbObject, m_cbAlign) * static_cast<size_t>(m_nBlock);
}

bool CSamplePool::Allocate(LONG n)
{
    FreeAll();
    if (n <= 0)
        return true;
    const size_t stride = RoundUp(m_cbObject, m_cbAlign);
    const size_t count = static_cast<size_t>(n);
    // Keeping count at or below SIZE_MAX / 2 / stride stops stride * count from overflowing in the
    // block allocation.
    if (count > SIZE_MAX / 2 / stride)
        return false;
    m_pArray = new (std::nothrow) void*[count];
    if (!m_pArray)
        return false;
    m_pBlock = static_cast<BYTE*>(::operator new(stride* count, std::align_val_t(m_cbAlign), std::nothrow));
    if (!m_pBlock) {
        delete[] m_pArray;
        m_pArray = nullptr;
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        m_pArray[i] = m_pBlock + i * stride;
    // Each of the n objects starts free, and the block's count is kept so that InBlock can tell
    // block objects from grown ones.
    m_nBlock = m_nCapacity = m_nCreated = m_nFree = n;
    return true;
}

bool CSamplePool::Grow()
{
    if (m_nCreated == m_nCapacity) {
        // Every object is out, so no entry of the old array needs keeping.
        const LONG cap = m_nCapacity ? m_nCapacity * 2 : 1;
        void** array = new (std::nothrow) void*[static_cast<size_t>(cap)];
        if (!array)
            return false;
        delete[] m_pArray;
        m_pArray = array;
        m_nCapacity = cap;
    }
    void* object = NewObject();
    if (!object)
        return false;
    // Grow is reached only with no free entries, so the new object becomes entry 0 and the only
    // free one.
    m_pArray[0] = object;
    ++m_nCreated;
    m_nFree = 1;
    return true;
}

void* CSamplePool::Pop()
{
    if (m_nFree == 0 && !Grow())
        return nullptr;
    // Objects come back last in, first out, and each is zeroed over m_cbObject bytes before it is
    // handed out.
    void* object = m_pArray[--m_nFree];
    std::memset(object, 0, m_cbObject);
    return object;
}

void CSamplePool::Push(void* object)
{
    if (object && m_nFree < m_nCapacity)
        m_pArray[m_nFree++] = object;
}

void CSamplePool::FreeAll()
{
    // The free objects are the first entries; when all are back that is all.
    for (LONG i = 0; i < m_nFree; ++i)
        if (!InBlock(m_pArray[i]))
            DeleteObject(m_pArray[i]);
    // The block goes as one allocation, with the same alignment it was made with.
    if (m_pBlock)
        ::operator delete(m_pBlock, std::align_val_t(m_cbAlign));
    delete[] m_pArray;
    m_pArray = nullptr;
    m_pBlock = nullptr;
    m_nBlock = m_nCapacity = m_nCreated = m_nFree = 0;
}
