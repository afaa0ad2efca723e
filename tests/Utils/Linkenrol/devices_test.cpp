// Registering and removing devices through CoCreateInstance, once through
// the ILinkenrol vtable and once through IDispatch::Invoke with DISPIDs 1..3.
#include <sqlite3.h>

#include <cstring>
#include "linkenrol_fixture.h"

namespace linkenrol_test {
namespace {

// The 104 bytes of "FilterData" for a video device; an audio device differs
// in the major type at bytes 56..59 ("auds" in place of "vids").
const BYTE kVideoFilterData[104] = {
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // version, merit, pins
    0x30, 0x70, 0x69, 0x33, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // "0pi3", output, 1 type
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x30, 0x74, 0x79, 0x33, 0x00, 0x00, 0x00, 0x00,  // no category, "0ty3"
    0x38, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00,  // offsets 56, 72
    0x76, 0x69, 0x64, 0x73, 0x00, 0x00, 0x10, 0x00,
    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,  // MEDIATYPE_Video
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // GUID_NULL
    0x81, 0x42, 0x6C, 0xFB, 0x53, 0x03, 0xD1, 0x11,
    0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA,  // PIN_CATEGORY_CAPTURE
};

// Gives a fresh copy of the expected value on each call, so callers may compare or change it
// without touching the shared table; the tests compare it with the second value read from a device
// key, which the expected listings show is FilterData.
std::vector<BYTE> FilterDataFor(bool audio)
{
    std::vector<BYTE> bytes(kVideoFilterData, kVideoFilterData + 104);
    if (audio)
        std::memcpy(&bytes[56], "auds", 4);
    return bytes;
}

// Calls the three methods either way and gives the method's own HRESULT.
class Caller {
public:
    // Borrows the object pointer without a reference; the fixture's ComPtr keeps the object alive,
    // and call() makes a new Caller for each use.
    Caller(ILinkenrol* object, bool dispatch) : object_(object), dispatch_(dispatch) {}

    HRESULT Register(const char16_t* name, LONG audio, const char16_t* sink, LONG direct, LONG showPP)
    {
        // The BSTRs are freed when Register returns, so the callee must not keep them past the
        // call.
        CComBSTR bsName(name), bsSink(sink);
        return RegisterBstr(bsName, audio, bsSink, direct, showPP);
    }
    HRESULT Unregister(const char16_t* name, LONG audio)
    {
        CComBSTR bsName(name);
        return UnregisterBstr(bsName, audio);
    }
    HRESULT RegisterBstr(BSTR bsName, LONG audio, BSTR bsSink, LONG direct, LONG showPP)
    {
        // The interface path passes the arguments straight through, so both paths are checked
        // against the same expectations.
        if (!dispatch_)
            return object_->RegisterVLSource(bsName, audio, bsSink, direct, showPP);
        // A script passes small numbers as VT_I2: they are converted.
        VARIANT args[5];
        // DISPPARAMS lists arguments last first, so args[4] is the first parameter (the name) and
        // args[0] the last; the variants borrow the BSTRs and are never cleared, since their owner
        // frees them.
        Text(args[4], bsName), Short(args[3], audio), Text(args[2], bsSink), Long(args[1], direct),
            Long(args[0], showPP);
        return Invoke(DISPID_RegisterVLSource, args, 5);
    }
    HRESULT UnregisterBstr(BSTR bsName, LONG audio)
    {
        if (!dispatch_)
            return object_->UnregisterVLSource(bsName, audio);
        VARIANT args[2];
        // Same reversed order as for Register, but here audio goes as VT_I4.
        Text(args[1], bsName), Long(args[0], audio);
        return Invoke(DISPID_UnregisterVLSource, args, 2);
    }
    // UnregisterAll takes no arguments, so the dispatch call passes a null array with a count of
    // 0.
    HRESULT UnregisterAll() { return dispatch_ ? Invoke(DISPID_UnregisterAll, nullptr, 0) : object_->UnregisterAll(); }

private:
    static void Text(VARIANT& v, BSTR s) { VariantInit(&v), v.vt = VT_BSTR, v.bstrVal = s; }
    static void Long(VARIANT& v, LONG n) { VariantInit(&v), v.vt = VT_I4, v.lVal = n; }
    // Narrows to SHORT, which keeps the value for the 0 and 1 the tests pass.
    static void Short(VARIANT& v, LONG n) { VariantInit(&v), v.vt = VT_I2, v.iVal = static_cast<SHORT>(n); }

    // The named-argument list is empty (null, 0); the methods return nothing, so the result must
    // stay VT_EMPTY, and a DISP_E_EXCEPTION is unwrapped to its scode so both paths give the
    // method's own HRESULT.
    HRESULT Invoke(DISPID id, VARIANT* args, UINT count)
    {
        DISPPARAMS params{args, nullptr, count, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info{};
        UINT argErr = 0;
        HRESULT hr =
            object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &info, &argErr);
        EXPECT_EQ(VT_EMPTY, result.vt);
        if (hr == DISP_E_EXCEPTION)
            return info.scode;
        // Any other failure of Invoke itself is a test failure, but it is still returned to the
        // caller.
        EXPECT_EQ(S_OK, hr);
        return hr;
    }

    ILinkenrol* object_;
    bool dispatch_;
};

// The bool parameter picks the path (false: vtable, true: IDispatch), so every TEST_P below runs
// once each way.
class DeviceTest : public LinkenrolTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        LinkenrolTest::SetUp();
        // Each test gets a new object, made after the fixture's own setup.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoLinkenrol, nullptr, CLSCTX_INPROC_SERVER, &object_));
    }
    void TearDown() override { object_ = nullptr; }

    Caller call() { return Caller(object_.Get(), GetParam()); }

    ComPtr<ILinkenrol> object_;
};

// A video device gets the CLSID ending in 103E and exactly seven values in this order, no subkeys,
// and nothing under the audio category.
TEST_P(DeviceTest, Cam1GivesExactlyThatKeyAndThoseValues)
{
    ASSERT_EQ(S_OK, call().Register(u"Cam 1", 0, u"Renderer", 1, 0));
    EXPECT_EQ((std::vector<std::string>{"Cam 1", "Other Camera"}), SubKeys(kVideoInstance));
    const std::string key = kVideoInstance + "\\Cam 1";
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103E-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=Cam 1", "VLSinkForConnect=Renderer", "VLDirect=1", "VLShowPP=0",
                                        "AudioSource=0"}),
              ValueTexts(key));
    EXPECT_EQ(FilterDataFor(false), ReadValues(key)[1].bytes);
    EXPECT_TRUE(SubKeys(key).empty());
    EXPECT_EQ((std::vector<std::string>{"Other Microphone"}), SubKeys(kAudioInstance));
}

TEST_P(DeviceTest, AudioDeviceGoesToTheAudioCategory)
{
    // The UTF-16 name is expected in the key path and in FriendlyName as its two-byte UTF-8 form.
    ASSERT_EQ(S_OK, call().Register(u"Mic \u00e9", 1, u"Speakers", 0, 1));
    const std::string key = kAudioInstance + "\\Mic \xC3\xA9";
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103D-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=Mic \xC3\xA9", "VLSinkForConnect=Speakers", "VLDirect=0",
                                        "VLShowPP=1", "AudioSource=1"}),
              ValueTexts(key));
    EXPECT_EQ(FilterDataFor(true), ReadValues(key)[1].bytes);
    EXPECT_FALSE(KeyExists(kVideoInstance + "\\Mic \xC3\xA9"));
}

TEST_P(DeviceTest, EmptyOrNullSinkWritesNoSinkAndAgainKeepsWhatIsNotWritten)
{
    // An empty sink and a null sink are treated alike: no VLSinkForConnect value, six values in
    // all.
    ASSERT_EQ(S_OK, call().Register(u"A", 0, u"", 0, 0));
    ASSERT_EQ(S_OK, call().Register(u"B", 0, nullptr, 0, 0));
    for (const std::string name : {"A", "B"}) {
        EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103E-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                            "FriendlyName=" + name, "VLDirect=0", "VLShowPP=0", "AudioSource=0"}),
                  ValueTexts(kVideoInstance + "\\" + name));
    }

    // Again with a sink, then again without: the sink stays, the rest is new.
    ASSERT_EQ(S_OK, call().Register(u"A", 0, u"First", 1, 1));
    // VLDirect 7 shows that values other than 0 and 1 are stored as given; the kept sink is listed
    // after the rewritten values.
    ASSERT_EQ(S_OK, call().Register(u"A", 0, u"", 7, 0));
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103E-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=A", "VLDirect=7", "VLShowPP=0", "AudioSource=0",
                                        "VLSinkForConnect=First"}),
              ValueTexts(kVideoInstance + "\\A"));
}

// The same name under both categories makes two separate devices, and the audio flag picks which
// one is removed.
TEST_P(DeviceTest, UnregisterRemovesOneDeviceAndAnUnknownNameIsNotFound)
{
    ASSERT_EQ(S_OK, call().Register(u"Cam 1", 0, u"Renderer", 1, 0));
    ASSERT_EQ(S_OK, call().Register(u"Cam 1", 1, u"Renderer", 1, 0));
    EXPECT_EQ(S_OK, call().Unregister(u"Cam 1", 0));
    EXPECT_FALSE(KeyExists(kVideoInstance + "\\Cam 1"));
    EXPECT_TRUE(KeyExists(kAudioInstance + "\\Cam 1"));
    // Removing a name that has no key, whether already removed or never made, gives the same
    // not-found result.
    EXPECT_EQ(VG_HR(0x80070002), call().Unregister(u"Cam 1", 0));
    EXPECT_EQ(VG_HR(0x80070002), call().Unregister(u"Nobody", 1));
}

TEST_P(DeviceTest, UnregisterAllRemovesOnlyDevicesWithADwordVLDirect)
{
    // Other makers' devices sorted between ours, one with a text "VLDirect"
    // and one whose name needs more than 260 bytes of UTF-8 (it is passed by,
    // and the devices after it are still visited).
    std::string longName = "D";
    // 1 + 130 × 2 = 261 bytes of UTF-8.
    for (int i = 0; i < 130; ++i)
        longName += "\xC3\xA9";
    for (const std::string& name : {std::string("B other"), longName})
        CreateKey(kVideoInstance + "\\" + name);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, (kAudioInstance + "\\B text").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size 2 counts the terminator of "1".
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "VLDirect", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2));
    RegCloseKey(key);
    CreateKey(kVideoInstance + "\\F hand made", "VLDirect", 0);  // made by hand, but with the mark
    // Each name is registered under video with an empty sink and under audio with a null sink, so
    // both sink cases are removed too.
    for (const char16_t* name : {u"A", u"C", u"E", u"G"}) {
        ASSERT_EQ(S_OK, call().Register(name, 0, u"", 1, 0));
        ASSERT_EQ(S_OK, call().Register(name, 1, nullptr, 0, 0));
    }
    // Keys with no VLDirect value, or with a text one, survive; the hand-made key with the mark
    // goes.
    ASSERT_EQ(S_OK, call().UnregisterAll());
    EXPECT_EQ((std::vector<std::string>{"B other", longName, "Other Camera"}), SubKeys(kVideoInstance));
    EXPECT_EQ((std::vector<std::string>{"B text", "Other Microphone"}), SubKeys(kAudioInstance));
    EXPECT_EQ(S_OK, call().UnregisterAll());  // nothing left to do
}

// Removing the audio instance key must not stop the video category from being visited; with
// neither present the call still succeeds.
TEST_P(DeviceTest, UnregisterAllVisitsVideoWhenAudioHasNoInstanceKey)
{
    ASSERT_EQ(S_OK, call().Register(u"Cam", 0, nullptr, 1, 0));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_CLASSES_ROOT, kAudioInstance.c_str()));
    EXPECT_EQ(S_OK, call().UnregisterAll());
    EXPECT_EQ((std::vector<std::string>{"Other Camera"}), SubKeys(kVideoInstance));
    // Neither category there at all: nothing to remove.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_CLASSES_ROOT, kVideoInstance.c_str()));
    EXPECT_EQ(S_OK, call().UnregisterAll());
}

TEST_P(DeviceTest, BadNamesAreRefusedAndChangeNothing)
{
    const std::u16string longName(260 - kVideoInstance.size() - 1, u'x');  // the path would need 261 characters
    const std::u16string fitting(longName.size() - 1, u'x');               // 259 characters and the terminator
    // The explicit length keeps the embedded null that a C string would end at.
    const std::u16string embeddedNull(u"Cam\0 1", 6);
    struct Case {
        const char* what;
        BSTR name;
    } cases[] = {
        {"null", nullptr},
        {"empty", SysAllocString(u"")},
        {"backslash", SysAllocString(u"Other Camera\\Sub")},
        {"leading backslash", SysAllocString(u"\\Cam")},
        {"path too long", SysAllocStringLen(longName.data(), static_cast<UINT>(longName.size()))},
        {"null character", SysAllocStringLen(embeddedNull.data(), static_cast<UINT>(embeddedNull.size()))},
        {"odd byte", SysAllocStringByteLen("x", 1)},
    };
    // The snapshot covers the whole registry, so a partial write by either method in any case
    // fails the comparison.
    const auto before = SnapshotRegistry();
    for (const Case& c : cases) {
        EXPECT_EQ(E_INVALIDARG, call().RegisterBstr(c.name, 0, nullptr, 1, 0)) << c.what;
        EXPECT_EQ(E_INVALIDARG, call().UnregisterBstr(c.name, 0)) << c.what;
        // Freed here after both calls, since the Caller only borrows the names.
        SysFreeString(c.name);
    }
    EXPECT_EQ(before, SnapshotRegistry());
    // The longest name that fits is taken whole.
    ASSERT_EQ(S_OK, call().Register(fitting.c_str(), 0, nullptr, 1, 0));
    // Key paths are compared in UTF-8, so the wide name is converted first.
    EXPECT_TRUE(KeyExists(kVideoInstance + "\\" + VgWideToUtf8(fitting)));
}

// Makes the registry refuse to store one value name from now on.
void RefuseValue(const char* name)
{
    // Opens the registry's SQLite file directly and adds a trigger that aborts any insert of that
    // value name into vals; the trigger name is fixed, so a second call against the same file
    // would fail the CREATE.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(VgRegistryPath().c_str(), &db));
    std::string sql = std::string("CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.name = '") + name +
                      "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

TEST_P(DeviceTest, RegistryFailureIsReturnedAndLeavesOnlyTheValuesBeforeIt)
{
    RefuseValue("VLShowPP");
    // What the registry answers to that value, seen directly.
    HKEY scratch = nullptr;
    // Storing the refused value directly yields the error code, so the expected HRESULT is
    // derived, not written as a number.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CLASSES_ROOT, "Scratch", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr));
    DWORD one = 1;
    LONG refused = RegSetValueExA(scratch, "VLShowPP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(scratch);
    ASSERT_NE(ERROR_SUCCESS, refused);

    // Registration stops at VLShowPP: the values written before it remain, and AudioSource, which
    // comes after, is never written.
    EXPECT_EQ(HRESULT_FROM_WIN32(refused), call().Register(u"Cam 1", 0, u"Renderer", 1, 0));
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103E-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=Cam 1", "VLSinkForConnect=Renderer", "VLDirect=1"}),
              ValueTexts(kVideoInstance + "\\Cam 1"));
}

// Names the instances Dispatch and Interface after the parameter.
INSTANTIATE_TEST_SUITE_P(Paths, DeviceTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Dispatch" : "Interface";
});

TEST_F(LinkenrolTest, DispatchNamesAndCallErrors)
{
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoLinkenrol, nullptr, CLSCTX_INPROC_SERVER, &dispatch));
    // The second name is in lower case, so lookup must ignore case.
    const char16_t* names[] = {u"RegisterVLSource", u"unregistervlsource", u"UnregisterAll"};
    for (DISPID want = 1; want <= 3; ++want) {
        LPOLESTR name = const_cast<LPOLESTR>(names[want - 1]);
        DISPID id = 0;
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
        EXPECT_EQ(want, id);
    }
    LPOLESTR withParams[] = {const_cast<LPOLESTR>(u"RegisterVLSource"), const_cast<LPOLESTR>(u"_bAudio"),
                             const_cast<LPOLESTR>(u"nothing")};
    DISPID ids[3];
    // One unknown name fails the whole lookup, yet the known names still get their ids and the
    // unknown one gets DISPID_UNKNOWN.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, withParams, 3, LOCALE_USER_DEFAULT, ids));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(1, ids[1]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[2]);

    VARIANT arg;
    VariantInit(&arg);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    DISPPARAMS one{&arg, nullptr, 1, 0};
    // 99 is set first, so the later check shows that argErr was written.
    UINT argErr = 99;
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              dispatch->Invoke(4, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, &argErr));
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, nullptr, nullptr, &argErr));
    // A non-null riid is refused, and a null argErr pointer is accepted.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, dispatch->Invoke(3, IID_IDispatch, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                                        nullptr, nullptr, nullptr));
    // A name that is no text: the argument is named in argErr.
    VARIANT args[2];
    VariantInit(&args[0]), VariantInit(&args[1]);
    // args[1] is the first parameter, the name; VT_UNKNOWN cannot be taken as text, so argErr
    // names index 1.
    args[0].vt = VT_I4, args[1].vt = VT_UNKNOWN;
    args[1].punkVal = nullptr;
    DISPPARAMS two{args, nullptr, 2, 0};
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &two, nullptr, nullptr, &argErr));
    EXPECT_EQ(1u, argErr);
    // Without an EXCEPINFO a failing method's own result comes back.
    args[1].vt = VT_BSTR, args[1].bstrVal = nullptr;
    EXPECT_EQ(E_INVALIDARG,
              dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &two, nullptr, nullptr, &argErr));
    // 9 is set first so the check shows that the count is written as 0: no type information is
    // offered.
    UINT count = 9;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
}

}  // namespace
}  // namespace linkenrol_test
