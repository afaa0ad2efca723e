// The ring buffer without a running graph: registration (alone and beside
// the stream buffer), the interface's settings and checks, the pins'
// allocator rules and the property page.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>
#include "framework/allocator_memory.h"
#include "framework/registration.h"
#include "holdtank_fixture.h"
#include "holdtank_page.h"
#include "low_buffer.h"
#include "platform/mapper.h"
#include "platform/proppage.h"
#include "registration_check.h"

namespace {

using holdtank::CHoldtankPage;

// {DA4E3DA0-...}\Instance\{vendor category}: the vendor category's entry.
bool VendorCategoryExists()
{
    // Only whether the key exists is checked: it is opened read-only under HKEY_CLASSES_ROOT and
    // closed at once, and any failure to open counts as absent.
    const std::u16string key =
        u"CLSID\\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\\Instance\\" + GuidKey(CLSID_VantrellFilterCategory);
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

CLSID ClassOf(IBaseFilter* f)
{
    // The result of GetClassID is ignored, so on failure the id stays GUID_NULL and the
    // comparisons in the caller fail.
    CLSID id = GUID_NULL;
    f->GetClassID(&id);
    return id;
}

// {43AE22D4-AFA3-4743-9E9C-D5C9BC69C0ED}: the stream buffer's filter.
VG_DEFINE_GUID(kTimeshelfFilter, 0x43AE22D4, 0xAFA3, 0x4743, 0x9E, 0x9C, 0xD5, 0xC9, 0xBC, 0x69, 0xC0, 0xED);

// RunRegsvr(true) unregisters and RunRegsvr(false) registers. The snapshot taken after an initial
// unregister is the baseline. Registering twice must leave single entries with the scripted names,
// and the mapper's pins In and Out. Unregistering must then bring the registry back to the
// baseline exactly.
TEST_F(HoldtankGraph, RegistersAsTheScriptsSayAndUnregistersCleanly)
{
    ASSERT_EQ(0, RunRegsvr(true));
    const RegistrySnapshot before = SnapshotRegistry();
    ASSERT_EQ(0, RunRegsvr(false));
    ASSERT_EQ(0, RunRegsvr(false));  // twice: still one entry each
    ExpectScriptedServer(SnapshotRegistry(),
                         {&holdtank::CLSID_CoHoldtank, u"Holdtank.CoHoldtank", u"Vantrell Ring Buffer Filter",
                          &holdtank::LIBID_HOLDTANKLib, u"Holdtank 1.0 Type Library", &holdtank::CLSID_HoldtankPage,
                          u"Holdtank.HoldtankPage", u"HoldtankPage Class"});
    ExpectMapped(holdtank::CLSID_CoHoldtank, u"Vantrell Ring Buffer Filter", {u"In", u"Out"});

    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before, SnapshotRegistry());
}

// Both libraries write the same vendor category entry. The ring filter answers IHoldtank and the
// stream buffer's filter does not.
TEST_F(HoldtankGraph, SharesTheRegistryWithTheStreamBuffer)
{
    ASSERT_EQ(0, RunRegsvr(VG_TIMESHELF2_SO, false));
    ComPtr<IBaseFilter> ring, stream;
    ASSERT_EQ(S_OK, CoCreateInstance(holdtank::CLSID_CoHoldtank, nullptr, CLSCTX_INPROC_SERVER, &ring));
    ASSERT_EQ(S_OK, CoCreateInstance(kTimeshelfFilter, nullptr, CLSCTX_INPROC_SERVER, &stream));
    EXPECT_EQ(holdtank::CLSID_CoHoldtank, ClassOf(ring));
    EXPECT_EQ(kTimeshelfFilter, ClassOf(stream));
    ComPtr<IHoldtank> asRing;
    EXPECT_EQ(S_OK, ring.As(&asRing));
    EXPECT_EQ(E_NOINTERFACE, stream.As(&asRing));
    // Every instance is released before either library is unregistered.
    ring = nullptr;
    stream = nullptr;
    asRing = nullptr;

    // Whichever library is unregistered first, the category entry disappears only when the second
    // one is unregistered.
    ASSERT_TRUE(VendorCategoryExists());
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_TRUE(VendorCategoryExists());
    ASSERT_EQ(0, RunRegsvr(VG_TIMESHELF2_SO, true));
    EXPECT_FALSE(VendorCategoryExists());
    // In the other order as well.
    ASSERT_EQ(0, RunRegsvr(false));
    ASSERT_EQ(0, RunRegsvr(VG_TIMESHELF2_SO, false));
    ASSERT_EQ(0, RunRegsvr(VG_TIMESHELF2_SO, true));
    EXPECT_TRUE(VendorCategoryExists());
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_FALSE(VendorCategoryExists());
}

// The defaults are a size of 16, buffering on, ring mode off and the ring unlocked. Setting the
// size it already has returns S_FALSE. A size of 0 is accepted while no pin is connected.
// EnableBuffering takes any nonzero value, such as 7, as on.
TEST_F(HoldtankGraph, SettingsAndTheirChecks)
{
    int n = 0;
    EXPECT_EQ(S_OK, tank->GetBufferSize(&n));
    EXPECT_EQ(16, n);
    EXPECT_EQ(E_POINTER, tank->GetBufferSize(nullptr));
    EXPECT_EQ(S_FALSE, tank->SetBufferSize(16));
    EXPECT_EQ(S_OK, tank->SetBufferSize(0));  // no pin connected
    EXPECT_EQ(S_OK, tank->SetBufferSize(16));

    LONG on = -1;
    EXPECT_EQ(S_OK, tank->IsEnabledBuffering(&on));
    EXPECT_EQ(1, on);
    EXPECT_EQ(S_FALSE, tank->IsEnabledRingMode(&on));
    EXPECT_EQ(0, on);
    EXPECT_EQ(S_FALSE, tank->IsLockRing(nullptr));
    EXPECT_EQ(S_OK, tank->EnableBuffering(7));
    EXPECT_EQ(S_OK, tank->IsEnabledBuffering(nullptr));
    EXPECT_EQ(S_OK, tank->EnableBuffering(0));
    EXPECT_EQ(S_FALSE, tank->IsEnabledBuffering(nullptr));

    // The offset: any finite value whose 100 ns count fits 64 bits.
    const double inf = std::numeric_limits<double>::infinity();
    // These bounds come from 100 ns ticks: 9.2e11 s is 9.2e18 ticks, below the int64 maximum of
    // about 9.22e18, while 9.3e11 s is 9.3e18 ticks and lies beyond it. NaN and the infinities are
    // rejected outright.
    for (double bad : {std::nan(""), inf, -inf, 1e12, -1e12, 9.3e11})
        EXPECT_EQ(E_INVALIDARG, tank->SetTimeOffset(bad)) << bad;
    double t = 0;
    EXPECT_EQ(E_POINTER, tank->GetTimeOffset(nullptr));
    EXPECT_EQ(S_OK, tank->GetTimeOffset(&t));
    EXPECT_EQ(0.0, t);
    EXPECT_EQ(S_OK, tank->SetTimeOffset(-2.25));
    EXPECT_EQ(S_OK, tank->GetTimeOffset(&t));
    EXPECT_EQ(-2.25, t);
    EXPECT_EQ(S_OK, tank->SetTimeOffset(9.2e11));
}

// The order of checks is null pointers first, then the ring's state, then the index. While the
// ring is unlocked, even index 5 or -1 gives VFW_E_WRONG_STATE rather than E_INVALIDARG.
TEST_F(HoldtankGraph, RingCallsCheckStateBeforeIndex)
{
    IMediaSample* s = nullptr;
    int cb = 0;
    LONG p = 0;
    EXPECT_EQ(E_POINTER, tank->GetRingSample(0, nullptr));
    EXPECT_EQ(E_POINTER, tank->GetRingSampleVB(0, nullptr, &p));
    EXPECT_EQ(E_POINTER, tank->GetRingSampleRGB32(0, &cb, nullptr));
    EXPECT_EQ(VFW_E_WRONG_STATE, tank->GetRingSample(5, &s));
    EXPECT_EQ(VFW_E_WRONG_STATE, tank->GetRingSampleVB(-1, &cb, &p));
    EXPECT_EQ(VFW_E_WRONG_STATE, tank->GetRingSampleRGB32(0, &cb, &p));

    int size = -1;
    EXPECT_EQ(S_FALSE, tank->LockRing(TRUE, &size));  // empty, locked all the same
    EXPECT_EQ(0, size);
    EXPECT_EQ(S_OK, tank->IsLockRing(nullptr));
    // Once an empty ring is locked, every index is out of range, including 0.
    for (int index : {-1, 0, 1}) {
        EXPECT_EQ(E_INVALIDARG, tank->GetRingSample(index, &s)) << index;
        EXPECT_EQ(E_INVALIDARG, tank->GetRingSampleVB(index, &cb, &p)) << index;
        EXPECT_EQ(E_INVALIDARG, tank->GetRingSampleRGB32(index, &cb, &p)) << index;
    }
    // The output values still read 0 after all the failed calls.
    EXPECT_EQ(0, cb);
    EXPECT_EQ(0, p);
    EXPECT_EQ(S_OK, tank->EnableRingMode(TRUE));
    EXPECT_EQ(S_OK, tank->EnableRingMode(FALSE));
    EXPECT_EQ(S_OK, tank->IsLockRing(nullptr));  // disabling keeps the lock
    EXPECT_EQ(S_OK, tank->ResetRing());

    int counts[4] = {-1, -1, -1, -1};
    EXPECT_EQ(S_OK, tank->GetBufferStat(&counts[0], &counts[1], &counts[2], &counts[3]));
    EXPECT_EQ(0, counts[0]);  // no allocator yet
    EXPECT_EQ(0, counts[1]);
    EXPECT_EQ(0, counts[2]);
    EXPECT_EQ(-1, counts[3]);  // cannot tell
    // All four outputs of GetBufferStat are optional.
    EXPECT_EQ(S_OK, tank->GetBufferStat(nullptr, nullptr, nullptr, nullptr));
}

// The input asks for 16 buffers, the ring size, of at least one byte each. NotifyAllocator raises
// an allocator with fewer buffers to 16 and leaves one with more, such as 20, as it is. Either way
// the buffer size of 512 is kept, and the first count from GetBufferStat reports the result.
TEST_F(HoldtankGraph, InputAsksForAndRaisesToTheRingSize)
{
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, in.As(&mem));
    ALLOCATOR_PROPERTIES req{};
    EXPECT_EQ(E_POINTER, mem->GetAllocatorRequirements(nullptr));
    EXPECT_EQ(S_OK, mem->GetAllocatorRequirements(&req));
    EXPECT_EQ(16, req.cBuffers);
    EXPECT_EQ(1, req.cbBuffer);
    EXPECT_EQ(1, req.cbAlign);
    EXPECT_EQ(0, req.cbPrefix);

    struct Case {
        LONG before, after;
    };
    for (Case c : {Case{4, 16}, Case{20, 20}}) {
        ComPtr<IMemAllocator> a;
        ASSERT_EQ(S_OK, CreateMemoryAllocatorT(&a));
        ALLOCATOR_PROPERTIES want{c.before, 512, 1, 0}, got{};
        ASSERT_EQ(S_OK, a->SetProperties(&want, &got));
        EXPECT_EQ(S_OK, mem->NotifyAllocator(a, FALSE));
        ASSERT_EQ(S_OK, a->GetProperties(&got));
        EXPECT_EQ(c.after, got.cBuffers);
        EXPECT_EQ(512, got.cbBuffer);
        int count = 0;
        EXPECT_EQ(S_OK, tank->GetBufferStat(&count, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.after, count);
    }
    EXPECT_EQ(E_POINTER, mem->NotifyAllocator(nullptr, FALSE));
}

// On connection the upstream allocator is raised from 2 to 16 buffers and handed on to the sink
// unchanged. Disconnecting the input a second time finds nothing connected and returns S_FALSE.
TEST_F(HoldtankGraph, ConnectingAndDisconnectingClearCopyMode)
{
    Connect(MakeVideoType(64, 48), 64 * 48 * 2, 2);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(S_OK, source->OutputPin()->GetAllocator()->GetProperties(&props));
    EXPECT_EQ(16, props.cBuffers);  // raised to the ring size
    // The sink holds the upstream allocator itself: in place.
    EXPECT_TRUE(IsSameComObject(sink->NotifiedAllocator(), source->OutputPin()->GetAllocator()));
    EXPECT_EQ(S_OK, out->Disconnect());
    EXPECT_EQ(S_OK, in->Disconnect());
    EXPECT_EQ(S_FALSE, in->Disconnect());
}

// SetBufferSize(INT_MAX) may succeed, because the allocators only record the count; the memory is
// then requested on Pause and fails with E_OUTOFMEMORY. Whether the call succeeds or not, the size
// stays stored, and the filter is left stopped.
TEST_F(HoldtankGraph, HugeRingSizeFailsWithTheAllocatorsError)
{
    Connect(MakeVideoType(64, 48), 64 * 48 * 2, 2);
    // The allocators take the count as a request; the memory is asked for
    // when they are committed, and that fails cleanly.
    const HRESULT hr = tank->SetBufferSize(std::numeric_limits<int>::max());
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(E_OUTOFMEMORY, control->Pause());
        control->Stop();
    }
    int n = 0;
    EXPECT_EQ(S_OK, tank->GetBufferSize(&n));
    EXPECT_EQ(std::numeric_limits<int>::max(), n);  // kept, as the filter stores it first
    EXPECT_EQ(S_OK, tank->SetBufferSize(16));
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

// ---------------------------------------------------------------- low blocks

TEST(HoldtankLowBuffer, AnAddressIsALongOnlyWhenTheWholeBufferLiesBelowTwoGiB)
{
    struct Case {
        uintptr_t address;
        uintptr_t bytes;
        bool fits;
    };
    // AddressAsLong is true only for a nonzero address whose last byte lies below 0x80000000.
    // 0x7FFFF000 + 0x1000 ends exactly at 2 GiB and fits; one byte more does not. A zero-length
    // buffer starting at 0x80000000 fails because its start is already out of range. On false, the
    // output still reads -1.
    const Case cases[] = {
        {0, 16, false},  // no buffer
        {0x1000, 0, true},
        {0x1000, 0x1000, true},
        {0x7FFFF000, 0x1000, true},  // ends at 2 GiB
        {0x7FFFF000, 0x1001, false},
        {0x80000000, 0, false},
        {0x100000000, 16, false},
        {0x7FFFFFFF, UINTPTR_MAX, false},  // no wrap-around
        {0x7F0012345000, 64, false},       // where mmap puts blocks by default
    };
    for (const Case& c : cases) {
        LONG value = -1;
        EXPECT_EQ(c.fits, holdtank::AddressAsLong(reinterpret_cast<const void*>(c.address), c.bytes, &value))
            << std::hex << c.address << " + " << c.bytes;
        EXPECT_EQ(c.fits ? static_cast<LONG>(c.address) : -1, value);
    }
}

#ifdef MAP_32BIT
namespace {

// Maps every free page of [start, start + size) inaccessible, in as few
// mappings as the pages already in use allow (the region where the low
// blocks are placed: 1 GiB from 1 GiB up).
void TakeAddressRange(uintptr_t start, size_t size, std::vector<std::pair<void*, size_t>>* taken)
{
    void* want = reinterpret_cast<void*>(start);
    // MAP_FIXED_NOREPLACE fails if any page of the range is already mapped. In that case the range
    // is split in halves, for example 1 GiB into two of 512 MiB, down to single 4096-byte pages. A
    // page already in use is simply left out.
    void* p = mmap(want, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == want) {
        taken->emplace_back(p, size);
        return;
    }
    if (p != MAP_FAILED)  // a kernel that takes the address as a hint only
        munmap(p, size);
    // Recursion stops at one page, so pages that are already mapped are skipped, not retried.
    if (size > 4096) {
        TakeAddressRange(start, size / 2, taken);
        TakeAddressRange(start + size / 2, size / 2, taken);
    }
}

}  // namespace
#endif

TEST(HoldtankLowBuffer, BlocksLieBelowTwoGiBAndAFullLowRegionFailsCleanly)
{
    holdtank::CLowAddressBuffer buffer;
    // A size of 5000 gets a capacity of 8192, two 4096-byte pages, and the whole block lies below
    // 2 GiB.
    ASSERT_EQ(S_OK, buffer.SetSize(5000));
    EXPECT_EQ(5000u, buffer.Size());
    EXPECT_EQ(8192u, buffer.Capacity());
    LONG address = 0;
    EXPECT_TRUE(holdtank::AddressAsLong(buffer.Data(), buffer.Capacity(), &address));
    // Writing the full capacity, not just the 5000-byte size, shows that every page of the block
    // is usable.
    std::memset(buffer.Data(), 0xA5, buffer.Capacity());
    BYTE* const first = buffer.Data();
    ASSERT_EQ(S_OK, buffer.SetSize(8192));  // within the capacity: the same block
    EXPECT_EQ(first, buffer.Data());
#ifdef MAP_32BIT
    // Take the rest of the low region, then ask for more than is left.
    std::vector<std::pair<void*, size_t>> taken;
    // This range is 1 GiB long, starting at 1 GiB and ending at 2 GiB.
    TakeAddressRange(0x40000000, 0x40000000, &taken);
    // A failed resize leaves the buffer empty: its data is null and both its size and capacity are
    // 0.
    EXPECT_EQ(E_OUTOFMEMORY, buffer.SetSize(1 << 20));
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(0u, buffer.Size());
    EXPECT_EQ(0u, buffer.Capacity());
    for (const auto& [p, n] : taken)
        munmap(p, n);
    // Once the low pages are unmapped again, the same request succeeds, and the new block is again
    // below 2 GiB.
    EXPECT_EQ(S_OK, buffer.SetSize(1 << 20));  // room again
    EXPECT_TRUE(holdtank::AddressAsLong(buffer.Data(), buffer.Capacity(), &address));
#endif
}

// ---------------------------------------------------------------- page

class HoldtankPageTest : public HoldtankGraph {
protected:
    void OpenPage()
    {
        // The order is create, site, objects, then Activate, and the dialog model is read only
        // after activation has built it.
        ASSERT_EQ(S_OK, CComObject<CHoldtankPage>::Create(nullptr, &page));
        ASSERT_EQ(S_OK, CVgPropertyPageSite::Create(&site));
        ASSERT_EQ(S_OK, page->SetPageSite(site));
        IUnknown* object = filter.Get();
        ASSERT_EQ(S_OK, page->SetObjects(1, &object));
        ASSERT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
        dlg = page->Dialog();
    }
    void TearDown() override
    {
        // The page is torn down in the reverse of OpenPage's order. The site is released after the
        // page, and the base TearDown runs last, dropping tank and closing the rig.
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
        }
        if (site)
            site->Release();
        HoldtankGraph::TearDown();
    }
    CComObject<CHoldtankPage>* page = nullptr;
    CVgPropertyPageSite* site = nullptr;
    CDialogModel* dlg = nullptr;
};

TEST_F(HoldtankPageTest, ShowsTheSettingsAndStartsClean)
{
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, tank->EnableBuffering(FALSE));
    OpenPage();
    EXPECT_EQ(u"16", dlg->GetDlgItemText(holdtank::IDC_BUFFER_SIZE));
    EXPECT_EQ(u"0", dlg->GetDlgItemText(holdtank::IDC_TIME_OFFSET));
    EXPECT_EQ(BST_CHECKED, dlg->IsDlgButtonChecked(holdtank::IDC_RING_MODE));
    EXPECT_EQ(BST_UNCHECKED, dlg->IsDlgButtonChecked(holdtank::IDC_BUFFERING));
    // The offset spin covers plus and minus 10000 ms, and the statistics timer fires every 100 ms.
    EXPECT_EQ(-10000, dlg->Control(holdtank::IDC_OFFSET_SPIN).rangeMin);
    EXPECT_EQ(10000, dlg->Control(holdtank::IDC_OFFSET_SPIN).rangeMax);
    EXPECT_EQ(100u, dlg->TimerPeriod(holdtank::kStatisticsTimer));
    // Loading the settings into the controls leaves the page clean, and the site has been told it
    // is clean.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(static_cast<DWORD>(PROPPAGESTATUS_CLEAN), site->LastStatus());
}

TEST_F(HoldtankPageTest, OffsetsShowAsRoundedMilliseconds)
{
    struct Case {
        double seconds;
        const char16_t* shown;
    };
    // Seconds are shown as milliseconds rounded half away from zero: 0.0125 s is 12.5 ms and shows
    // as 13, -12.5 ms shows as -13, and 0.4 ms shows as 0.
    for (Case c : {Case{0.0125, u"13"}, Case{-0.0125, u"-13"}, Case{1.5, u"1500"}, Case{0.0004, u"0"}}) {
        ASSERT_EQ(S_OK, tank->SetTimeOffset(c.seconds));
        OpenPage();
        EXPECT_EQ(c.shown, dlg->GetDlgItemText(holdtank::IDC_TIME_OFFSET)) << c.seconds;
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        page->Release();
        // Both pointers are nulled so that TearDown does not release this page and site a second
        // time.
        page = nullptr;
        site->Release();
        site = nullptr;
    }
}

TEST_F(HoldtankPageTest, CheckBoxesActAtOnceEditsOnApply)
{
    OpenPage();
    // Check boxes change the filter as soon as they are clicked and never mark the page dirty.
    dlg->CheckDlgButton(holdtank::IDC_RING_MODE, BST_CHECKED);
    page->OnCommand(holdtank::IDC_RING_MODE, BN_CLICKED);
    EXPECT_EQ(S_OK, tank->IsEnabledRingMode(nullptr));
    dlg->CheckDlgButton(holdtank::IDC_BUFFERING, BST_UNCHECKED);
    page->OnCommand(holdtank::IDC_BUFFERING, BN_CLICKED);
    EXPECT_EQ(S_FALSE, tank->IsEnabledBuffering(nullptr));
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    // Edits only mark the page dirty; Apply converts -250 ms into -0.25 s and passes 24 on as the
    // ring size.
    dlg->SetDlgItemTextW(holdtank::IDC_TIME_OFFSET, u"-250");
    page->OnCommand(holdtank::IDC_TIME_OFFSET, EN_CHANGE);
    dlg->SetDlgItemTextW(holdtank::IDC_BUFFER_SIZE, u"24");
    page->OnCommand(holdtank::IDC_BUFFER_SIZE, EN_CHANGE);
    EXPECT_EQ(S_OK, page->IsPageDirty());
    double t = 0;
    int n = 0;
    tank->GetTimeOffset(&t);
    EXPECT_EQ(0.0, t);  // not before Apply
    EXPECT_EQ(S_OK, page->Apply());
    tank->GetTimeOffset(&t);
    tank->GetBufferSize(&n);
    EXPECT_EQ(-0.25, t);
    EXPECT_EQ(24, n);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    // An empty size edit asks for a ring of 0.
    dlg->SetDlgItemTextW(holdtank::IDC_BUFFER_SIZE, u"");
    page->OnCommand(holdtank::IDC_BUFFER_SIZE, EN_CHANGE);
    EXPECT_EQ(S_OK, page->Apply());
    tank->GetBufferSize(&n);
    EXPECT_EQ(0, n);
    // None of these values, the empty size included, made the page show a message box.
    EXPECT_TRUE(dlg->MessageBoxes().empty());
}

TEST_F(HoldtankPageTest, StatisticsLineZeroPads)
{
    // Each count is padded to three digits, and a wider value such as 1234 is printed in full. No
    // space follows "Used:".
    EXPECT_EQ("Buffers: 016 / In Ring: 000 / In Deq: 003 / Used:1234", CHoldtankPage::StatisticsText(16, 0, 3, 1234));
    OpenPage();
    // With no allocator yet, every count on the statistics line reads 000.
    page->OnTimer(holdtank::kStatisticsTimer);
    EXPECT_EQ(u"Buffers: 000 / In Ring: 000 / In Deq: 000 / Used:000", dlg->GetDlgItemText(holdtank::IDC_BUFFER_STAT));
}

}  // namespace
