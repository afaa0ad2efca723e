// FourCC names of the settings interface.
#include "fourcc_name.h"

#include <cstdio>
#include <string>
#include "platform/strings.h"

namespace picfount {

namespace {

struct NamedFourcc {
    uint32_t fourcc;
    const char* name;
};

// Names the parser knows (compared without regard to case).
constexpr NamedFourcc kParsed[] = {
    {0x773C9AC0, "ARGB32"}, {0xE436EB7E, "RGB32"}, {0xE436EB7D, "RGB24"}, {0xE436EB7B, "RGB565"},
    {0xE436EB7C, "RGB555"}, {0xE436EB7A, "RGB8"},  {0x32595559, "YUY2"},  {0x55595659, "YVYU"},
    {0x59565955, "UYVY"},   {0x32315659, "YV12"},  {0x30323449, "I420"},  {0x39555659, "YVU9"},
};

// Names the formatter gives values that are not four printable characters.
constexpr NamedFourcc kNamed[] = {
    {0, "BI_RGB"},
    {1, "BI_RLE8"},
    {2, "BI_RLE4"},
    {3, "BI_BITFIELDS"},
    {0xE436EB78, "RGB1"},
    {0xE436EB79, "RGB4"},
    {0xE436EB7A, "RGB8"},
    {0xE436EB7B, "RGB565"},
    {0xE436EB7C, "RGB555"},
    {0xE436EB7D, "RGB24"},
    {0xE436EB7E, "RGB32"},
    {0x297C55AF, "ARGB1555"},
    {0x6E6415E6, "ARGB4444"},
    {0x773C9AC0, "ARGB32"},
};

// Folds only ASCII letters, on both sides. The texts match only when every character agrees and
// both end at the same place, so a prefix never matches.
bool EqualsNoCase(const WCHAR* text, const char* name)
{
    size_t i = 0;
    for (; text[i] && name[i]; ++i) {
        WCHAR a = text[i];
        char b = name[i];
        if (a >= u'a' && a <= u'z')
            a = static_cast<WCHAR>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != static_cast<WCHAR>(static_cast<unsigned char>(b)))
            return false;
    }
    return text[i] == 0 && name[i] == 0;
}

// Copies at most 15 characters plus the terminator, so every result fits the caller's 16-character
// buffer; each byte is widened as unsigned.
WCHAR* Store(WCHAR* buffer, const char* text)
{
    size_t i = 0;
    for (; text[i] && i < 15; ++i)
        buffer[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    buffer[i] = 0;
    return buffer;
}

}  // namespace

uint32_t ParseFourccName(const WCHAR* name)
{
    if (!name)
        return 0;
    // Known names are tried first. Otherwise the first four UTF-8 bytes are packed low byte first,
    // so a two-byte text leaves the upper two bytes zero.
    for (const NamedFourcc& n : kParsed)
        if (EqualsNoCase(name, n.name))
            return n.fourcc;
    const std::string bytes = VgWideToUtf8(name);
    uint32_t fourcc = 0;
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
        fourcc |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return fourcc;
}

WCHAR* FourccToName(uint32_t fourcc, WCHAR* buffer)
{
    if (!buffer)
        return nullptr;
    // Bytes are taken low first, the order ParseFourccName packs them in, so a value of four
    // characters in 0x20..0x7E round-trips as its text.
    bool printable = true;
    char text[16];
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(fourcc >> (8 * i));
        printable = printable && c >= 0x20 && c < 0x7F;
        text[i] = static_cast<char>(c);
    }
    text[4] = 0;
    if (printable)
        return Store(buffer, text);
    // A value that is not all printable is looked up by number and otherwise written as hex.
    // "0x%X" of a 32-bit value takes at most 10 characters, well within text[16].
    for (const NamedFourcc& n : kNamed)
        if (n.fourcc == fourcc)
            return Store(buffer, n.name);
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(fourcc));
    return Store(buffer, text);
}

}  // namespace picfount
