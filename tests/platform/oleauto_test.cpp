// Automation: BSTR, VARIANT conversion and IDispatch over a DISPID table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "platform/com.h"
#include "platform/oleauto.h"

namespace {

TEST(Bstr, LengthsAndTerminator)
{
    // SysStringLen counts UTF-16 units and SysStringByteLen counts bytes, so "abc" gives 3 and 6,
    // and the string still ends in a terminator past its length.
    BSTR s = SysAllocString(u"abc");
    EXPECT_EQ(3u, SysStringLen(s));
    EXPECT_EQ(6u, SysStringByteLen(s));
    EXPECT_EQ(u'\0', s[3]);
    SysFreeString(s);
    const OLECHAR withNull[] = {u'a', 0, u'b'};
    // An explicit length keeps the embedded null, so all three units survive and s[2] is still
    // 'b'.
    s = SysAllocStringLen(withNull, 3);
    EXPECT_EQ(3u, SysStringLen(s));
    EXPECT_EQ(u'b', s[2]);
    SysFreeString(s);
    // Three bytes hold one whole UTF-16 unit and one byte more, so the byte length stays 3 while
    // the unit length rounds down to 1.
    s = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(3u, SysStringByteLen(s));
    EXPECT_EQ(1u, SysStringLen(s));
    SysFreeString(s);
    // Null is allowed throughout: allocating from null gives null, its length is 0, and freeing it
    // is accepted.
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);
    // CComBSTR reads narrow text as UTF-8, so the two-byte sequence becomes the single UTF-16 unit
    // it encodes, and a null narrow pointer gives a null BSTR.
    CComBSTR narrow("Cam \xC3\xA9");
    EXPECT_EQ(std::u16string(u"Cam \u00e9"), std::u16string(narrow.m_str));
    EXPECT_EQ(nullptr, CComBSTR(static_cast<LPCSTR>(nullptr)).m_str);
}

// VariantInit sets vt to VT_EMPTY first, and then the helper sets the type tag together with the
// matching union member.
VARIANT MakeI4(LONG v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT MakeR8(double v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
VARIANT MakeBool(bool v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
// The VARIANT owns the new BSTR, so each MakeText result must reach VariantClear, or the text
// leaks.
VARIANT MakeText(const char16_t* v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(v);
    return x;
}

// Success cases are checked by converting the result back to VT_R8, so integer, boolean and
// floating results compare as one double, for example VT_BOOL true reads back as -1.
TEST(Variant, ChangeTypeTable)
{
    // Each `from` is owned by the table and cleared after its case, which frees the texts made by
    // MakeText.
    struct Case {
        VARIANT from;
        VARTYPE to;
        HRESULT hr;
        double number;         // the result as a number, when not text
        const char16_t* text;  // the result as text (VT_BSTR)
    } cases[] = {
        {MakeI4(-5), VT_I2, S_OK, -5, nullptr},
        {MakeI4(70000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {MakeI4(-1), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {MakeR8(2.5), VT_I4, S_OK, 2, nullptr},  // half to even
        {MakeR8(3.5), VT_I4, S_OK, 4, nullptr},
        {MakeR8(-2.5), VT_I4, S_OK, -2, nullptr},
        {MakeR8(3e10), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {MakeBool(true), VT_I4, S_OK, -1, nullptr},
        {MakeI4(2), VT_BOOL, S_OK, -1, nullptr},
        {MakeText(u" 42 "), VT_I4, S_OK, 42, nullptr},
        {MakeText(u"1.5"), VT_R8, S_OK, 1.5, nullptr},
        {MakeText(u"4x"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {MakeText(u""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {MakeI4(-17), VT_BSTR, S_OK, 0, u"-17"},
        {MakeR8(0.25), VT_BSTR, S_OK, 0, u"0.25"},
        {MakeBool(true), VT_BSTR, S_OK, 0, u"-1"},
        {MakeText(u"same"), VT_BSTR, S_OK, 0, u"same"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Case& c = cases[i];
        VARIANT out;
        VariantInit(&out);
        // The case index is streamed into every failure message, so a failure names its row, and
        // ASSERT stops at the first wrong HRESULT.
        ASSERT_EQ(c.hr, VariantChangeType(&out, &c.from, 0, c.to)) << i;
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(c.to, out.vt) << i;
            if (c.text) {
                EXPECT_EQ(std::u16string(c.text), std::u16string(out.bstrVal)) << i;
            } else {
                VARIANT r8;
                VariantInit(&r8);
                ASSERT_EQ(S_OK, VariantChangeType(&r8, &out, 0, VT_R8)) << i;
                EXPECT_EQ(c.number, r8.dblVal) << i;
            }
        } else {
            // A failed conversion leaves the destination as VariantInit made it.
            EXPECT_EQ(VT_EMPTY, out.vt) << i;  // untouched
        }
        VariantClear(&out);
        VariantClear(&c.from);
    }
    // In place, and through a reference.
    VARIANT v = MakeText(u"12");
    // Source and destination may be the same VARIANT, so the text "12" becomes VT_I4 12 in place.
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4));
    EXPECT_EQ(12, v.lVal);
    LONG target = 99;
    VARIANT ref;
    VariantInit(&ref);
    // With VT_BYREF, plVal points at the caller's LONG, and the conversion reads through it, so 99
    // becomes "99".
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &target;
    VARIANT text;
    VariantInit(&text);
    // VARIANT_ALPHABOOL turns booleans into "True" where flag 0 gives "-1", as in the table above,
    // and it does not change how numbers are formatted.
    ASSERT_EQ(S_OK, VariantChangeType(&text, &ref, VARIANT_ALPHABOOL, VT_BSTR));
    EXPECT_EQ(std::u16string(u"99"), std::u16string(text.bstrVal));
    VariantClear(&text);
    VARIANT yes = MakeBool(true);
    ASSERT_EQ(S_OK, VariantChangeType(&text, &yes, VARIANT_ALPHABOOL, VT_BSTR));
    EXPECT_EQ(std::u16string(u"True"), std::u16string(text.bstrVal));
    VariantClear(&text);
}

TEST(Variant, CopyDuplicatesTextsAndReferences)
{
    VARIANT a = MakeText(u"hello");
    VARIANT b;
    VariantInit(&b);
    // VariantCopy allocates a second BSTR with the same text, so each VARIANT must be cleared on
    // its own.
    ASSERT_EQ(S_OK, VariantCopy(&b, &a));
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(u"hello"), std::u16string(b.bstrVal));
    VARIANT bad;
    VariantInit(&bad);
    // An array of VT_I4 is refused by both clear and copy with DISP_E_BADVARTYPE.
    bad.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&bad));
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantCopy(&b, &bad));
    EXPECT_EQ(VT_BSTR, b.vt);  // the failed copy left it alone
    VariantClear(&a);
    VariantClear(&b);
    // After clearing, vt is VT_EMPTY, so clearing it again has nothing to free.
    EXPECT_EQ(VT_EMPTY, b.vt);
}

}  // namespace

// A dual interface with a method returning a value, a property, a VARIANT
// parameter and a failing method.
VG_DEFINE_IID(ITestAuto, 0x5A1B2C3D, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
// The protected non-virtual destructor stops anyone from deleting an object through an ITestAuto
// pointer, so lifetime goes through Release.
struct ITestAuto : IDispatch {
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Echo(VARIANT in, VARIANT* out) = 0;
    virtual HRESULT Fail() = 0;

protected:
    ~ITestAuto() = default;
};

namespace {

// A parameter's index here is its named DISPID, so "a" is 0 and "b" is 1, and named arguments and
// GetIDsOfNames both use these indexes.
constexpr LPCOLESTR kAddParams[] = {u"a", u"b"};
// DISPID 2 appears twice, once for the property get and once for the put, and Invoke picks between
// them by the call's flags, so calling 2 as a method finds no member.
constexpr VgDispMember kTestMembers[] = {
    VgDispEntry<&ITestAuto::Add>(1, u"Add", u"method Add", kAddParams),
    VgDispEntry<&ITestAuto::get_Name>(2, u"Name", u"property Name", nullptr, DISPATCH_PROPERTYGET),
    VgDispEntry<&ITestAuto::put_Name>(2, u"Name", u"property Name", nullptr, DISPATCH_PROPERTYPUT),
    VgDispEntry<&ITestAuto::Echo>(3, u"Echo", u"method Echo"),
    VgDispEntry<&ITestAuto::Fail>(4, u"Fail", u"method Fail"),
};
const VgDispInterface kTestDispatch = VgDispTable(IID_ITestAuto, u"ITestAuto", u"ITestAuto Interface", kTestMembers);

// These asserts check, at compile time, that Add takes two inputs and reports a VT_I4 result, and
// that put_Name reports no value.
static_assert(VgDispSignature<&ITestAuto::Add>::kIn == 2);
static_assert(VgDispSignature<&ITestAuto::Add>::Retval() == VT_I4);
static_assert(VgDispSignature<&ITestAuto::put_Name>::Retval() == VT_EMPTY);

class TestAuto final : public VgRefCounted<VgDualDispatch<ITestAuto, &kTestDispatch>> {
public:
    // The count starts at one, and that reference belongs to the fixture, which gives it up with
    // its single Release.
    TestAuto() : VgRefCounted(1) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // ITestAuto derives from IDispatch and IUnknown, so one pointer answers all three IIDs,
        // and each success adds a reference for the caller.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITestAuto) {
            *ppv = static_cast<ITestAuto*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override
    {
        *name = SysAllocString(name_.c_str());
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        // A null BSTR is stored as empty text.
        name_ = name ? name : u"";
        return S_OK;
    }
    // `in` arrives by value without a separate copy of its contents, so VariantCopy gives `out`
    // its own data and the caller still owns the argument.
    HRESULT Echo(VARIANT in, VARIANT* out) override { return VariantCopy(out, &in); }
    // Invoke reports this failure as DISP_E_EXCEPTION and puts E_ACCESSDENIED in the EXCEPINFO
    // scode.
    HRESULT Fail() override { return E_ACCESSDENIED; }

    std::u16string name_ = u"first";
};

class DispatchTest : public ::testing::Test {
protected:
    ~DispatchTest() override { object_->Release(); }
    // The vector goes into DISPPARAMS as given, and Automation reads it last argument first, so
    // rgvarg[0] is the final parameter.
    HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result, DISPID* named = nullptr,
                   UINT namedCount = 0)
    {
        DISPPARAMS params{args.data(), named, static_cast<UINT>(args.size()), namedCount};
        // 99 is not a valid index for any call here, so a test can see whether Invoke wrote an
        // argument error.
        argErr_ = 99;
        HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info_, &argErr_);
        for (VARIANT& arg : args)  // the arguments are the caller's: Invoke leaves them alone
            VariantClear(&arg);
        return hr;
    }
    TestAuto* object_ = new TestAuto();
    EXCEPINFO info_{};
    UINT argErr_ = 0;
};

TEST_F(DispatchTest, MethodsPropertiesAndConversions)
{
    VARIANT result;
    VariantInit(&result);
    // Arguments come last first: Add(a = 40, b = "2").
    ASSERT_EQ(S_OK, Invoke(1, DISPATCH_METHOD, {MakeText(u"2"), MakeI4(40)}, &result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(42, result.lVal);
    // Named arguments: b = 1, a = 10 given by name position.
    DISPID named[] = {1, 0};
    // The named DISPIDs pair rgvarg[0] (1) with b and rgvarg[1] (10.0, converted) with a, so the
    // sum is 11, and a method entry also accepts the extra PROPERTYGET flag.
    ASSERT_EQ(S_OK, Invoke(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {MakeI4(1), MakeR8(10)}, &result, named, 2));
    EXPECT_EQ(11, result.lVal);

    ASSERT_EQ(S_OK, Invoke(2, DISPATCH_PROPERTYGET, {}, &result));
    EXPECT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(std::u16string(u"first"), std::u16string(result.bstrVal));
    // The returned BSTR is freed before `result` is used again.
    VariantClear(&result);
    // The value of a property put must be named DISPID_PROPERTYPUT, so naming it 1 below fails
    // with DISP_E_PARAMNOTFOUND.
    DISPID put[] = {DISPID_PROPERTYPUT};
    ASSERT_EQ(S_OK, Invoke(2, DISPATCH_PROPERTYPUT, {MakeText(u"second")}, nullptr, put, 1));
    EXPECT_EQ(u"second", object_->name_);
    EXPECT_EQ(DISP_E_PARAMNOTFOUND, Invoke(2, DISPATCH_PROPERTYPUT, {MakeI4(1)}, nullptr, named, 1));

    // A VARIANT parameter passes unconverted; a reference is resolved.
    LONG target = 7;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &target;
    // Echo's VARIANT parameter is not converted, but the reference is resolved, so the result is
    // VT_I4 7 and not a VT_BYREF.
    ASSERT_EQ(S_OK, Invoke(3, DISPATCH_METHOD, {ref}, &result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(7, result.lVal);
}

TEST_F(DispatchTest, Errors)
{
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(DISP_E_EXCEPTION, Invoke(4, DISPATCH_METHOD, {}, &result));
    EXPECT_EQ(E_ACCESSDENIED, info_.scode);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Invoke(9, DISPATCH_METHOD, {}, &result));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Invoke(2, DISPATCH_METHOD, {}, &result));  // a property, not a method
    // Add needs exactly two arguments.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, Invoke(1, DISPATCH_METHOD, {MakeI4(1)}, &result));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Invoke(1, DISPATCH_METHOD, {MakeI4(1), MakeText(u"many")}, &result));
    // "many" sits at rgvarg[1], which is a, so the error index is 1.
    EXPECT_EQ(1u, argErr_);
    EXPECT_EQ(DISP_E_OVERFLOW, Invoke(1, DISPATCH_METHOD, {MakeR8(1e12), MakeI4(1)}, &result));
    // 1e12 at rgvarg[0] (b) is outside the LONG range.
    EXPECT_EQ(0u, argErr_);
    DISPID twice[] = {0, 0};
    // DISPID 0 named twice leaves b with no value, and `result` stays untouched.
    EXPECT_EQ(DISP_E_PARAMNOTFOUND, Invoke(1, DISPATCH_METHOD, {MakeI4(1), MakeI4(2)}, &result, twice, 2));
    EXPECT_EQ(VT_EMPTY, result.vt);
    // Without DISPPARAMS there is no argument count, and the call is refused before any member
    // runs.
    EXPECT_EQ(E_INVALIDARG, object_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr));

    // The first name is the member and the rest are its parameters, matched regardless of case:
    // "ADD" gives 1, and "B" is Add's second parameter, also 1.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"ADD"), const_cast<LPOLESTR>(u"B")};
    DISPID ids[2];
    ASSERT_EQ(S_OK, object_->GetIDsOfNames(IID_NULL, names, 2, 0, ids));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(1, ids[1]);
    LPOLESTR unknown = const_cast<LPOLESTR>(u"Subtract");
    EXPECT_EQ(DISP_E_UNKNOWNNAME, object_->GetIDsOfNames(IID_NULL, &unknown, 1, 0, ids));
    // An unknown name still fills its slot with DISPID_UNKNOWN.
    EXPECT_EQ(DISPID_UNKNOWN, ids[0]);
}

}  // namespace

namespace {

TEST(SafeArray, ByteVectorInAVariant)
{
    // Vectors of BSTR elements are not created.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_BSTR, 0, 4));
    // 0x20000000 elements of 8 bytes each make 2^32 bytes, past the largest 32-bit size, and the
    // call returns null.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_I8, 0, 0x20000000u));
    // Lower bound 0 and 3 elements give bounds 0 through 2, and a vector has no dimension 2.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_NE(nullptr, array);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(array, 1, &lower));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
    EXPECT_EQ(0, lower);
    EXPECT_EQ(2, upper);
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetUBound(array, 2, &upper));
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(array, reinterpret_cast<void**>(&data)));
    data[0] = 7;
    data[2] = 9;
    // SafeArrayAccessData locks the array, so destroying it fails until the matching unaccess, and
    // a second unaccess has no lock left to release.
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(array));
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnaccessData(array));

    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_ARRAY | VT_UI1;
    a.parray = array;
    ASSERT_EQ(S_OK, VariantCopy(&b, &a));
    ASSERT_NE(a.parray, b.parray);
    ASSERT_EQ(3u, b.parray->rgsabound[0].cElements);
    const BYTE* copied = static_cast<const BYTE*>(b.parray->pvData);
    EXPECT_EQ(7, copied[0]);
    // Element 1 was never written, yet it reads 0, so creation zero-fills the data.
    EXPECT_EQ(0, copied[1]);
    EXPECT_EQ(9, copied[2]);
    // The array belongs to `a`, so clearing `a` frees it, while `b` frees its own copy.
    EXPECT_EQ(S_OK, VariantClear(&a));
    EXPECT_EQ(S_OK, VariantClear(&b));
    EXPECT_EQ(VT_EMPTY, b.vt);
}

}  // namespace
