// Finding filters: the mapper's EnumMatchingFilters with its filter
// monikers and property bags, and the graph's EnumFilters.
#include <gtest/gtest.h>

#include <vector>

#include "framework_fixture.h"
#include "platform/mapper.h"
#include "platform/moniker.h"
#include "platform/registry.h"

namespace {

// {9A1C2E31-0D4B-4F7A-8E21-5B6C7D8E9F01} .. 03: class ids of the entries.
VG_DEFINE_GUID(CLSID_LookupTransform, 0x9A1C2E31, 0x0D4B, 0x4F7A, 0x8E, 0x21, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F, 0x01);
VG_DEFINE_GUID(CLSID_LookupSource, 0x9A1C2E31, 0x0D4B, 0x4F7A, 0x8E, 0x21, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F, 0x02);
VG_DEFINE_GUID(CLSID_LookupRenderer, 0x9A1C2E31, 0x0D4B, 0x4F7A, 0x8E, 0x21, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F, 0x03);

// Three entries in the legacy filter category: a transform (YUY2 in, any
// video out), a source (RGB32 out) and an audio renderer, merits apart.
class FilterLookup : public ::testing::Test {
protected:
    // Registers the renderer, source and transform in rising merit order, the reverse of the
    // highest-merit-first order that every expected list below uses.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, &mapper));
        REGPINTYPES yuy2[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
        // This subtype-GUID_NULL output lets the transform match an RGB32 output query unless
        // Exact is set, in which case only the source's real RGB32 pin counts.
        REGPINTYPES anyVideo[] = {{&MEDIATYPE_Video, &GUID_NULL}};
        REGPINTYPES rgb32[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
        REGPINTYPES pcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
        // Fields in order: flags, instance count, media type count, types, medium count, mediums,
        // pin category; flag 0 makes an input that is not rendered, and no pin is given a
        // category.
        REGFILTERPINS2 transform[] = {{0, 1, 1, yuy2, 0, nullptr, nullptr},
                                      {REG_PINFLAG_B_OUTPUT, 1, 1, anyVideo, 0, nullptr, nullptr}};
        REGFILTERPINS2 source[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, rgb32, 0, nullptr, nullptr}};
        // The renderer flag without the output flag still counts as an input, which is why "an
        // input pin" gives the transform and renderer and "a rendered input" gives only the
        // renderer.
        REGFILTERPINS2 renderer[] = {{REG_PINFLAG_B_RENDERER, 1, 1, pcm, 0, nullptr, nullptr}};
        Register(CLSID_LookupRenderer, u"Renderer", MERIT_DO_NOT_USE, renderer, 1);
        Register(CLSID_LookupSource, u"Source", MERIT_UNLIKELY, source, 1);
        Register(CLSID_LookupTransform, u"Transform", MERIT_NORMAL, transform, 2);
    }
    void TearDown() override { mapper->Release(); }

    // Files one entry in the legacy filter category with no instance name and no moniker
    // out-parameter.
    void Register(REFCLSID clsid, const char16_t* name, DWORD merit, REGFILTERPINS2* pins, ULONG count)
    {
        REGFILTER2 rf2{};
        // Version 2 makes the mapper read the pins from cPins2 and rgPins2.
        rf2.dwVersion = 2;
        rf2.dwMerit = merit;
        rf2.cPins2 = count;
        rf2.rgPins2 = pins;
        ASSERT_EQ(S_OK, mapper->RegisterFilter(clsid, name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf2));
    }

    // A query, written as a chain of what it asks for.
    struct Query {
        BOOL exact = FALSE;
        DWORD merit = 0;
        BOOL inputNeeded = FALSE;
        // Holds one major/subtype pair or nothing, stored flat; Match passes size()/2 as the pair
        // count, so an empty vector asks for no particular type.
        std::vector<GUID> inputTypes;
        const CLSID* pinCategoryIn = nullptr;
        BOOL render = FALSE;
        BOOL outputNeeded = FALSE;
        std::vector<GUID> outputTypes;

        // Each setter returns *this so a case reads as Query().Exact().OutputType(...); fields
        // left unset keep the defaults above, which constrain nothing.
        Query& Exact()
        {
            exact = TRUE;
            return *this;
        }
        Query& Merit(DWORD m)
        {
            merit = m;
            return *this;
        }
        Query& Input()
        {
            inputNeeded = TRUE;
            return *this;
        }
        Query& InputType(GUID major, GUID sub)
        {
            // Assignment replaces any earlier pair rather than adding a second one.
            inputTypes = {major, sub};
            return *this;
        }
        Query& PinCategoryIn(const CLSID* c)
        {
            pinCategoryIn = c;
            return *this;
        }
        Query& Render()
        {
            render = TRUE;
            return *this;
        }
        Query& Output()
        {
            outputNeeded = TRUE;
            return *this;
        }
        Query& OutputType(GUID major, GUID sub)
        {
            outputTypes = {major, sub};
            return *this;
        }
    };

    // The class ids of the monikers the query gives, in order.
    std::vector<CLSID> Match(const Query& q)
    {
        std::vector<CLSID> ids;
        ComPtr<IEnumMoniker> e;
        // Arguments follow EnumMatchingFilters' order; both mediums and the output pin category
        // are always null, and a zero count goes with the data() of an empty vector.
        EXPECT_EQ(S_OK, mapper->EnumMatchingFilters(
                            &e, 0, q.exact, q.merit, q.inputNeeded, static_cast<DWORD>(q.inputTypes.size() / 2),
                            q.inputTypes.data(), nullptr, q.pinCategoryIn, q.render, q.outputNeeded,
                            static_cast<DWORD>(q.outputTypes.size() / 2), q.outputTypes.data(), nullptr, nullptr));
        // If the call left no enumerator, the empty result makes the case's comparison fail with
        // its message instead of dereferencing null.
        if (!e)
            return ids;
        IMoniker* m = nullptr;
        // A null fetched pointer is accepted only when asking for one moniker, as the next test
        // shows; S_FALSE once the list runs out ends the loop.
        while (e->Next(1, &m, nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            // Entries are compared by the class id they store, read as a string from the moniker's
            // property bag and converted, not by the moniker objects.
            EXPECT_EQ(S_OK, m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
            VARIANT v;
            VariantInit(&v);
            EXPECT_EQ(S_OK, bag->Read(u"CLSID", &v, nullptr));
            CLSID id = GUID_NULL;
            EXPECT_EQ(S_OK, CLSIDFromString(v.bstrVal, &id));
            VariantClear(&v);
            ids.push_back(id);
            m->Release();
        }
        return ids;
    }

    VgScopedRegistry registry;
    IFilterMapper2* mapper = nullptr;
};

TEST_F(FilterLookup, MatchingFiltersComeHighestMeritFirst)
{
    const GUID video = MEDIATYPE_Video, rgb32 = MEDIASUBTYPE_RGB32, yuy2 = MEDIASUBTYPE_YUY2;
    const CLSID& t = CLSID_LookupTransform;
    const CLSID& s = CLSID_LookupSource;
    const CLSID& r = CLSID_LookupRenderer;
    // Expected lists are highest merit first: transform (MERIT_NORMAL), source (MERIT_UNLIKELY),
    // renderer (MERIT_DO_NOT_USE); the merit argument is a floor, so MERIT_UNLIKELY drops only the
    // renderer.
    struct Case {
        const char* what;
        Query query;
        std::vector<CLSID> expected;
    } cases[] = {
        {"everything", Query(), {t, s, r}},
        {"merit at least unlikely", Query().Merit(MERIT_UNLIKELY), {t, s}},
        {"an input pin", Query().Input(), {t, r}},
        {"YUY2 input", Query().InputType(video, yuy2), {t}},
        {"any video input", Query().InputType(video, GUID_NULL), {t}},
        {"RGB32 input", Query().InputType(video, rgb32), {}},
        {"a rendered input", Query().Render(), {r}},
        {"an output pin", Query().Output(), {t, s}},
        {"RGB32 output, wildcards count", Query().OutputType(video, rgb32), {t, s}},
        {"RGB32 output, exactly", Query().Exact().OutputType(video, rgb32), {s}},
        {"a pin category is never registered", Query().PinCategoryIn(&video), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Match(c.query)) << c.what;

    IEnumMoniker* e = nullptr;
    EXPECT_EQ(E_POINTER, mapper->EnumMatchingFilters(nullptr, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                                     FALSE, 0, nullptr, nullptr, nullptr));
    // An input type count of one with no type array is refused too, and the out-pointer is left
    // null.
    EXPECT_EQ(E_POINTER, mapper->EnumMatchingFilters(&e, 0, FALSE, 0, FALSE, 1, nullptr, nullptr, nullptr, FALSE, FALSE,
                                                     0, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, e);
}

TEST_F(FilterLookup, MonikerBindsToTheEntryAndItsObject)
{
    ComPtr<IEnumMoniker> e;
    // A merit floor of MERIT_NORMAL leaves only the transform.
    ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(&e, 0, FALSE, MERIT_NORMAL, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                                FALSE, 0, nullptr, nullptr, nullptr));
    IMoniker* items[2] = {};
    // Asking for more than one moniker requires a fetched pointer.
    EXPECT_EQ(E_INVALIDARG, e->Next(2, items, nullptr));
    // Preset to 9 so the check below proves Next wrote the count; S_FALSE reports that fewer than
    // the two asked for came back.
    ULONG fetched = 9;
    ASSERT_EQ(S_FALSE, e->Next(2, items, &fetched));
    ASSERT_EQ(1u, fetched);
    ComPtr<IMoniker> m;
    // Attach takes over the reference Next returned without adding another.
    m.Attach(items[0]);

    LPOLESTR name = nullptr;
    ASSERT_EQ(S_OK, m->GetDisplayName(nullptr, nullptr, &name));
    // The entry was registered without an instance name, and the display name ends with the
    // transform's class id in braces.
    EXPECT_EQ(u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{9A1C2E31-0D4B-4F7A-8E21-5B6C7D8E9F01}",
              std::u16string(name));
    CoTaskMemFree(name);
    EXPECT_EQ(S_OK, m->IsEqual(m));

    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(S_OK, m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(S_OK, bag->Read(u"FriendlyName", &v, nullptr));
    ASSERT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ(u"Transform", std::u16string(v.bstrVal));
    VariantClear(&v);
    // FilterData is the registration in binary form, a one-dimensional byte safe array whose
    // element count is its length.
    ASSERT_EQ(S_OK, bag->Read(u"FilterData", &v, nullptr));
    ASSERT_EQ(VT_ARRAY | VT_UI1, v.vt);
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data)));
    VgFilterRegistration reg;
    ASSERT_TRUE(VgParseFilterData(data, v.parray->rgsabound[0].cElements, &reg));
    // One byte short must fail, so the parser checks the full length.
    EXPECT_FALSE(VgParseFilterData(data, v.parray->rgsabound[0].cElements - 1, &reg));
    SafeArrayUnaccessData(v.parray);
    VariantClear(&v);
    // The parsed record keeps SetUp's merit and pin order: pin 0 is the YUY2 input, pin 1 the
    // output.
    EXPECT_EQ(MERIT_NORMAL, reg.merit);
    ASSERT_EQ(2u, reg.pins.size());
    EXPECT_EQ(REG_PINFLAG_B_OUTPUT, reg.pins[1].flags);
    EXPECT_EQ(MEDIASUBTYPE_YUY2, reg.pins[0].mediaTypes.at(0).second);

    // Reads with a VT_EMPTY variant, as after VariantClear, accept the stored type; an unknown
    // name gives E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, bag->Read(u"Missing", &v, nullptr));
    // Asking for VT_I4 from a string value gives DISP_E_TYPEMISMATCH, and the bag refuses writes.
    v.vt = VT_I4;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, bag->Read(u"FriendlyName", &v, nullptr));
    EXPECT_EQ(E_NOTIMPL, bag->Write(u"FriendlyName", &v));

    // The entry names a class that is not registered; once the entry is
    // gone, the moniker binds to nothing.
    ComPtr<IUnknown> object;
    // The lookup succeeds but no creatable class stands behind the test class id, hence
    // REGDB_E_CLASSNOTREG rather than a missing-entry error.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, m->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_LookupTransform));
    // Both object and storage binds now report the entry missing, so the moniker looks its entry
    // up at bind time.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              m->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
}

TEST_F(FilterLookup, MonikerOfABuiltinClassCreatesIt)
{
    REGPINTYPES anyType[] = {{&GUID_NULL, &GUID_NULL}};
    REGFILTERPINS2 pins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, anyType, 0, nullptr, nullptr}};
    // CLSID_SystemClock is a class the platform creates; at MERIT_PREFERRED it is the only entry
    // above the query's merit floor below.
    Register(CLSID_SystemClock, u"Clock", MERIT_PREFERRED, pins, 1);
    ComPtr<IEnumMoniker> e;
    ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(&e, 0, FALSE, MERIT_PREFERRED, FALSE, 0, nullptr, nullptr, nullptr,
                                                FALSE, FALSE, 0, nullptr, nullptr, nullptr));
    ComPtr<IMoniker> m;
    ASSERT_EQ(S_OK, e->Next(1, &m, nullptr));
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, m->BindToObject(nullptr, nullptr, IID_IReferenceClock, reinterpret_cast<void**>(&clock)));
    REFERENCE_TIME now = 0;
    EXPECT_EQ(S_OK, clock->GetTime(&now));

    // Skip, Reset and Clone walk the same list.
    ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(&e, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE, 0,
                                                nullptr, nullptr, nullptr));
    // Skipping three of four leaves one; the clone starts at the same position, so it yields that
    // one and then S_FALSE.
    EXPECT_EQ(S_OK, e->Skip(3));
    ComPtr<IEnumMoniker> clone;
    ASSERT_EQ(S_OK, e->Clone(&clone));
    ASSERT_EQ(S_OK, clone->Next(1, &m, nullptr));
    EXPECT_EQ(S_FALSE, clone->Next(1, &m, nullptr));
    // e is still after its third entry, so skipping two runs past the end; the clone's reads did
    // not move it.
    EXPECT_EQ(S_FALSE, e->Skip(2));
    EXPECT_EQ(S_OK, e->Reset());
    ULONG fetched = 0;
    IMoniker* all[8] = {};
    // After Reset, asking for eight returns all four, with S_FALSE because fewer came back than
    // requested.
    EXPECT_EQ(S_FALSE, e->Next(8, all, &fetched));
    EXPECT_EQ(4u, fetched);
    for (ULONG i = 0; i < fetched; ++i)
        all[i]->Release();
}

TEST(FilterGraph, EnumFiltersListsTheMembersAsAdded)
{
    ComPtr<IFilterGraph2> graph;
    ASSERT_EQ(S_OK, VgCreateFilterGraph(&graph));
    Chain<FrameworkAnsi> c;
    // The three filters in the order they are added; the chain holds a reference to each until it
    // is destroyed.
    IBaseFilter* members[] = {c.source->GetBaseFilter(), c.filter->GetBaseFilter(), c.sink->GetBaseFilter()};
    for (IBaseFilter* f : members)
        ASSERT_EQ(S_OK, graph->AddFilter(f, u"F"));
    EXPECT_EQ(E_POINTER, graph->EnumFilters(nullptr));
    ComPtr<IEnumFilters> before;
    // Taken before the removal, this enumerator still lists all three below, so it walks the
    // membership as it stood when created.
    ASSERT_EQ(S_OK, graph->EnumFilters(&before));
    ASSERT_EQ(S_OK, graph->RemoveFilter(c.filter->GetBaseFilter()));

    auto list = [](IEnumFilters* e) {
        std::vector<IBaseFilter*> found;
        IBaseFilter* f = nullptr;
        while (e->Next(1, &f, nullptr) == S_OK) {
            found.push_back(f);
            // Only addresses are compared and the chain keeps the filters alive, so the reference
            // Next added is dropped at once.
            f->Release();
        }
        return found;
    };
    EXPECT_EQ(std::vector<IBaseFilter*>(std::begin(members), std::end(members)), list(before));
    ComPtr<IEnumFilters> after;
    ASSERT_EQ(S_OK, graph->EnumFilters(&after));
    // A fresh enumerator sees the removal and keeps the remaining filters in the order they were
    // added.
    EXPECT_EQ((std::vector<IBaseFilter*>{members[0], members[2]}), list(after));
    // The remaining members leave the graph before c, declared after graph and so destroyed first,
    // releases them.
    graph->RemoveFilter(members[0]);
    graph->RemoveFilter(members[2]);
}

}  // namespace
