// The allocator state machine, properties, GetBuffer and the return of
// samples, for both allocator classes.
#include <cstring>
#include <thread>
#include <vector>
#include "test_allocator_fixture.h"
#include "framework/media_type.h"

// Each TYPED_TEST below runs once for every class in AllocatorClasses.
TYPED_TEST_SUITE(AllocatorTest, AllocatorClasses);

TYPED_TEST(AllocatorTest, StartsWithoutProperties)
{
    // A new allocator has no properties and holds only the fixture's one reference.
    EXPECT_EQ(this->obj->GetState(), ALLOC_NO_PROPERTIES);
    EXPECT_EQ(this->Refs(), 1u);
    ALLOCATOR_PROPERTIES p{};
    LONG n = 7;
    // n and s are preset to non-zero values, so the checks below show that the failing calls clear
    // their out parameters.
    IMediaSample* s = reinterpret_cast<IMediaSample*>(1);
    EXPECT_EQ(this->alloc->GetProperties(&p), VFW_E_BUFFER_NOTSET);
    EXPECT_EQ(this->alloc->GetFreeCount(&n), VFW_E_BUFFER_NOTSET);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), VFW_E_BUFFER_NOTSET);
    EXPECT_EQ(s, nullptr);
    // Without properties, Commit and Decommit answer E_FAIL rather than VFW_E_BUFFER_NOTSET.
    EXPECT_EQ(this->alloc->Commit(), E_FAIL);
    EXPECT_EQ(this->alloc->Decommit(), E_FAIL);
    EXPECT_EQ(this->alloc->GetProperties(nullptr), E_POINTER);
    EXPECT_EQ(this->alloc->GetFreeCount(nullptr), E_POINTER);
    EXPECT_EQ(this->alloc->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
    EXPECT_EQ(this->alloc->ReleaseBuffer(nullptr), E_POINTER);
}

TYPED_TEST(AllocatorTest, AnswersItsInterfacesAndName)
{
    IMemAllocator* a = nullptr;
    IMemAllocatorEx* ex = nullptr;
    IUnknown* u1 = nullptr;
    IUnknown* u2 = nullptr;
    ASSERT_EQ(this->alloc->QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(this->alloc->QueryInterface(IID_IMemAllocatorEx, reinterpret_cast<void**>(&ex)), S_OK);
    ASSERT_EQ(ex->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
    EXPECT_EQ(u1, u2);
    // The four interface pointers plus the fixture's reference make five. u1 equals u2 because
    // IUnknown gives the object's one identity.
    EXPECT_EQ(this->Refs(), 5u);
    for (IUnknown* p : {static_cast<IUnknown*>(a), static_cast<IUnknown*>(ex), u1, u2})
        p->Release();
    // none is preset, so the check shows that a refused QueryInterface nulls the out pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(this->alloc->QueryInterface(IID_IMediaSample, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    const std::string name = this->obj->GetObjectName();
    EXPECT_TRUE(name == "CMemoryAllocatorT" || name == "CGreedMemoryAllocator") << name;
}

TEST(AllocatorCreate, CreateFunctionsGiveOneReference)
{
    // Each create function refuses a null out pointer and returns one reference: an AddRef
    // followed by two Releases reaches zero.
    for (auto create : {&CreateMemoryAllocatorT, &CreateGreedAllocator}) {
        EXPECT_EQ(create(nullptr), E_POINTER);
        IMemAllocator* a = nullptr;
        ASSERT_EQ(create(&a), S_OK);
        ALLOCATOR_PROPERTIES p{};
        EXPECT_EQ(a->GetProperties(&p), VFW_E_BUFFER_NOTSET);
        a->AddRef();
        EXPECT_EQ(a->Release(), 1u);
        EXPECT_EQ(a->Release(), 0u);
    }
}

struct PropsCase {
    ALLOCATOR_PROPERTIES request;
    HRESULT hr;
    ALLOCATOR_PROPERTIES actual;
};

TYPED_TEST(AllocatorTest, SetPropertiesNormalisesOrRefuses)
{
    // Case one traced: alignment 6 becomes 8, prefix 20 + 1000 = 1020 rounds up to 1024, so
    // cbBuffer becomes 1004. In case two, 16 + 1000 is already a multiple of 8. Alignment 0
    // becomes 1.
    const PropsCase cases[] = {
        {{2, 1000, 6, 20}, S_OK, {2, 1004, 8, 20}},
        {{2, 1000, 6, 16}, S_OK, {2, 1000, 8, 16}},
        {{1, 1, 0, 0}, S_OK, {1, 1, 1, 0}},
        {{0, 1000, 1, 0}, VFW_E_SIZENOTSET, {}},
        {{-3, 1000, 1, 0}, VFW_E_SIZENOTSET, {}},
        {{2, 0, 1, 0}, VFW_E_SIZENOTSET, {}},
        {{2, -5, 1, 0}, VFW_E_SIZENOTSET, {}},
        {{2, 1000, -4, 0}, VFW_E_BADALIGN, {}},
        {{2, 1000, (1 << 30) + 1, 0}, VFW_E_BADALIGN, {}},
        // A negative prefix or sizes that leave the LONG range describe no buffer.
        {{2, 1000, 1, -1}, E_INVALIDARG, {}},
        {{2, 0x7FFFFFFF, 16, 16}, E_INVALIDARG, {}},
        {{2, 0x7FFFFF00, 1 << 30, 0}, E_INVALIDARG, {}},
    };
    for (const auto& c : cases) {
        // act is preset to nines, so each refusal shows that act is zeroed, as it is compared with
        // {}.
        ALLOCATOR_PROPERTIES req = c.request, act{9, 9, 9, 9};
        EXPECT_EQ(this->alloc->SetProperties(&req, &act), c.hr) << c.request.cBuffers << " " << c.request.cbBuffer;
        EXPECT_EQ(std::memcmp(&act, &c.actual, sizeof(act)), 0);
    }
    // Refused requests leave the allocator as it was.
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED);
    // The properties are those of the last accepted request, {1, 1, 0, 0} normalised, because the
    // later refusals changed nothing.
    ALLOCATOR_PROPERTIES got{};
    EXPECT_EQ(this->alloc->GetProperties(&got), S_OK);
    EXPECT_EQ(got.cBuffers, 1);
    EXPECT_EQ(got.cbBuffer, 1);
}

TYPED_TEST(AllocatorTest, SetPropertiesAcceptsOneRecordForBoth)
{
    ALLOCATOR_PROPERTIES p{3, 100, 16, 0};
    // Passing one record as both request and result works: 100 rounds up to alignment 16, giving
    // 112.
    EXPECT_EQ(this->alloc->SetProperties(&p, &p), S_OK);
    EXPECT_EQ(p.cBuffers, 3);
    EXPECT_EQ(p.cbBuffer, 112);
    EXPECT_EQ(this->alloc->SetProperties(&p, nullptr), E_POINTER);
    EXPECT_EQ(this->alloc->SetProperties(nullptr, &p), E_POINTER);
}

TYPED_TEST(AllocatorTest, CommitTakesASelfReferenceAndDecommitGivesItBack)
{
    this->Commit(3);
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_IDLE);
    // Commit adds a self reference, so there are two; a second Commit adds none.
    EXPECT_EQ(this->Refs(), 2u);
    EXPECT_EQ(this->FreeCount(), 3);
    EXPECT_EQ(this->alloc->Commit(), S_OK);
    EXPECT_EQ(this->Refs(), 2u);

    ALLOCATOR_PROPERTIES req{4, 10, 1, 0}, act{1, 1, 1, 1};
    // A committed allocator refuses new properties and zeroes the result record.
    EXPECT_EQ(this->alloc->SetProperties(&req, &act), VFW_E_ALREADY_COMMITTED);
    EXPECT_EQ(act.cBuffers, 0);
    EXPECT_EQ(act.cbBuffer, 0);

    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED);
    EXPECT_EQ(this->Refs(), 1u);
    // A second Decommit still succeeds; afterwards GetFreeCount reports not committed and zeroes
    // n.
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    LONG n = 5;
    EXPECT_EQ(this->alloc->GetFreeCount(&n), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(n, 0);
    // Commit again after a decommit.
    EXPECT_EQ(this->alloc->Commit(), S_OK);
    // Commit again rebuilds all three buffers from the kept properties.
    EXPECT_EQ(this->FreeCount(), 3);
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
}

TYPED_TEST(AllocatorTest, SamplesCoverAlignedBuffers)
{
    this->Commit(3, 1000, 64, 24);
    std::vector<IMediaSample*> held;
    for (int i = 0; i < 3; ++i) {
        IMediaSample* s = nullptr;
        ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(s->GetPointer(&p), S_OK);
        // The prefix alignment holds: the pointer minus 24 is a multiple of 64.
        EXPECT_EQ(s->GetSize(), 1000);  // 24 + 1000 is already a multiple of 64
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) - 24) % 64, 0u);
        // Each buffer, prefix included, gets its own byte; the loop below shows that the buffers
        // do not overlap.
        std::memset(p - 24, 0xA0 + i, 24 + 1000);  // prefix and buffer are ours
        EXPECT_EQ(s->GetActualDataLength(), 0);
        held.push_back(s);
    }
    for (size_t i = 0; i < held.size(); ++i) {
        BYTE* p = nullptr;
        held[i]->GetPointer(&p);
        EXPECT_EQ(p[-24], 0xA0 + i);
        EXPECT_EQ(p[999], 0xA0 + i);
    }
    // With all three samples out the state is ALLOC_COMMITTED_BUSY.
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_BUSY);
    for (IMediaSample* s : held)
        EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_IDLE);
    EXPECT_EQ(this->FreeCount(), 3);
    this->alloc->Decommit();
}

TYPED_TEST(AllocatorTest, NoWaitOnExhaustedAllocatorTimesOut)
{
    this->Commit(2);
    IMediaSample *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&a, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    ASSERT_EQ(this->alloc->GetBuffer(&b, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    // A third no-wait request, with both buffers out, returns VFW_E_TIMEOUT, nulls c and switches
    // the state to ALLOC_EXHAUSTED.
    EXPECT_EQ(this->alloc->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(this->obj->GetState(), ALLOC_EXHAUSTED);
    EXPECT_EQ(this->alloc->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(this->FreeCount(), 0);
    a->Release();
    // One return moves the state from exhausted to busy, and the freed buffer then serves c.
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_BUSY);
    ASSERT_EQ(this->alloc->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    b->Release();
    c->Release();
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_IDLE);
    this->alloc->Decommit();
}

TYPED_TEST(AllocatorTest, DecommitWaitsForTheLastSample)
{
    this->Commit(2);
    IMediaSample* s = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    // With a sample out, Decommit succeeds but only marks the decommit as pending; the self
    // reference stays until the sample comes back.
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMIT_PENDING);
    EXPECT_EQ(this->Refs(), 2u);
    IMediaSample* t = nullptr;
    EXPECT_EQ(this->alloc->GetBuffer(&t, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    LONG n = 3;
    EXPECT_EQ(this->alloc->GetFreeCount(&n), VFW_E_NOT_COMMITTED);
    ALLOCATOR_PROPERTIES req{1, 1, 1, 0}, act{};
    // While the decommit is pending, properties are refused with VFW_E_BUFFERS_OUTSTANDING.
    EXPECT_EQ(this->alloc->SetProperties(&req, &act), VFW_E_BUFFERS_OUTSTANDING);
    // The sample still works while the decommit is pending.
    BYTE* p = nullptr;
    ASSERT_EQ(s->GetPointer(&p), S_OK);
    std::memset(p, 1, 1024);
    // The last return completes the decommit and drops the self reference.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED);
    EXPECT_EQ(this->Refs(), 1u);
    // Bookkeeping for a buffer is refused once nothing is committed.
    IMemAllocator* other = nullptr;
    ASSERT_EQ(CreateMemoryAllocatorT(&other), S_OK);
    ALLOCATOR_PROPERTIES one{1, 16, 1, 0}, got{};
    ASSERT_EQ(other->SetProperties(&one, &got), S_OK);
    ASSERT_EQ(other->Commit(), S_OK);
    IMediaSample* foreign = nullptr;
    ASSERT_EQ(other->GetBuffer(&foreign, nullptr, nullptr, 0), S_OK);
    // A decommitted allocator answers E_ABORT to ReleaseBuffer, here for a sample from another
    // allocator.
    EXPECT_EQ(this->alloc->ReleaseBuffer(foreign), E_ABORT);
    foreign->Release();
    other->Decommit();
    other->Release();
}

TYPED_TEST(AllocatorTest, CommitDuringPendingDecommitResumes)
{
    this->Commit(1);
    IMediaSample* s = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    // Commit during a pending decommit cancels it: the state comes back as ALLOC_EXHAUSTED with
    // the one buffer still out.
    EXPECT_EQ(this->alloc->Commit(), S_OK);
    EXPECT_EQ(this->obj->GetState(), ALLOC_EXHAUSTED);
    EXPECT_EQ(this->Refs(), 2u);  // no second self reference
    s->Release();
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_IDLE);
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    EXPECT_EQ(this->Refs(), 1u);
}

TYPED_TEST(AllocatorTest, CommittedAllocatorOutlivesItsLastOutsideReference)
{
    this->Commit(1);
    IMediaSample* s = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(this->alloc->Decommit(), S_OK);
    // obj is nulled after the release, so the fixture keeps no pointer to an object that is about
    // to be freed.
    this->obj->Release();  // only the self reference keeps it now
    this->obj = nullptr;
    // The last sample's return completes the decommit and frees the allocator
    // (the sanitizer build proves nothing is touched afterwards or leaked).
    EXPECT_EQ(s->Release(), 0u);
}

TYPED_TEST(AllocatorTest, PendingMediaTypeGoesToTheNextSampleOnly)
{
    this->Commit(2);
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2);
    IMemAllocatorEx* ex = nullptr;
    ASSERT_EQ(this->alloc->QueryInterface(IID_IMemAllocatorEx, reinterpret_cast<void**>(&ex)), S_OK);
    // The pending type goes to exactly one GetBuffer: a receives it, and b reports S_FALSE with a
    // null type.
    EXPECT_EQ(ex->SetPendingMediaType(&mt), S_OK);
    IMediaSample *a = nullptr, *b = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(this->alloc->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(a->GetMediaType(&got), S_OK);
    EXPECT_TRUE(got->subtype == MEDIASUBTYPE_YUY2);
    DestroyMediaType(got);
    EXPECT_EQ(b->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    a->Release();
    b->Release();
    // A null type empties the pending one.
    EXPECT_EQ(ex->SetPendingMediaType(&mt), S_OK);
    // A null type set after a real one clears it before any sample takes it.
    EXPECT_EQ(ex->SetPendingMediaType(nullptr), S_OK);
    ASSERT_EQ(this->alloc->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(a->GetMediaType(&got), S_FALSE);
    a->Release();
    ex->Release();
    this->alloc->Decommit();
}

TYPED_TEST(AllocatorTest, ReusedSampleStartsClean)
{
    this->Commit(1);
    IMediaSample* s = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME t0 = 5, t1 = 9;
    // Time, sync point, length and type are set here. The next GetBuffer returns the same single
    // buffer with all of them reset.
    s->SetTime(&t0, &t1);
    s->SetSyncPoint(TRUE);
    s->SetActualDataLength(100);
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, &MEDIATYPE_Audio, nullptr);
    s->SetMediaType(&mt);
    s->Release();
    ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(s->GetTime(&t0, &t1), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(s->GetActualDataLength(), 0);
    AM_MEDIA_TYPE* got = nullptr;
    EXPECT_EQ(s->GetMediaType(&got), S_FALSE);
    s->Release();
    this->alloc->Decommit();
}

namespace {

// Counts notifications; optionally checks, from another thread, that the
// allocator's lock is free while the notification runs (a callback that
// waited for such a thread would otherwise deadlock).
class CountingNotify : public IMemAllocatorNotifyCallbackTemp {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // The two accepted IIDs hand out this and count a reference.
        if (riid == IID_IUnknown || riid == IID_IMemAllocatorNotifyCallbackTemp) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release never deletes: the object lives on the test's stack, and refs only counts.
    ULONG Release() override { return --refs; }
    HRESULT NotifyRelease() override
    {
        ++calls;
        if (lock) {
            bool free = false;
            // The probe runs on another thread, so a successful try shows that a thread other than
            // the caller could take the lock during the callback.
            std::thread probe([&] {
                free = lock->try_lock();
                if (free)
                    lock->unlock();
            });
            probe.join();
            lockFree += free ? 1 : 0;
        }
        return S_OK;
    }

    // refs starts at one for the test's own reference, so the allocator's hold shows as two.
    std::atomic<ULONG> refs{1};
    std::atomic<int> calls{0};
    CObjectLock* lock = nullptr;
    std::atomic<int> lockFree{0};
};

}  // namespace

TYPED_TEST(AllocatorTest, NotifyReleaseOnEveryReturnWhileBusy)
{
    CountingNotify cb;
    EXPECT_EQ(this->alloc->SetNotify(&cb), S_OK);
    EXPECT_EQ(cb.refs, 2u);
    EXPECT_EQ(this->alloc->SetNotify(&cb), S_OK);
    // Setting the same callback twice keeps refs at two, so references do not stack.
    EXPECT_EQ(cb.refs, 2u);
    this->Commit(2);
    IMediaSample *a = nullptr, *b = nullptr;
    this->alloc->GetBuffer(&a, nullptr, nullptr, 0);
    this->alloc->GetBuffer(&b, nullptr, nullptr, 0);
    a->Release();
    b->Release();
    EXPECT_EQ(cb.calls, 2);
    // An idle allocator is not notified by a stray ReleaseBuffer.
    this->alloc->GetBuffer(&a, nullptr, nullptr, 0);
    a->Release();
    EXPECT_EQ(cb.calls, 3);
    // A stray ReleaseBuffer on an idle allocator returns S_OK but sends no notification.
    EXPECT_EQ(this->alloc->ReleaseBuffer(a), S_OK);
    EXPECT_EQ(cb.calls, 3);
    EXPECT_EQ(this->alloc->SetNotify(nullptr), S_OK);
    EXPECT_EQ(cb.refs, 1u);
    this->alloc->Decommit();
}

TYPED_TEST(AllocatorTest, NotifyReleaseRunsWithoutTheAllocatorLock)
{
    CountingNotify cb;
    // The probe watches the allocator's own object lock.
    cb.lock = &this->obj->ObjectLock();
    this->alloc->SetNotify(&cb);
    this->Commit(2);
    IMediaSample *s = nullptr, *t = nullptr;
    ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(this->alloc->GetBuffer(&t, nullptr, nullptr, 0), S_OK);
    s->Release();                                    // the sample's last Release
    EXPECT_EQ(this->alloc->ReleaseBuffer(t), S_OK);  // a direct call
    t->Release();
    // Three notifications: the last Release of s, the direct ReleaseBuffer of t, then the last
    // Release of t; the lock was free during each.
    EXPECT_EQ(cb.calls, 3);
    EXPECT_EQ(cb.lockFree, 3);
    this->alloc->SetNotify(nullptr);
    this->alloc->Decommit();
}

TYPED_TEST(AllocatorTest, DestructionReleasesTheCallback)
{
    CountingNotify cb;
    this->alloc->SetNotify(&cb);
    this->Commit(1);
    this->alloc->Decommit();
    this->obj->Release();
    this->obj = nullptr;
    // The final release of the allocator gives back its callback reference, leaving only the
    // test's own.
    EXPECT_EQ(cb.refs, 1u);
}

// Requests the normalisation accepts but no process can hold: Commit fails
// with E_OUTOFMEMORY before asking for the memory, and the allocator stays
// usable.
TYPED_TEST(AllocatorTest, ImpossibleRequestsFailCommitCleanly)
{
    // Each case passes SetProperties but is too large to commit. (1 << 20) + 1 buffers of 16 bytes
    // is only about 16 MiB in total, so the buffer count itself must be checked. (1 << 20) * (1 <<
    // 28) is 2^48 bytes.
    const ALLOCATOR_PROPERTIES cases[] = {
        {0x7FFFFFFF, 1, 1, 0},
        {(1 << 20) + 1, 16, 1, 0},
        {1 << 20, 1 << 28, 1, 0},
        {1 << 19, 0x7FFF0000, 1 << 16, 0},
    };
    for (const auto& c : cases) {
        ALLOCATOR_PROPERTIES req = c, act{};
        ASSERT_EQ(this->alloc->SetProperties(&req, &act), S_OK) << c.cBuffers;
        EXPECT_EQ(this->alloc->Commit(), E_OUTOFMEMORY) << c.cBuffers;
        EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED);
        // A failed Commit takes no self reference and leaves the state decommitted.
        EXPECT_EQ(this->Refs(), 1u);
        IMediaSample* s = nullptr;
        EXPECT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
    }
    // A normal request then commits on the same allocator, which shows it stayed usable.
    this->Commit(2);
    EXPECT_EQ(this->FreeCount(), 2);
    this->alloc->Decommit();
}
