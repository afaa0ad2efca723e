// GUID text, wide string helpers, UTF conversion and the wide formatter.
#include <gtest/gtest.h>

#include <string>
#include "platform/com.h"
#include "platform/strings.h"

namespace {

VG_DEFINE_GUID(kSample, 0x185120ED, 0xF881, 0x4F5E, 0x99, 0x22, 0xBE, 0x98, 0x73, 0xF6, 0x4E, 0x92);

// Each GUID must survive StringFromGUID2 then CLSIDFromString, and VgGuidToString then
// VgParseGuid; StringFromCLSID must match StringFromGUID2's text.
TEST(GuidText, RoundTrips)
{
    const GUID guids[] = {
        GUID_NULL,
        IID_IUnknown,
        kSample,
        {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
    };
    for (const GUID& g : guids) {
        // Braced text is 1 + 8 + 1 + 4 + 1 + 4 + 1 + 4 + 1 + 12 + 1 = 38 characters;
        // StringFromGUID2 returns 39 because it counts the terminator.
        OLECHAR text[39];
        ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
        EXPECT_EQ(lstrlenW(text), 38);
        GUID back{};
        ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
        EXPECT_EQ(back, g);
        LPOLESTR allocated = nullptr;
        // StringFromCLSID allocates the text itself, and the caller frees it with CoTaskMemFree.
        ASSERT_EQ(StringFromCLSID(g, &allocated), S_OK);
        EXPECT_EQ(lstrcmpW(allocated, text), 0);
        CoTaskMemFree(allocated);
        EXPECT_TRUE(VgParseGuid(VgGuidToString(g), &back));
        EXPECT_EQ(back, g);
    }
}

// IIDFromString accepts lower-case hex, and VgParseGuid with a false third argument accepts the
// text without braces.
TEST(GuidText, KnownTextsAndCase)
{
    EXPECT_EQ(VgGuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(VgGuidToWide(kSample), u"{185120ED-F881-4F5E-9922-BE9873F64E92}");
    GUID g{};
    ASSERT_EQ(IIDFromString(u"{185120ed-f881-4f5e-9922-be9873f64e92}", &g), S_OK);
    EXPECT_EQ(g, kSample);
    EXPECT_TRUE(VgParseGuid(std::string_view("185120ED-F881-4F5E-9922-BE9873F64E92"), &g, false));
    EXPECT_EQ(g, kSample);
}

// CLSIDFromString returns CO_E_CLASSSTRING and zeroes its output, IIDFromString returns
// E_INVALIDARG, and VgParseGuid returns false and leaves its output unchanged.
TEST(GuidText, RejectsBadText)
{
    const char16_t* bad[] = {
        u"",
        u"185120ED-F881-4F5E-9922-BE9873F64E92",     // no braces
        u"{185120ED-F881-4F5E-9922-BE9873F64E9}",    // short
        u"{185120ED-F881-4F5E-9922-BE9873F64E921}",  // long
        u"{185120ED-F881-4F5E-9922-BE9873F64E9G}",   // not hex
        u"{185120EDF-881-4F5E-9922-BE9873F64E92}",   // dash moved
        u"(185120ED-F881-4F5E-9922-BE9873F64E92)",   // wrong brackets
        u"{185120ED-F881-4F5E-9922-BE9873F64E92",    // unclosed
        u"{185120ED-F881-4F5E-9922+BE9873F64E92}",   // wrong separator
        u"{ 85120ED-F881-4F5E-9922-BE9873F64E92}",   // blank
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(VgWideToUtf8(text));
        // Preloaded with kSample so each check sees whether the call wrote its output.
        GUID g = kSample;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING);
        EXPECT_EQ(g, GUID_NULL);
        g = kSample;
        EXPECT_EQ(IIDFromString(text, &g), E_INVALIDARG);
        g = kSample;
        EXPECT_FALSE(VgParseGuid(std::u16string_view(text), &g));
        EXPECT_EQ(g, kSample);
    }
    GUID g{};
    EXPECT_EQ(CLSIDFromString(nullptr, &g), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(u"{185120ED-F881-4F5E-9922-BE9873F64E92}", nullptr), E_INVALIDARG);
    OLECHAR small[38];
    // 38 slots are one short of text plus terminator, so StringFromGUID2 returns 0.
    EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0);
    EXPECT_EQ(StringFromGUID2(kSample, nullptr, 39), 0);
}

TEST(WideStrings, LengthCopyCompare)
{
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u""), 0);
    EXPECT_EQ(lstrlenW(u"Capture"), 7);

    char16_t buf[6];
    // At most n - 1 characters are copied and then terminated, so n = 6 turns "Capture" into
    // "Captu"; the destination is returned.
    EXPECT_EQ(lstrcpynW(buf, u"Capture", 6), buf);
    EXPECT_EQ(std::u16string(buf), u"Captu");
    lstrcpynW(buf, u"In", 6);
    EXPECT_EQ(std::u16string(buf), u"In");
    buf[0] = u'x';
    // With n = 1 only the terminator fits.
    lstrcpynW(buf, u"abc", 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(lstrcpynW(nullptr, u"abc", 4), nullptr);

    // Exact order puts upper case first, so "ABC" < "abc" and "Zeta" < "alpha"; folding flips that
    // pair and equates the accented pair; null sorts below an empty string.
    struct {
        const char16_t* a;
        const char16_t* b;
        int exact;
        int folded;
    } cases[] = {
        {u"abc", u"abc", 0, 0},  {u"ABC", u"abc", -1, 0},    {u"abc", u"abd", -1, -1},
        {u"ab", u"abc", -1, -1}, {u"Zeta", u"alpha", -1, 1}, {u"\u00C9t\u00E9", u"\u00E9T\u00C9", -1, 0},
        {nullptr, u"", -1, -1},  {nullptr, nullptr, 0, 0},
    };
    // Only the sign of a comparison is specified.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(lstrcmpW(c.a, c.b)), c.exact);
        EXPECT_EQ(sign(lstrcmpW(c.b, c.a)), -c.exact);
        EXPECT_EQ(sign(lstrcmpiW(c.a, c.b)), c.folded);
    }
}

TEST(WideStrings, Utf8Conversion)
{
    // Covers one-, two-, three- and four-byte UTF-8 sequences; the last character is a surrogate
    // pair in UTF-16.
    const std::u16string wide = u"Vantrell \u00E9\u4E2D \U0001F600";
    const std::string utf8 = "Vantrell \xC3\xA9\xE4\xB8\xAD \xF0\x9F\x98\x80";
    EXPECT_EQ(VgWideToUtf8(wide), utf8);
    EXPECT_EQ(VgUtf8ToWide(utf8), wide);
    // Broken input becomes U+FFFD, never a crash or a dropped tail.
    EXPECT_EQ(VgUtf8ToWide(std::string_view("a\xC3", 2)), u"a\uFFFD");
    EXPECT_EQ(VgUtf8ToWide(std::string_view("\xE0\x80\x80z", 4)), u"\uFFFDz");  // overlong
    EXPECT_EQ(VgUtf8ToWide(std::string_view("\xFFz", 2)), u"\uFFFDz");
    // A lone surrogate is replaced in the UTF-8 direction too.
    EXPECT_EQ(VgWideToUtf8(std::u16string(1, static_cast<char16_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(VgUtf8ToWide(static_cast<const char*>(nullptr)), u"");

    // The original's calls: size query, conversion, short buffer.
    int need = MultiByteToWideChar(CP_ACP, 0, "In 1", -1, nullptr, 0);
    // With length -1 the terminator is counted: 4 characters + 1 = 5.
    EXPECT_EQ(need, 5);
    char16_t w[5];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "In 1", -1, w, 5), 5);
    EXPECT_EQ(std::u16string(w), u"In 1");
    // Cleared first so the check sees the error set by this call; 4 slots are one short of 5.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "In 1", -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char n[40];
    // CP_ACP converts as UTF-8 here: the accented letter takes 2 bytes, and with 1 for the
    // terminator the count is 3.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    // With an explicit length no terminator is counted; code page 1252 is expected to fail with 0.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", 2, n, 40, nullptr, nullptr), 2);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"ab", 2, n, 40, nullptr, nullptr), 0);
}

// Cases are compared as UTF-8 so failures print readable text. %hd and %hu truncate to 16 bits, so
// 70000 - 65536 = 4464. In this wide formatter %s and %ls take wide strings and %S and %hs take
// narrow ones. A null string prints "(null)", and a trailing or unknown conversion is copied as
// is.
TEST(WideFormat, Conversions)
{
    const std::u16string wide = u"wide";
    struct {
        std::u16string got;
        std::u16string want;
    } cases[] = {
        {VgFormat(u"In %u", 0u), u"In 0"},
        {VgFormat(u"Out %u", 4294967295u), u"Out 4294967295"},
        {VgFormat(u"%d|%i|%5d|%-5d|%05d|%+d", -7, 8, 42, 42, -42, 3), u"-7|8|   42|42   |-0042|+3"},
        {VgFormat(u"%x %X %08X %#x %o", 255u, 255u, 0xBEEFu, 16u, 8u), u"ff FF 0000BEEF 0x10 10"},
        {VgFormat(u"%ld %lu %hd %hu", -5, 7u, 70000, 70000), u"-5 7 4464 4464"},
        {VgFormat(u"%I64d %lld %llu %zu", -1234567890123ll, 9000000000ll, 18446744073709551615ull, size_t{12}),
         u"-1234567890123 9000000000 18446744073709551615 12"},
        {VgFormat(u"[%s] [%ls] [%S] [%hs]", wide.c_str(), u"l", "narrow", "h"), u"[wide] [l] [narrow] [h]"},
        {VgFormat(u"[%6s] [%-6s] [%.2s] [%*s]", u"ab", u"ab", u"abcdef", 4, u"x"), u"[    ab] [ab    ] [ab] [   x]"},
        {VgFormat(u"%c%c%C", u'\u00E9', u'b', 'c'), u"\u00E9bc"},
        {VgFormat(u"%.3f %e %g", 1.5, 1000.0, 0.25), u"1.500 1.000000e+03 0.25"},
        {VgFormat(u"100%% %s", static_cast<LPCWSTR>(nullptr)), u"100% (null)"},
        {VgFormat(u"%03u.%03u'%04u", 5u, 7u, 12u), u"005.007'0012"},
        {VgFormat(u"trailing %"), u"trailing %"},
        {VgFormat(u"%q"), u"%q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VgWideToUtf8(c.got), VgWideToUtf8(c.want));
}

// StringCchPrintfW truncates to size - 1 characters and reports it: 8 slots keep "Output " (7)
// plus the terminator. A size of 0 is an invalid parameter.
TEST(WideFormat, BoundedOutput)
{
    char16_t buf[8];
    EXPECT_EQ(StringCchPrintfW(buf, 8, u"In %u", 12u), S_OK);
    EXPECT_EQ(std::u16string(buf), u"In 12");
    EXPECT_EQ(StringCchPrintfW(buf, 8, u"Output %u", 12345u), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buf), u"Output ");
    EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(buf, 8, u"Capture"), S_OK);
    // 4 slots keep "Cap" and the terminator.
    EXPECT_EQ(StringCchCopyW(buf, 4, u"Capture"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buf), u"Cap");

    char16_t big[1100];
    // wsprintfW returns the length without the terminator and caps output at 1024 characters,
    // which the 1100-slot buffer holds.
    EXPECT_EQ(wsprintfW(big, u"Out %u", 3u), 5);
    EXPECT_EQ(std::u16string(big), u"Out 3");
    std::u16string longText(2000, u'a');
    EXPECT_EQ(wsprintfW(big, u"%s", longText.c_str()), 1024);
}

}  // namespace
