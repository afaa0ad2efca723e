// Wide string helpers, UTF conversion and the wide printf-style formatter.
#include "platform/strings.h"

#include <cstdio>
#include <cstring>

int lstrlenW(LPCWSTR s)
{
    if (!s)
        return 0;
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max)
{
    if (!dst || !src)
        return nullptr;
    if (max <= 0)
        return dst;
    int i = 0;
    // At most max-1 units are copied and the result is always terminated. Example: max 3 with
    // "abcd" gives "ab".
    for (; i < max - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

char16_t VgFoldChar(char16_t c)
{
    // ASCII capitals and the Latin-1 capitals U+00C0 to U+00DE fold by adding 32; U+00D7, the
    // multiplication sign, lies in that range but has no case. Example: U+00C9 becomes U+00E9.
    // Nothing outside these ranges folds.
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

namespace {

int Compare(LPCWSTR a, LPCWSTR b, bool fold)
{
    // A null string sorts before any other string, and two nulls are equal.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        char16_t x = fold ? VgFoldChar(*a) : *a;
        char16_t y = fold ? VgFoldChar(*b) : *b;
        // Code units compare as unsigned numbers, with no locale ordering.
        if (x != y)
            return x < y ? -1 : 1;
        // x equals y at this point, so both strings end together.
        if (!x)
            return 0;
    }
}

// Decodes one code point from UTF-8 at text[i], advancing i; U+FFFD for a bad sequence.
char32_t DecodeUtf8(std::string_view text, size_t& i)
{
    auto b0 = static_cast<unsigned char>(text[i++]);
    if (b0 < 0x80)
        return b0;
    int extra;
    char32_t cp;
    char32_t min;
    // The lead byte gives the sequence length and its payload bits. min is the smallest code point
    // that length may encode, which rejects overlong forms. Example: C3 A9 gives (0x03 << 6) |
    // 0x29 = U+00E9.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte above F7, yields U+FFFD and consumes one byte.
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        // i is not advanced past a bad continuation byte, so the next call decodes it as a new
        // lead byte.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // Surrogate halves and values above U+10FFFF are not code points.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Example: U+1F600 minus 0x10000 is 0xF600; the high half is 0xD800 + 0x3D = 0xD83D and
        // the low half is 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Writes one to four bytes, chosen by range. Inputs come from DecodeUtf8 or from the pairing
    // in VgWideToUtf8, so they never exceed U+10FFFF.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    return Compare(a, b, false);
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    return Compare(a, b, true);
}

std::u16string VgUtf8ToWide(std::string_view text)
{
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so this reserve is enough for the whole
    // result.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        AppendUtf16(out, DecodeUtf8(text, i));
    return out;
}

std::string VgWideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined into one code point; any unpaired half
        // becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string VgUtf8ToWide(const char* text)
{
    return text ? VgUtf8ToWide(std::string_view(text)) : std::u16string();
}
std::string VgWideToUtf8(LPCWSTR text)
{
    return text ? VgWideToUtf8(std::u16string_view(text)) : std::string();
}

namespace {

// Copies a converted text (terminator included when the input had one) into
// the caller's buffer, Win32 style.
template <class C>
int Deliver(const std::basic_string<C>& converted, C* out, int outSize)
{
    int need = static_cast<int>(converted.size());
    // An output size of zero is a size query: the needed count is returned and nothing is written.
    if (outSize == 0)
        return need;
    // There is no partial copy: a short or null buffer returns 0 with ERROR_INSUFFICIENT_BUFFER.
    if (!out || outSize < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(C));
    return need;
}

bool KnownCodePage(UINT cp)
{
    // The ANSI code page is treated as UTF-8, and every other code page is rejected.
    return cp == CP_ACP || cp == CP_UTF8;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR in, int inLen, LPWSTR out, int outSize)
{
    if (!KnownCodePage(codePage) || !in || inLen < -1 || outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is counted, so it is converted, delivered and included in the result.
    size_t n = inLen == -1 ? std::strlen(in) + 1 : static_cast<size_t>(inLen);
    return Deliver(VgUtf8ToWide(std::string_view(in, n)), out, outSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR in, int inLen, LPSTR out, int outSize, LPCSTR, LPBOOL usedDefault)
{
    if (!KnownCodePage(codePage) || !in || inLen < -1 || outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Conversion never substitutes the default character, since unpaired surrogates become U+FFFD
    // instead, so this is always FALSE.
    if (usedDefault)
        *usedDefault = FALSE;
    size_t n = inLen == -1 ? static_cast<size_t>(lstrlenW(in)) + 1 : static_cast<size_t>(inLen);
    return Deliver(VgWideToUtf8(std::u16string_view(in, n)), out, outSize);
}

// The formatter walks the wide format; numbers go through snprintf with a
// rebuilt narrow conversion, texts are padded here.
std::u16string VgFormatV(LPCWSTR format, va_list args)
{
    std::u16string out;
    if (!format)
        return out;
    va_list ap;
    // The walk reads arguments from its own copy, which is ended by va_end before returning.
    va_copy(ap, args);
    for (LPCWSTR p = format; *p;) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        LPCWSTR start = p++;
        // %% emits a single percent sign and consumes no argument.
        if (*p == u'%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        std::string flags;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
            flags.push_back(static_cast<char>(*p++));
        int width = -1;
        // A negative * width means left alignment with its absolute value, as in printf.
        if (*p == u'*') {
            width = va_arg(ap, int);
            ++p;
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
        } else if (*p >= u'0' && *p <= u'9') {
            width = 0;
            while (*p >= u'0' && *p <= u'9')
                width = width * 10 + (*p++ - u'0');
        }
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            // A negative * precision is treated as absent by the later checks for precision >= 0.
            if (*p == u'*') {
                precision = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    precision = precision * 10 + (*p++ - u'0');
            }
        }
        // The 'l' size is recorded but read like no size for integers. 'll' and 'I64' both mean 64
        // bits, and 'z' means pointer size.
        enum { None, Short, Long, LongLong, Size } size = None;
        if (*p == u'h') {
            size = Short, ++p;
        } else if (*p == u'l') {
            ++p;
            size = Long;
            if (*p == u'l')
                size = LongLong, ++p;
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            size = LongLong, p += 3;
        } else if (*p == u'z') {
            size = Size, ++p;
        }
        char16_t conv = *p;
        // A format that ends inside a specification copies that partial text as written and stops.
        if (!conv) {
            out.append(start, p);
            break;
        }
        ++p;
        // Pads the text conversions here. Precision cuts the text to that many UTF-16 units, and
        // width pads with spaces on the side the '-' flag chooses; the other flags are ignored.
        // Example: "%-6.2s" with "abcd" gives "ab    ".
        auto pad = [&](std::u16string text) {
            if (precision >= 0 && static_cast<int>(text.size()) > precision)
                text.resize(static_cast<size_t>(precision));
            bool left = flags.find('-') != std::string::npos;
            size_t fill = width > static_cast<int>(text.size()) ? static_cast<size_t>(width) - text.size() : 0;
            if (!left)
                out.append(fill, u' ');
            out += text;
            if (left)
                out.append(fill, u' ');
        };
        // Flags, width and precision are rebuilt as narrow text for snprintf, and each conversion
        // appends its own length and letter.
        std::string spec(1, '%');
        spec += flags;
        if (width >= 0)
            spec += std::to_string(width);
        if (precision >= 0) {
            spec.push_back('.');
            spec += std::to_string(precision);
        }
        char buf[512];
        switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            bool isSigned = conv == u'd' || conv == u'i';
            // Every integer is widened to 64 bits and printed with ll, so one snprintf per
            // signedness covers every size. Example: "%-5ld" with 42 becomes "%-5lld" and gives
            // "42   ".
            spec += "ll";
            spec.push_back(static_cast<char>(conv));
            long long sv = 0;
            unsigned long long uv = 0;
            switch (size) {
            case LongLong:
                if (isSigned)
                    sv = va_arg(ap, long long);
                else
                    uv = va_arg(ap, unsigned long long);
                break;
            case Size:
                if (isSigned)
                    sv = va_arg(ap, ptrdiff_t);
                else
                    uv = va_arg(ap, size_t);
                break;
            // Short values arrive promoted to int and are cut back to 16 bits, so 70000 with %hd
            // prints 4464.
            case Short:
                if (isSigned)
                    sv = static_cast<short>(va_arg(ap, int));
                else
                    uv = static_cast<unsigned short>(va_arg(ap, unsigned));
                break;
            default:  // 'l' means LONG/DWORD here: 32 bits, like int
                if (isSigned)
                    sv = va_arg(ap, int);
                else
                    uv = va_arg(ap, unsigned);
                break;
            }
            if (isSigned)
                std::snprintf(buf, sizeof buf, spec.c_str(), sv);
            else
                std::snprintf(buf, sizeof buf, spec.c_str(), uv);
            out += VgUtf8ToWide(buf);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G': {
            spec.push_back(static_cast<char>(conv));
            // Floats arrive promoted to double whatever the size prefix. snprintf writes at most
            // 511 characters into buf.
            std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, double));
            out += VgUtf8ToWide(buf);
            break;
        }
        case u'p': {
            std::snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
            // Precision has no meaning for %p, so only width and the '-' flag apply.
            precision = -1;
            pad(VgUtf8ToWide(buf));
            break;
        }
        case u'c':
        case u'C': {
            // In this wide formatter, %c and %s take wide arguments unless prefixed with h, while
            // %C and %S take narrow ones unless prefixed with l. Precision is dropped for
            // characters.
            bool narrow = (conv == u'c' && size == Short) || (conv == u'C' && size != Long);
            int c = va_arg(ap, int);
            precision = -1;
            // A narrow character is taken as one byte and zero-extended, not decoded as UTF-8.
            pad(std::u16string(1, narrow ? static_cast<char16_t>(static_cast<unsigned char>(c))
                                         : static_cast<char16_t>(c)));
            break;
        }
        case u's':
        case u'S': {
            bool narrow = (conv == u's' && size == Short) || (conv == u'S' && size != Long);
            if (narrow) {
                // Narrow strings are decoded as UTF-8, and a null pointer of either width prints
                // as (null).
                const char* s = va_arg(ap, const char*);
                pad(s ? VgUtf8ToWide(s) : u"(null)");
            } else {
                LPCWSTR s = va_arg(ap, LPCWSTR);
                pad(s ? std::u16string(s) : u"(null)");
            }
            break;
        }
        default:  // unknown conversion: printed as written
            // The whole specification, flags included, is copied unchanged and no argument is
            // consumed.
            out.append(start, p);
            break;
        }
    }
    va_end(ap);
    return out;
}

std::u16string VgFormat(LPCWSTR format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::u16string s = VgFormatV(format, ap);
    va_end(ap);
    return s;
}

namespace {

HRESULT CopyTruncated(LPWSTR dest, size_t cchDest, std::u16string_view text)
{
    // Callers guarantee cchDest > 0. Example: 10 units into cchDest 4 copies 3 units plus a
    // terminator and reports STRSAFE_E_INSUFFICIENT_BUFFER; the truncated text is still written.
    size_t n = text.size() < cchDest ? text.size() : cchDest - 1;
    std::memcpy(dest, text.data(), n * sizeof(char16_t));
    dest[n] = 0;
    return n == text.size() ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace

HRESULT StringCchVPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, va_list args)
{
    if (!dest || cchDest == 0 || !format)
        return STRSAFE_E_INVALID_PARAMETER;
    return CopyTruncated(dest, cchDest, VgFormatV(format, args));
}

HRESULT StringCchPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, ...)
{
    va_list ap;
    va_start(ap, format);
    HRESULT hr = StringCchVPrintfW(dest, cchDest, format, ap);
    va_end(ap);
    return hr;
}

HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src)
{
    if (!dest || cchDest == 0 || !src)
        return STRSAFE_E_INVALID_PARAMETER;
    return CopyTruncated(dest, cchDest, std::u16string_view(src));
}

int wvsprintfW(LPWSTR dest, LPCWSTR format, va_list args)
{
    if (!dest || !format)
        return 0;
    std::u16string s = VgFormatV(format, args);
    // Output is cut to 1024 units plus the terminator, and the return is the length actually
    // written.
    CopyTruncated(dest, 1025, s);
    return lstrlenW(dest);
}

int wsprintfW(LPWSTR dest, LPCWSTR format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = wvsprintfW(dest, format, ap);
    va_end(ap);
    return n;
}
