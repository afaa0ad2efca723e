// Pin selection, arrays and the guarded foreign calls.
#include <gtest/gtest.h>

#include <stdexcept>
#include "framework/pinselection.h"
#include "framework_fixture.h"
#include "stub_pins.h"

namespace {

// The video input of the connected chain is selected once. A second SelectFromFilter on the same
// selector answers S_FALSE, as does a selector that matches no pin.
TEST(PinSelection, ConnectedVideoInputOnce)
{
    Chain<FrameworkAnsi> c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.ConnectAll();
    CPinSelConnectedWithType sel(PINDIR_INPUT, MEDIATYPE_Video, GUID_NULL);
    ASSERT_EQ(S_OK, sel.SelectFromFilter(c.filter->GetBaseFilter()));
    ASSERT_EQ(1, sel.Selected().GetCount());
    EXPECT_TRUE(IsSameComObject(sel.Selected()[0], c.In()));
    EXPECT_EQ(S_FALSE, sel.SelectFromFilter(c.filter->GetBaseFilter()));
    CPinSelConnectedWithType audio(PINDIR_INPUT, MEDIATYPE_Audio, GUID_NULL);
    EXPECT_EQ(S_FALSE, audio.SelectFromFilter(c.filter->GetBaseFilter()));
    CPinSelDir outputs(PINDIR_OUTPUT);
    EXPECT_EQ(S_OK, outputs.SelectFromFilter(c.filter->GetBaseFilter()));
    EXPECT_EQ(1, outputs.Selected().GetCount());
    EXPECT_EQ(E_INVALIDARG, CheckPinConnectionType(c.In(), GUID_NULL, GUID_NULL));
    // CheckPinConnected answers S_OK when the pin's state matches the flag and S_FALSE when it
    // does not.
    EXPECT_EQ(S_OK, CheckPinConnected(c.In(), true));
    EXPECT_EQ(S_FALSE, CheckPinConnected(c.In(), false));
    c.DisconnectAll();
    EXPECT_EQ(S_OK, CheckPinConnected(c.In(), false));
    // After disconnecting, the type check reports VFW_E_NOT_CONNECTED instead of S_FALSE.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, CheckPinConnectionType(c.In(), MEDIATYPE_Video, GUID_NULL));
    c.Leave();
}

// A foreign pin with configurable misbehaviour.
class OddPin final : public StubInputPin {
public:
    IPin* peer = nullptr;  // what ConnectedTo reports
    bool throwOnDirection = false;
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Disconnect() override { return E_NOTIMPL; }
    // The peer is handed out without AddRef; the stubs live on the test's stack.
    HRESULT ConnectedTo(IPin** pp) override
    {
        *pp = peer;
        return peer ? S_OK : VFW_E_NOT_CONNECTED;
    }
    HRESULT QueryDirection(PIN_DIRECTION* dir) override
    {
        // Throwing out of a COM method lets the tests check that the guarded calls catch it.
        if (throwOnDirection)
            throw std::runtime_error("fault");
        *dir = PINDIR_INPUT;
        return S_OK;
    }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
};

// An enumerator over one pin that can answer out-of-sync forever.
class OddEnum final : public IEnumPins {
public:
    IPin* pin = nullptr;
    bool outOfSync = false;
    int resets = 0;
    bool done = false;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The reference counts are constants and nothing is ever deleted, because these objects live
    // on the stack.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Next gives out at most one pin whatever count is asked for. In out-of-sync mode every call
    // fails, so only the reset count shows how often the caller retried.
    HRESULT Next(ULONG, IPin** pins, ULONG* fetched) override
    {
        if (outOfSync)
            return VFW_E_ENUM_OUT_OF_SYNC;
        if (done) {
            if (fetched)
                *fetched = 0;
            return S_FALSE;
        }
        done = true;
        pins[0] = pin;
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    HRESULT Skip(ULONG) override { return E_NOTIMPL; }
    // Reset rearms the enumerator so the same pin is given out again.
    HRESULT Reset() override
    {
        ++resets;
        done = false;
        return S_OK;
    }
    HRESULT Clone(IEnumPins**) override { return E_NOTIMPL; }
};

class OddFilter final : public IBaseFilter {
public:
    OddEnum e;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    HRESULT Pause() override { return E_NOTIMPL; }
    HRESULT Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    HRESULT GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    HRESULT SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    HRESULT GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    // The embedded enumerator is returned without AddRef, so its state persists across calls.
    HRESULT EnumPins(IEnumPins** pp) override
    {
        *pp = &e;
        return S_OK;
    }
    HRESULT FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    HRESULT QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
};

// A peer whose own ConnectedTo names a third pin counts as a half-made connection. Both the check
// and the selection fail with E_FAIL, and nothing is selected.
TEST(PinSelection, HalfMadeConnectionIsAnError)
{
    OddPin pin, peer, third;
    pin.peer = &peer;
    peer.peer = &third;  // reports another pin as its connection
    EXPECT_EQ(E_FAIL, CheckPinConnected(&pin, true));
    OddFilter filter;
    filter.e.pin = &pin;
    CPinSelConnectedWithType sel(PINDIR_INPUT, MEDIATYPE_Video, GUID_NULL);
    EXPECT_EQ(E_FAIL, sel.SelectFromFilter(&filter));
    EXPECT_EQ(0, sel.Selected().GetCount());
}

// On VFW_E_ENUM_OUT_OF_SYNC the selector resets and retries, then gives up with that code after 16
// resets.
TEST(PinSelection, OutOfSyncGivesUpAfterSixteenAttempts)
{
    OddPin pin;
    OddFilter filter;
    filter.e.pin = &pin;
    filter.e.outOfSync = true;
    CPinSelDir sel(PINDIR_INPUT);
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, sel.SelectFromFilter(&filter));
    EXPECT_EQ(16, filter.e.resets);
}

TEST(PinSelection, GuardedCallsTurnExceptionsIntoFailures)
{
    OddPin pin;
    pin.throwOnDirection = true;
    // An exception from QueryDirection becomes E_UNEXPECTED; a null pin is E_INVALIDARG.
    EXPECT_EQ(E_UNEXPECTED, CheckPinDirection(&pin, PINDIR_INPUT));
    EXPECT_EQ(E_INVALIDARG, CheckPinDirection(nullptr, PINDIR_INPUT));
    pin.throwOnDirection = false;
    EXPECT_EQ(S_OK, CheckPinDirection(&pin, PINDIR_INPUT));
    EXPECT_EQ(S_FALSE, CheckPinDirection(&pin, PINDIR_OUTPUT));
}

TEST(Arrays, InterfaceArrayGrowsByDoubling)
{
    OddPin a, b, c;
    CInterfaceArray arr;
    // The capacity doubles when the array is full, starting at 1: 1, 2, 4, then stays 4 for the
    // fourth item. A null item is accepted.
    int capacities[] = {1, 2, 4, 4};
    IPin* items[] = {&a, &b, nullptr, &c};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(arr.Add(items[i]));
        EXPECT_EQ(capacities[i], arr.GetCapacity());
    }
    EXPECT_EQ(1, arr.Find(&b));
    // Find of null answers -1 even though a null was stored at index 2.
    EXPECT_EQ(-1, arr.Find(nullptr));
    CInterfaceArray other;
    ASSERT_TRUE(other.AddAll(arr));
    EXPECT_EQ(4, other.GetCount());
    arr.RemoveAll();
    // RemoveAll frees the storage, so the capacity drops back to 0.
    EXPECT_EQ(0, arr.GetCapacity());
}

TEST(Arrays, MediaTypeArrayAppendAndFill)
{
    Chain<FrameworkAnsi> c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.source->SetMediaTypes({MakeVideoType(64, 48), MakeVideoType(32, 24), MakeAudioType()});
    CMediaTypeArray types;
    EXPECT_EQ(E_INVALIDARG, types.AddPinMediaTypes(nullptr));
    ASSERT_EQ(S_OK, types.AddPinMediaTypes(c.source->Output()));
    EXPECT_EQ(3, types.GetCount());
    CMediaTypeArray empty;
    // Append moves the entries: the source ends empty, and the empty destination gets capacity for
    // exactly the three items.
    ASSERT_TRUE(empty.Append(types));
    EXPECT_EQ(3, empty.GetCount());
    EXPECT_EQ(3, empty.GetCapacity());  // exactly the other's count
    EXPECT_EQ(0, types.GetCount());
    EXPECT_TRUE(IsEqualMediaType(&empty[2], MakeAudioType().get()));
    // A pin without types.
    EXPECT_EQ(S_FALSE, types.AddPinMediaTypes(c.In()));
    // AddAndFree rejects a null type with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, types.AddAndFree(nullptr));
    c.Leave();
}
}  // namespace
