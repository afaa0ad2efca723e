// Connection points: the sink array's cookies and growth, and the snapshot
// enumerators' references.
#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/connpt.h"

namespace {

// Starts at count 1 and is never freed by its count, so it can live on the stack or in an array.
// Refs reads the count by adding one and returning what Release leaves: 1 → 2 → 1.
class Counted final : public VgRefCounted<IUnknown> {
public:
    Counted() : VgRefCounted<IUnknown>(1) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG Refs()
    {
        AddRef();
        return Release();
    }
};

TEST(ConnectionPoints, CookiesAreSlotsPlusOneAndTheArrayDoubles)
{
    Counted sinks[6];
    CComDynamicUnkArray a;
    EXPECT_EQ(a.GetSize(), 0);
    // A null sink is refused with cookie 0, and 0 is never a valid cookie.
    EXPECT_EQ(a.Add(nullptr), 0u);
    for (DWORD i = 0; i < 4; ++i)
        EXPECT_EQ(a.Add(&sinks[i]), i + 1);
    EXPECT_EQ(a.GetSize(), 4);
    // Removing succeeds once per cookie; 0 and cookies past the array return false.
    EXPECT_TRUE(a.Remove(1));
    EXPECT_FALSE(a.Remove(1));
    EXPECT_FALSE(a.Remove(0));
    EXPECT_FALSE(a.Remove(99));
    EXPECT_EQ(a.Add(&sinks[4]), 1u) << "the freed cookie is reused";
    // A fifth sink no longer fits in 4 slots, so the array doubles to 8.
    EXPECT_EQ(a.Add(&sinks[5]), 5u);
    EXPECT_EQ(a.GetSize(), 8);
    // GetAt takes a slot index: slot 5 is empty and slot 8 lies past the end, so both give null,
    // while GetCookieSink(5) looks up by cookie and finds slot 4.
    EXPECT_EQ(a.GetAt(5), nullptr);
    EXPECT_EQ(a.GetAt(8), nullptr);
    EXPECT_EQ(a.GetCookieSink(5), &sinks[5]);
    // TakeAll hands over all five sinks and leaves the array empty.
    EXPECT_EQ(a.TakeAll().size(), 5u);
    EXPECT_EQ(a.GetSize(), 0);
    for (auto& s : sinks)
        EXPECT_EQ(s.Refs(), 1u) << "the array itself references nothing";
}

TEST(ConnectionPoints, EnumeratorHoldsAndHandsOutReferences)
{
    Counted a, b;
    CONNECTDATA items[2] = {{&a, 1}, {&b, 3}};
    IEnumConnections* e = nullptr;
    // The enumerator takes a reference to each item, so a goes to 2.
    ASSERT_EQ(VgCreateConnectionEnumerator(items, 2, &e), S_OK);
    EXPECT_EQ(a.Refs(), 2u);
    CONNECTDATA got[3];
    ULONG n = 0;
    // Asking for 3 when only 2 remain gives S_FALSE with n = 2; each item handed out carries its
    // own reference (b at 3), which the caller releases.
    EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(got[1].dwCookie, 3u);
    EXPECT_EQ(b.Refs(), 3u);
    got[0].pUnk->Release();
    got[1].pUnk->Release();
    IEnumConnections* clone = nullptr;
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    // The clone starts at the original's position, after the skipped first item, so its Next
    // returns b.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].pUnk, &b);
    got[0].pUnk->Release();
    // Skipping past the end gives S_FALSE.
    EXPECT_EQ(clone->Skip(5), S_FALSE);
    clone->Release();
    e->Release();
    EXPECT_EQ(a.Refs(), 1u);
    EXPECT_EQ(b.Refs(), 1u);
}

}  // namespace
