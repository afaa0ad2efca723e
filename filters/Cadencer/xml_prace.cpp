// XMLPrace: reading and writing the property tree as XML text.
#include "xml_prace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <vector>
#include "platform/files.h"
#include "platform/strings.h"

namespace cadencer {

namespace {

// Files larger than this are refused rather than read whole.
constexpr off_t kMaxFileBytes = 256 * 1024 * 1024;
// Reads XML-like text into a CPropNode tree and writes a tree back out as text. LoadFromFile reads
// a regular file whole. DecodeFileBytes treats the bytes as UTF-16 or the ANSI code page, and
// StripDeclarations removes comments and "<? ?>" blocks. One of two parsers then builds the tree:
// ParseDocument, driven by ReadTag, or ParseElements, which scans the raw text and ends each
// element at the first closing tag with its name. Both parsers lower-case names through
// ParseAttributeList and LowerText, store text as a value or as nameless children, and stop
// nesting at kMaxDepth. WriteNode and SaveToString write a tree back, escaping text and, in HTML
// mode, keeping lines by ClassifyTag.
constexpr DWORD kErrorFileTooLarge = 223;

// What ReadTag found. When found is false the other fields are meaningless, and callers stop
// reading.
struct Tag {
    bool found = false;
    const char16_t* start = nullptr;  // its "<"
    // For CDATA this lies past its "]]>", or at the end of the text when that marker is missing.
    const char16_t* next = nullptr;   // the position after it
    std::u16string name;
    std::u16string inner;
    int kind = 0;  // -1 closing, 0 empty, 1 opening, 2 CDATA (inner = content)
};

// A plain forward scan. It returns null when fewer characters remain than `what` holds, so the
// comparison never reads past end.
const char16_t* Find(const char16_t* from, const char16_t* end, std::u16string_view what)
{
    if (static_cast<size_t>(end - from) < what.size())
        return nullptr;
    for (const char16_t* p = from; p + what.size() <= end; ++p)
        if (std::u16string_view(p, what.size()) == what)
            return p;
    return nullptr;
}

bool StartsWith(const char16_t* p, const char16_t* end, std::u16string_view what)
{
    return static_cast<size_t>(end - p) >= what.size() && std::u16string_view(p, what.size()) == what;
}

// The first ">" outside apostrophe- or double-quote-delimited text; null
// when there is none or a quote is left open.
const char16_t* FindUnquoted(const char16_t* from, const char16_t* end)
{
    // Tracks the quote that is open, so a ">" inside an attribute value such as a='x>y' does not
    // end the tag.
    char16_t quote = 0;
    for (const char16_t* p = from; p < end; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == u'\'' || *p == u'"') {
            quote = *p;
        } else if (*p == u'>') {
            return p;
        }
    }
    return nullptr;
}

// The next "<" that starts neither a declaration nor a comment (those are
// skipped to their closing marker; an unclosed one ends the search).
const char16_t* SkipDeclarations(const char16_t* p, const char16_t* end)
{
    for (; p < end; ++p) {
        if (*p != u'<')
            continue;
        // After either marker, p is left on the marker's last character, so the loop's ++p resumes
        // just past it. "<![CDATA[" is not "<!--" and is returned like a tag.
        if (StartsWith(p, end, u"<?")) {
            const char16_t* close = Find(p + 2, end, u"?>");
            if (!close)
                return nullptr;
            p = close + 1;
        } else if (StartsWith(p, end, u"<!--")) {
            const char16_t* close = Find(p + 4, end, u"-->");
            if (!close)
                return nullptr;
            p = close + 2;
        } else {
            return p;
        }
    }
    return nullptr;
}

Tag ReadTag(const char16_t* from, const char16_t* end)
{
    Tag tag;
    const char16_t* lt = SkipDeclarations(from, end);
    if (!lt)
        return tag;
    // With no unquoted ">", the tag runs to the end of the text.
    const char16_t* gt = FindUnquoted(lt + 1, end);
    const char16_t* tagEnd = gt ? gt : end;
    const char16_t* p = lt + 1;
    while (p < tagEnd && XMLPrace::IsSpace(*p))
        ++p;
    bool closing = false;
    if (p < tagEnd && *p == u'/') {
        closing = true;
        ++p;
        while (p < tagEnd && XMLPrace::IsSpace(*p))
            ++p;
    }
    const char16_t* nameStart = p;
    while (p < tagEnd && XMLPrace::IsNameChar(*p))
        ++p;
    // A "<" with no name character after it, as in "<>", makes ReadTag report no tag. It does not
    // look further for a later one.
    if (p == nameStart)
        return tag;
    tag.found = true;
    tag.start = lt;
    tag.name.assign(nameStart, p);
    tag.next = gt ? gt + 1 : end;
    // CDATA is detected before lower-casing. Its content starts after the last "[" of the name
    // read: "<![CDATA[x y]]>" reads the name "![CDATA[x", and the inner text becomes "x y".
    if (!closing && tag.name.size() >= 2 && tag.name[0] == u'!' && tag.name[1] == u'[') {
        const char16_t* content = nameStart + tag.name.rfind(u'[') + 1;
        const char16_t* close = Find(content, end, u"]]>");
        tag.inner.assign(content, close ? close : end);
        tag.next = close ? close + 3 : end;
        tag.kind = 2;
        return tag;
    }
    tag.name = LowerText(std::move(tag.name));
    // A closing br, tab or p reads as an empty element of kind 0, not as a closing tag.
    const bool neverContent = tag.name == u"br" || tag.name == u"tab" || tag.name == u"p";
    if (neverContent) {
        tag.kind = 0;
        if (closing)
            return tag;
    } else if (closing) {
        tag.kind = -1;
        return tag;
    }
    // The attribute text is trimmed, and a final "/" marks the tag self-closing. "<item a='1' />"
    // gives the inner text "a='1'" and kind 0.
    const char16_t* a = p;
    const char16_t* b = tagEnd;
    while (a < b && XMLPrace::IsSpace(*a))
        ++a;
    while (b > a && XMLPrace::IsSpace(b[-1]))
        --b;
    bool selfClosing = false;
    if (b > a && b[-1] == u'/') {
        selfClosing = true;
        --b;
        while (b > a && XMLPrace::IsSpace(b[-1]))
            --b;
    }
    tag.inner.assign(a, b);
    if (!neverContent)
        tag.kind = selfClosing || tag.name == u"img" ? 0 : 1;
    return tag;
}

// Text between tags, trimmed of line white space (when asked) and decoded;
// empty when nothing but blanks remains.
std::u16string TagText(const char16_t* a, const char16_t* b, bool trim)
{
    // Only line white space is trimmed. DecodeEntities later turns tabs and line breaks into
    // blanks and empties text that is all blanks.
    if (trim) {
        while (a < b && XMLPrace::IsLineSpace(*a))
            ++a;
        while (b > a && XMLPrace::IsLineSpace(b[-1]))
            --b;
    }
    std::u16string text(a, b);
    XMLPrace::DecodeEntities(text);
    return text;
}

// Text between tags stored as the node's value or, once it has a value or
// children, as a nameless child.
void StoreText(CPropNode* node, const char16_t* a, const char16_t* b, bool trim)
{
    std::u16string text = TagText(a, b, trim);
    if (text.empty())
        return;
    // "<a>x<b/>y</a>" stores "x" as the value of a, then the child b, then "y" as a nameless
    // child. Once a node has children, even its first text goes into a child.
    if (!node->Value() && node->GetChildCount() == 0)
        node->SetValue(text);
    else
        node->AddChild(std::nullopt, text);
}

// Only "<", ">" and "&" are escaped. Quotes are written as they are.
void AppendEscaped(std::u16string* s, const std::u16string& text)
{
    for (char16_t c : text) {
        if (c == u'<')
            s->append(u"&lt;");
        else if (c == u'>')
            s->append(u"&gt;");
        else if (c == u'&')
            s->append(u"&amp;");
        else
            s->push_back(c);
    }
}

void AppendIndent(std::u16string* s, int depth)
{
    // Indentation is capped at 64 tabs.
    if (depth > 0)
        s->append(static_cast<size_t>(depth > 64 ? 64 : depth), u'\t');
}

bool HasText(const PropText& t)
{
    return t && !t->empty();
}

HRESULT Win32Result(DWORD error)
{
    return HRESULT_FROM_WIN32(error);
}

DWORD ErrnoToWin32(int e)
{
    // Any errno not listed becomes ERROR_GEN_FAILURE.
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace

bool XMLPrace::IsNameChar(char16_t c)
{
    // Any character not in this short list counts as a name character, including "!", "[", "?" and
    // quotes.
    if (IsSpace(c))
        return false;
    switch (c) {
    case u';':
    case u',':
    case u'<':
    case u'>':
    case u'/':
    case u'\\':
    case u'=': return false;
    default: return true;
    }
}

bool ParseAttributeList(const char16_t* text, const char16_t* end, CPropAttributeMap* map, bool lowerCase,
                        bool allowBare)
{
    if (!text || !map)
        return false;
    // A null end means the text runs to its first zero character.
    if (!end)
        end = text + std::char_traits<char16_t>::length(text);
    const char16_t* p = text;
    while (p < end) {
        while (p < end && XMLPrace::IsSpace(*p))
            ++p;
        const char16_t* nameStart = p;
        // The name runs to white space or "=", so "a=1" and "a = 1" both give the name "a".
        while (p < end && !XMLPrace::IsSpace(*p) && *p != u'=')
            ++p;
        // Stops only at the end of the text. An empty name before "=" is still taken.
        if (p == nameStart && p == end)
            break;
        std::u16string name(nameStart, p);
        if (lowerCase)
            name = LowerText(std::move(name));
        while (p < end && XMLPrace::IsSpace(*p))
            ++p;
        if (p < end && *p == u'=') {
            ++p;
            while (p < end && XMLPrace::IsSpace(*p))
                ++p;
            // "name=" at the very end of the text adds nothing.
            if (p == end)
                break;
            const char16_t* v = p;
            const char16_t* vEnd;
            // A quoted value runs to the matching quote, or to the end when that quote is never
            // closed. An unquoted value runs to the next white space and keeps any quotes inside
            // it.
            if (*p == u'\'' || *p == u'"') {
                const char16_t quote = *p;
                v = ++p;
                while (p < end && *p != quote)
                    ++p;
                vEnd = p;
                if (p < end)
                    ++p;
            } else {
                while (p < end && !XMLPrace::IsSpace(*p))
                    ++p;
                vEnd = p;
            }
            const PropText key(std::move(name));
            const PropText value(std::u16string(v, vEnd));
            // A repeated name replaces the earlier value in place, so the first position is kept.
            int at = map->FindExact(key);
            if (at >= 0)
                map->SetValueAt(static_cast<size_t>(at), value);
            else
                map->Add(key, value);
        } else if (allowBare) {
            const PropText key(std::move(name));
            int at = map->FindExact(key);
            if (at >= 0)
                map->SetValueAt(static_cast<size_t>(at), std::nullopt);
            else
                map->Add(key, std::u16string());
        }
    }
    // Entries the map held before the call count too.
    return map->GetCount() > 0;
}

// ---------------------------------------------------------------- reading

std::u16string XMLPrace::DecodeFileBytes(const uint8_t* data, size_t size, int encoding)
{
    // encoding > 0 forces UTF-16, 0 forces the ANSI code page, and < 0 guesses.
    bool utf16 = encoding > 0;
    if (encoding < 0 && size > 0) {
        // The guess looks for a zero byte near the start. For 100 bytes, 100 × 0.33 = 33.0, and 33
        // - 1 gives 32 bytes to check, indices 0 to 31.
        double third = static_cast<double>(size) * 0.33;
        long long n = static_cast<long long>(third + 0.5) - 1;
        if (n > static_cast<long long>(size) - 1)
            n = static_cast<long long>(size) - 1;
        for (long long i = 0; i < n && !utf16; ++i)
            utf16 = data[i] == 0;
    }
    std::u16string text;
    if (utf16) {
        size_t i = 0;
        // Two leading bytes that are both 0xFE or above are skipped as a byte order mark.
        if (size >= 2 && data[0] >= 0xFE && data[1] >= 0xFE)
            i = 2;
        for (; i < size; i += 2) {
            // Bytes are paired low first. An odd last byte gets a zero high byte, and decoding
            // stops at the first zero unit.
            char16_t c = static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0));
            if (c == 0)
                break;
            text.push_back(c);
        }
        return text;
    }
    size_t n = 0;
    // ANSI text ends at its first zero byte. MultiByteToWideChar is called once for the length and
    // once to convert.
    while (n < size && data[n] != 0)
        ++n;
    if (n == 0)
        return text;
    int chars = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(n), nullptr, 0);
    if (chars <= 0)
        return text;
    text.resize(static_cast<size_t>(chars));
    MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(n), text.data(), chars);
    return text;
}

std::u16string XMLPrace::StripDeclarations(const std::u16string& text)
{
    auto strip = [](const std::u16string& in, std::u16string_view open, std::u16string_view close) {
        std::u16string out;
        const char16_t* p = in.data();
        const char16_t* end = p + in.size();
        while (p < end) {
            const char16_t* o = Find(p, end, open);
            if (!o) {
                out.append(p, end);
                break;
            }
            out.append(p, o);
            const char16_t* c = o + 4 <= end ? Find(o + 4, end, close) : nullptr;
            if (!c)
                break;
            p = c + close.size();
        }
        return out;
    };
    // Comments go first, so a "<?" inside a comment goes with it. An opener with no closer drops
    // everything from it to the end.
    return strip(strip(text, u"<!--", u"-->"), u"<?", u"?>");
}

HRESULT XMLPrace::LoadFromFile(const std::u16string& path, CPropNode* node, int encoding, bool elementMode)
{
    if (!node)
        return E_INVALIDARG;
    // Only regular files: a directory is refused with ERROR_ACCESS_DENIED,
    // and a FIFO or device is never opened (it may block or never end).
    VgFileKind kind = VgFileKind::Missing;
    // The kind reported on failure tells a missing path, whose errno is mapped, from a folder or
    // another non-regular file.
    int fd = VgOpenRegularFile(VgWideToUtf8(path), O_RDONLY, &kind);
    if (fd < 0) {
        if (kind == VgFileKind::Missing)
            return Win32Result(ErrnoToWin32(errno));
        return Win32Result(kind == VgFileKind::Folder ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED);
    }
    HRESULT hr = S_OK;
    std::vector<uint8_t> bytes;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        hr = Win32Result(ErrnoToWin32(errno));
    } else if (st.st_size > kMaxFileBytes) {
        hr = Win32Result(kErrorFileTooLarge);
    } else {
        // Two extra zero bytes follow the data.
        bytes.resize(static_cast<size_t>(st.st_size) + 2, 0);
        size_t got = 0;
        while (got < static_cast<size_t>(st.st_size)) {
            ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(st.st_size) - got);
            // A read interrupted by a signal is retried. A read of zero bytes ends the loop early,
            // and a file that shrank is decoded from what was read.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                hr = Win32Result(ErrnoToWin32(errno));
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        // Keeps exactly the bytes read plus the two zero bytes. Those bytes are not passed into
        // the decoded length.
        bytes.resize(got + 2);
    }
    ::close(fd);
    if (FAILED(hr))
        return hr;
    std::u16string text = StripDeclarations(DecodeFileBytes(bytes.data(), bytes.size() - 2, encoding));
    if (elementMode)
        return ParseElements(text.data(), text.data() + text.size(), node);
    return ParseDocument(text.data(), text.data() + text.size(), node);
}

HRESULT XMLPrace::ParseDocument(const char16_t* text, const char16_t* end, CPropNode* node, const char16_t** next,
                                int depth)
{
    if (!text || !node)
        return E_INVALIDARG;
    if (!end)
        end = text + std::char_traits<char16_t>::length(text);
    Tag tag = ReadTag(text, end);
    // Closing tags before the first element are skipped.
    while (tag.found && tag.kind == -1)
        tag = ReadTag(tag.next, end);
    if (!tag.found)
        return E_INVALIDARG;
    // Set before the body is read. Each return below moves it on to where reading ended.
    if (next)
        *next = tag.next;
    // CDATA becomes a nameless node whose value is the content, stored escaped.
    if (tag.kind == 2) {
        node->SetName(std::nullopt);
        std::u16string value;
        AppendEscaped(&value, tag.inner);
        node->SetValue(value);
        return S_OK;
    }
    node->SetName(tag.name);
    // Attribute names are lower-cased, and names without "=" are dropped.
    ParseAttributeList(tag.inner.data(), tag.inner.data() + tag.inner.size(), &node->Attributes(), true, false);
    if (tag.kind == 0)
        return S_OK;

    const char16_t* pos = tag.next;
    for (;;) {
        Tag t = ReadTag(pos, end);
        if (!t.found) {
            // An unclosed element runs to the end of the text.
            StoreText(node, pos, end, true);
            if (next)
                *next = end;
            return S_OK;
        }
        StoreText(node, pos, t.start, true);
        pos = t.next;
        if (t.kind == -1) {
            // Only a closing tag matching this node's lower-cased name ends it. Other closing tags
            // are skipped, so "<a><b></a>" lets b run to the end of the text.
            if (BstrEquals(PropText(t.name), node->Name())) {
                if (next)
                    *next = pos;
                return S_OK;
            }
            continue;
        }
        // CDATA content is stored untrimmed, with white space kept.
        if (t.kind == 2) {
            StoreText(node, t.inner.data(), t.inner.data() + t.inner.size(), false);
            continue;
        }
        // Nesting is bounded: a deeper element is dropped and its content
        // read into this one.
        if (depth + 1 > kMaxDepth)
            continue;
        // The child holds a placeholder key until it is parsed. ParseDocument is called again from
        // the child's "<", so the same tag is read again as the child's own.
        CPropNode* child = node->AddChild(std::u16string(u"__temp__"), std::nullopt);
        if (!child)
            return E_UNEXPECTED;
        const size_t index = node->GetChildCount() - 1;
        const char16_t* after = nullptr;
        if (SUCCEEDED(ParseDocument(t.start, end, child, &after, depth + 1))) {
            // The key becomes the parsed, lower-cased element name, which is not passed through
            // MakeName.
            node->SetChildKey(index, child->Name());
            pos = after;
        } else {
            node->RemoveChild(index);
        }
    }
}

namespace {

// The closing tag of an element mode element: "</name>" or "</ name>",
// without case; null when there is none before `end`.
const char16_t* FindClosingTag(const char16_t* from, const char16_t* end, const std::u16string& name)
{
    // With name "item", both "</Item>" and "</ item>" match. The first one found wins, with no
    // count kept of nested elements of the same name.
    for (const char16_t* p = from; p + 2 < end; ++p) {
        if (p[0] != u'<' || p[1] != u'/')
            continue;
        const char16_t* q = p + 2;
        if (q < end && *q == u' ')
            ++q;
        // The ">" must follow the name directly, so "</items>" does not close "item".
        if (static_cast<size_t>(end - q) <= name.size() || q[name.size()] != u'>')
            continue;
        if (LowerText(std::u16string(q, name.size())) == name)
            return p;
    }
    return nullptr;
}

}  // namespace

HRESULT XMLPrace::ParseElements(const char16_t* text, const char16_t* end, CPropNode* node, const char16_t** next,
                                int depth)
{
    if (!text || !node)
        return E_INVALIDARG;
    if (!end)
        end = text + std::char_traits<char16_t>::length(text);
    const char16_t* lt = text;
    // A "<" followed by "?" or "!" is passed over, so declarations, comments and CDATA never start
    // an element here.
    while (lt < end && (*lt != u'<' || (lt + 1 < end && (lt[1] == u'?' || lt[1] == u'!'))))
        ++lt;
    if (lt >= end)
        return E_INVALIDARG;
    const char16_t* p = lt + 1;
    // The name ends at white space, "/", "<" or ">". A closing tag such as "</x>" yields no name
    // and fails with E_INVALIDARG.
    while (p < end && !IsSpace(*p) && *p != u'/' && *p != u'<' && *p != u'>')
        ++p;
    if (p == lt + 1)
        return E_INVALIDARG;
    const std::u16string name = LowerText(std::u16string(lt + 1, p));
    node->SetName(name);
    const char16_t* gt = FindUnquoted(p, end);
    // With no unquoted ">", the node keeps its name but has no attributes, and S_FALSE is
    // returned, which SUCCEEDED still counts as success.
    if (!gt) {
        if (next)
            *next = end;
        return S_FALSE;
    }
    const char16_t* attrEnd = gt;
    while (attrEnd > p && IsSpace(attrEnd[-1]))
        --attrEnd;
    const bool selfClosing = attrEnd > p && attrEnd[-1] == u'/';
    if (selfClosing)
        --attrEnd;
    ParseAttributeList(p, attrEnd, &node->Attributes(), true, false);
    if (next)
        *next = gt + 1;
    if (selfClosing || name == u"br" || name == u"p" || name == u"tab")
        return S_OK;

    // Content ends at the first matching closing tag. Without one, it runs to end.
    const char16_t* contentEnd = FindClosingTag(gt + 1, end, name);
    // FindClosingTag only returns a position with ">" after the name, so this Find cannot return
    // null.
    const char16_t* after = contentEnd ? Find(contentEnd, end, u">") + 1 : end;
    if (!contentEnd)
        contentEnd = end;
    const char16_t* pos = gt + 1;
    bool first = true;
    for (;;) {
        const char16_t* child = pos;
        while (child < contentEnd && *child != u'<')
            ++child;
        // The text before the first element is the value; later text goes
        // into nameless children.
        std::u16string between = TagText(pos, child, true);
        if (!between.empty()) {
            if (first)
                node->SetValue(between);
            else
                node->AddChild(std::nullopt, between);
        }
        first = false;
        if (child >= contentEnd)
            break;
        // Elements nest at most kMaxDepth deep: a deeper one is skipped like
        // one that fails to parse, past its ">".
        const char16_t* resume = nullptr;
        if (depth + 1 <= kMaxDepth) {
            CPropNode* sub = node->AddChild(std::u16string(u"__temp__"), std::nullopt);
            if (!sub)
                return E_UNEXPECTED;
            const size_t index = node->GetChildCount() - 1;
            // A child that returned S_FALSE is kept, and its next, set to the end of its text,
            // makes resume equal contentEnd, which ends the loop.
            if (SUCCEEDED(ParseElements(child, contentEnd, sub, &resume, depth + 1))) {
                node->SetChildKey(index, sub->Name());
            } else {
                node->RemoveChild(index);
                resume = nullptr;
            }
        }
        // A failed or too-deep child, such as a stray closing tag, is skipped past its next
        // unquoted ">".
        if (!resume) {
            const char16_t* close = FindUnquoted(child, contentEnd);
            resume = close ? close + 1 : contentEnd;
        }
        pos = resume;
    }
    if (next)
        *next = after;
    return S_OK;
}

void XMLPrace::DecodeEntities(std::u16string& text)
{
    static const struct {
        std::u16string_view name;
        char16_t c;
    } kEntities[] = {{u"&lt;", u'<'},   {u"&gt;", u'>'},     {u"&amp;", u'&'},   {u"&apos;", u'\''},
                     {u"&nbsp;", u' '}, {u"&copy;", 0x00A9}, {u"&reg;", 0x00AE}, {u"&quot;", u'"'}};
    std::u16string out;
    out.reserve(text.size());
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        char16_t c = *p;
        // Tabs and line breaks become blanks.
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            out.push_back(u' ');
            ++p;
            continue;
        }
        if (c != u'&') {
            out.push_back(c);
            ++p;
            continue;
        }
        bool done = false;
        for (const auto& e : kEntities) {
            if (StartsWith(p, end, e.name)) {
                out.push_back(e.c);
                p += e.name.size();
                done = true;
                break;
            }
        }
        if (done)
            continue;
        // "&#65;" reads 6, then 6 × 10 + 5 = 65, and pushes code 65. "&#x" reads hex digits
        // instead. "&#" followed by no digit falls through and only the "&" is dropped.
        if (p + 2 < end && p[1] == u'#') {
            const bool hex = p[2] == u'x' || p[2] == u'X';
            const char16_t* d = p + (hex ? 3 : 2);
            uint32_t code = 0;
            const char16_t* q = d;
            for (; q < end; ++q) {
                int v;
                if (*q >= u'0' && *q <= u'9')
                    v = *q - u'0';
                else if (hex && *q >= u'a' && *q <= u'f')
                    v = *q - u'a' + 10;
                else if (hex && *q >= u'A' && *q <= u'F')
                    v = *q - u'A' + 10;
                else
                    break;
                code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(v);
            }
            if (q > d) {
                out.push_back(static_cast<char16_t>(code));
                // The one character after the number (its ";") is skipped,
                // when there is one.
                p = q < end ? q + 1 : q;
                continue;
            }
        }
        ++p;  // any other "&" is dropped, the text after it kept
    }
    // Text made only of blanks becomes empty, so parsers drop white space between tags.
    bool blank = true;
    for (char16_t ch : out)
        blank = blank && ch == u' ';
    if (blank)
        out.clear();
    text.swap(out);
}

// "a::b c<d>" becomes "a__b_cd". A lone ":" is kept.
std::u16string XMLPrace::MakeName(const std::u16string& name)
{
    std::u16string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c == u':' && i + 1 < name.size() && name[i + 1] == u':') {
            out.append(u"__");
            ++i;
        } else if (IsSpace(c)) {
            out.push_back(u'_');
        } else if (c != u'<' && c != u'>') {
            out.push_back(c);
        }
    }
    return out;
}

// ---------------------------------------------------------------- writing

namespace {

// One attribute: a blank, the name lower-cased, "=" and the value in
// apostrophes, or in double quotes (its own double quotes turned into
// apostrophes) when it holds an apostrophe. The stored value is left alone.
void AppendAttribute(std::u16string* s, const PropText& name, const PropText& text)
{
    s->push_back(u' ');
    if (name)
        s->append(LowerText(*name));
    s->push_back(u'=');
    // A null value is written as an empty quoted value.
    std::u16string value = text ? *text : std::u16string();
    if (value.find(u'\'') != std::u16string::npos) {
        for (char16_t& c : value)
            if (c == u'"')
                c = u'\'';
        s->push_back(u'"');
        s->append(value);
        s->push_back(u'"');
    } else {
        s->push_back(u'\'');
        s->append(value);
        s->push_back(u'\'');
    }
}

}  // namespace

int XMLPrace::ClassifyTag(const CPropNode* node)
{
    // A null or nameless node counts as 4, the same kind as text.
    if (!node || !HasText(node->Name()))
        return 4;
    static const struct {
        const char16_t* name;
        int kind;
    } kKinds[] = {{u"br", 1}, {u"tab", 2}, {u"i", 3}, {u"b", 3}, {u"u", 3}, {u"p", 3}, {u"font", 3}, {u"span", 3}};
    // Names are matched ignoring case: br is 1, tab is 2, and the other listed names are 3.
    for (const auto& k : kKinds)
        if (lstrcmpiW(node->Name()->c_str(), k.name) == 0)
            return k.kind;
    // Any other node with a non-empty value and no children is 4. The rest are 0, which is the
    // plain kind.
    return HasText(node->Value()) && node->GetChildCount() == 0 ? 4 : 0;
}

bool XMLPrace::WriteAttributes(const CPropNode* node, std::u16string* s, bool terminate, bool withValue)
{
    if (!node || !s)
        return true;
    // When asked, the node's value goes first as a "_node_value" attribute.
    if (withValue && HasText(node->Value()))
        AppendAttribute(s, std::u16string(u"_node_value"), node->Value());
    const CPropAttributeMap& attributes = node->Attributes();
    for (size_t i = 0; i < attributes.GetCount(); ++i)
        AppendAttribute(s, attributes[i].first, attributes[i].second);
    if (terminate)
        s->push_back(u'\0');
    // True when the node has no attributes, and also when either pointer is null.
    return attributes.GetCount() == 0;
}

HRESULT XMLPrace::WriteNode(const CPropNode* node, std::u16string* s, int depth, bool terminate, bool htmlMode)
{
    if (!s || !node || !HasText(node->Name()))
        return E_INVALIDARG;
    // A negative depth or an inline node turns off line breaks, and the -1 passed to children
    // keeps them off all the way down.
    const bool lines = depth >= 0 && !node->IsInline();
    const int inner = lines ? depth + 1 : -1;
    // HTML mode: a node of a non-zero kind keeps its value, its text and its
    // closing tag on the line.
    const int kind = htmlMode ? ClassifyTag(node) : 0;
    const bool breakInside = lines && kind == 0;
    if (depth >= 0)
        AppendIndent(s, depth);
    // The stored name and values are written as copies: writing never
    // changes the tree.
    const std::u16string name = LowerText(*node->Name());
    s->push_back(u'<');
    s->append(name);
    WriteAttributes(node, s, false, false);
    const bool hasValue = HasText(node->Value());
    // A node with neither value nor children becomes "<name .../>".
    if (!hasValue && node->GetChildCount() == 0) {
        s->append(u"/>");
    } else {
        s->push_back(u'>');
        if (node->GetChildCount() == 0) {
            AppendEscaped(s, *node->Value());
        } else {
            if (hasValue) {
                if (breakInside) {
                    s->append(u"\r\n");
                    AppendIndent(s, inner);
                }
                AppendEscaped(s, *node->Value());
            }
            // -1 before the first child, so an inline first child stays on the line unless the
            // node is plain and has no value.
            int previousKind = -1;
            for (size_t i = 0; i < node->GetChildCount(); ++i) {
                const CPropNode* child = node->Child(i);
                const bool text = !HasText(child->Name());
                const int childKind = htmlMode ? ClassifyTag(child) : 0;
                // HTML mode: inline children and text follow on the line, at
                // this node's depth, except as the first child of a plain node
                // without a value or after a plain child; the text of a node
                // of a non-zero kind always does.
                const bool onLine =
                    (text && kind != 0) || (childKind >= 2 && !(i == 0 && !hasValue && kind == 0) && previousKind != 0);
                previousKind = childKind;
                const int at = lines && onLine ? depth : inner;
                if (lines && !onLine)
                    s->append(u"\r\n");
                if (!text) {
                    HRESULT hr = WriteNode(child, s, at, false, htmlMode);
                    if (FAILED(hr))
                        return hr;
                } else {
                    // Text is indented only inside plain nodes, and a null text value writes
                    // nothing.
                    if (kind == 0)
                        AppendIndent(s, at);
                    if (child->Value())
                        AppendEscaped(s, *child->Value());
                }
            }
            // Only a plain node with line layout puts its closing tag on a line of its own.
            if (breakInside) {
                s->append(u"\r\n");
                AppendIndent(s, depth);
            }
        }
        s->append(u"</");
        s->append(name);
        s->push_back(u'>');
    }
    if (terminate)
        s->push_back(u'\0');
    return S_OK;
}

HRESULT XMLPrace::SaveToString(const CPropNode* node, PropText* out, int depth, bool htmlMode)
{
    if (!out)
        return E_POINTER;
    std::u16string s;
    // A null node comes back as E_INVALIDARG from WriteNode. The output is left unchanged on any
    // failure.
    HRESULT hr = WriteNode(node, &s, depth, true, htmlMode);
    if (FAILED(hr))
        return hr;
    *out = s.substr(0, s.find(u'\0'));
    return S_OK;
}

}  // namespace cadencer
