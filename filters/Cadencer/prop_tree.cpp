// The property tree: paths, lookup, setting and loading.
#include "prop_tree.h"

#include <sys/stat.h>
#include <climits>
#include <cstdlib>
#include "platform/strings.h"
#include "xml_prace.h"

namespace cadencer {

namespace {

// Keeps the property tree's texts, attribute lists and nodes. TextOf lets a null text compare as
// empty. SplitPropPath turns a path such as "a::b(1)::c" into elements. GetByPath and SetByPath
// walk every element but the last through FindChild, and the last element names an attribute of
// the node reached. LoadProps chooses among an XML file, XML text and name=value pairs, and hands
// the parsing to XMLPrace.
const std::u16string& TextOf(const PropText& t)
{
    static const std::u16string empty;
    return t ? *t : empty;
}

// Only ASCII A–Z and Latin-1 0xC0–0xDE move down by 32, skipping 0xD7, which is not a letter.
// Every other character is returned unchanged.
char16_t LowerChar(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c;
}

// wcstol in base 0 of the text after "(": the number, clamped to 32 bits;
// anything after the digits is ignored.
int ReadOrdinal(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text) {
        // Copying stops at the first non-ASCII character. strtoll then stops at the first
        // character that is not part of a number. "2)" gives 2, "0x10)" gives 16, "010)" gives 8
        // because base 0 reads a leading zero as octal, and text with no digits gives 0.
        if (c > 0x7F)
            break;
        narrow.push_back(static_cast<char>(c));
    }
    long long v = std::strtoll(narrow.c_str(), nullptr, 0);
    // strtoll yields a long long, so values beyond int are pinned to INT_MAX or INT_MIN before the
    // cast.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

bool BstrEquals(const PropText& a, const PropText& b)
{
    return TextOf(a) == TextOf(b);
}

bool BstrEqualsAnsi(const PropText& a, const char* narrow)
{
    // A null narrow string becomes a null text, which BstrEquals treats like an empty one.
    if (!narrow)
        return BstrEquals(a, std::nullopt);
    return BstrEquals(a, VgUtf8ToWide(narrow));
}

bool TextEqualsNoCase(const PropText& a, const PropText& b)
{
    // Unlike BstrEquals, a null text here never equals an empty one.
    if (!a || !b)
        return !a && !b;
    // lstrcmpiW compares only up to the first zero character, so the lengths are checked as well
    // to tell apart texts that differ after an embedded zero.
    return lstrcmpiW(a->c_str(), b->c_str()) == 0 && a->size() == b->size();
}

std::u16string LowerText(std::u16string text)
{
    for (char16_t& c : text)
        c = LowerChar(c);
    return text;
}

// ---------------------------------------------------------------- attributes

bool CPropAttributeMap::Add(const PropText& name, const PropText& value)
{
    // Names are matched exactly, with case. "Rate" and "rate" can therefore both be stored, even
    // though FindAttribute, which ignores case, reaches only the first of them.
    if (FindExact(name) >= 0)
        return false;
    m_items.emplace_back(name, value);
    return true;
}

bool CPropAttributeMap::InsertAt(size_t at, const PropText& name, const PropText& value)
{
    // An index equal to the count is accepted and appends.
    if (FindExact(name) >= 0 || at > m_items.size())
        return false;
    m_items.emplace(m_items.begin() + static_cast<std::ptrdiff_t>(at), name, value);
    return true;
}

int CPropAttributeMap::FindExact(const PropText& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (BstrEquals(m_items[i].first, name))
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- paths

HRESULT SplitPropPath(const PropText& path, CPropPath* out, bool lowerCase)
{
    // The output is cleared only after both arguments pass the check.
    if (!path || !out)
        return E_INVALIDARG;
    out->clear();
    const std::u16string& p = *path;
    size_t from = 0;
    while (from < p.size()) {
        size_t cut = p.find(u"::", from);
        // When there is no further "::", the part runs to the end of the text.
        std::u16string part = p.substr(from, cut == std::u16string::npos ? std::u16string::npos : cut - from);
        if (lowerCase)
            part = LowerText(std::move(part));
        CPropPathElement e;
        // "item(2)" gives the name "item" and the ordinal 2, and "(3)" gives a null name with
        // ordinal 3. Lower-casing happens first, so it also reaches the text in the parentheses.
        size_t paren = part.find(u'(');
        if (paren != std::u16string::npos) {
            e.ordinal = ReadOrdinal(part.substr(paren + 1));
            part.resize(paren);
        }
        // An empty part, as in "::a", leaves the name null rather than empty.
        if (!part.empty())
            e.name = std::move(part);
        out->push_back(std::move(e));
        if (cut == std::u16string::npos)
            break;
        from = cut + 2;
        // "a::" ends with no empty part; "::a" and "a::::b" keep theirs.
    }
    // Any non-empty path yields at least one element, so S_FALSE means the path text was empty.
    return out->empty() ? S_FALSE : S_OK;
}

// ---------------------------------------------------------------- nodes

void CPropNode::Clear(bool clearName)
{
    if (clearName)
        m_name.reset();
    m_value.reset();
    m_attributes.RemoveAll();
    DeleteChildren();
}

CPropNode* CPropNode::AddChild(const PropText& name, const PropText& value, int position)
{
    // MakeName replaces "::" in a name, so no child key can hold the path separator. A null name
    // stays null, and such nameless children carry text.
    PropText safe;
    if (name)
        safe = XMLPrace::MakeName(*name);
    auto node = std::make_unique<CPropNode>(safe, true);
    node->m_value = value;
    CPropNode* raw = node.get();
    // A negative position, or one at or past the count, appends the child.
    if (position >= 0 && static_cast<size_t>(position) < m_children.size())
        m_children.emplace(m_children.begin() + position, safe, std::move(node));
    else
        m_children.emplace_back(safe, std::move(node));
    return raw;
}

// With keys "Rate", "rate", "rate", the element "rate" with ordinal 1 first matches index 0
// ignoring case, then steps to the next exact match at index 1. Ordinal 2 reaches index 2, and an
// ordinal of 0 or less returns the first match.
CPropNode* CPropNode::FindChild(const CPropPathElement& element) const
{
    size_t i = 0;
    for (; i < m_children.size(); ++i)
        if (TextEqualsNoCase(m_children[i].first, element.name))
            break;
    if (i == m_children.size())
        return nullptr;
    for (int n = element.ordinal; n > 0; --n) {
        for (++i; i < m_children.size(); ++i)
            if (BstrEquals(m_children[i].first, element.name))
                break;
        if (i >= m_children.size())
            return nullptr;
    }
    return m_children[i].second.get();
}

int CPropNode::FindAttribute(const PropText& name) const
{
    for (size_t i = 0; i < m_attributes.GetCount(); ++i)
        if (TextEqualsNoCase(m_attributes[i].first, name))
            return static_cast<int>(i);
    return -1;
}

const PropText* CPropNode::GetByPath(const PropText& path, const PropText* def, CPropNode** outParent,
                                     CPropNode** outChild)
{
    CPropPath parts;
    // A null or empty path returns def at once.
    if (SplitPropPath(path, &parts, m_lowerCase) != S_OK)
        return def;
    CPropNode* node = this;
    // Every element but the last must name an existing child, otherwise def is returned and the
    // out pointers are left untouched.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        node = node->FindChild(parts[i]);
        if (!node)
            return def;
    }
    const CPropPathElement& last = parts.back();
    if (outParent)
        *outParent = node;
    // outChild is the child the last element would name, and it may be null.
    if (outChild)
        *outChild = node->FindChild(last);
    // The last element's ordinal plays no part in the attribute lookup.
    int a = node->FindAttribute(last.name);
    // The pointer points into the node's attribute vector, so adding or removing attributes on
    // that node can invalidate it.
    return a >= 0 ? &node->m_attributes[static_cast<size_t>(a)].second : def;
}

bool CPropNode::SetByPath(const PropText& path, const PropText& value, bool createMissing, bool keepExisting,
                          int insertAt)
{
    CPropPath parts;
    if (SplitPropPath(path, &parts, m_lowerCase) != S_OK)
        return false;
    CPropNode* node = this;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        CPropNode* child = node->FindChild(parts[i]);
        if (!child) {
            // Missing nodes are created only when a value is being stored, so a removal never
            // builds a path.
            if (!createMissing || !value)
                return false;
            // A created node keeps the element's name as it stands, without MakeName, and is
            // appended. Its ordinal is not honoured.
            auto made = std::make_unique<CPropNode>(parts[i].name, true);
            child = made.get();
            node->m_children.emplace_back(parts[i].name, std::move(made));
        }
        node = child;
    }
    const CPropPathElement& last = parts.back();
    int a = node->FindAttribute(last.name);
    if (a >= 0) {
        // With keepExisting, an attribute already present, whatever its case, is left alone and
        // false is returned.
        if (keepExisting)
            return false;
        if (value)
            node->m_attributes.SetValueAt(static_cast<size_t>(a), value);
        else
            node->m_attributes.RemoveAt(static_cast<size_t>(a));
        return true;
    }
    // Removing an attribute that is absent still counts as success.
    if (!value)
        return true;
    // FindAttribute found no match even ignoring case, so no exact duplicate exists either, and
    // Add or InsertAt cannot refuse.
    if (insertAt >= 0 && static_cast<size_t>(insertAt) < node->m_attributes.GetCount())
        node->m_attributes.InsertAt(static_cast<size_t>(insertAt), last.name, value);
    else
        node->m_attributes.Add(last.name, value);
    return true;
}

HRESULT CPropNode::LoadProps(const PropText& text, CPropNode* node)
{
    if (!text || !node)
        return E_INVALIDARG;
    // The text ends at its first zero character.
    std::u16string t = text->substr(0, text->find(u'\0'));
    struct stat st;
    std::string path = VgWideToUtf8(t);
    // Any existing path, whatever its file type, goes to LoadFromFile, which refuses anything but
    // a regular file. An empty text is never tried as a path.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0)
        return XMLPrace::LoadFromFile(t, node, -1, false);
    return LoadPropsText(t, node);
}

HRESULT CPropNode::LoadPropsText(const std::u16string& text, CPropNode* node)
{
    if (!node)
        return E_INVALIDARG;
    const char16_t* begin = text.c_str();
    const char16_t* end = begin + text.size();
    // ParseDocument returns a failure only when it finds no tag at all, and it does so before
    // touching the node. The fallback therefore starts from the node as it was.
    HRESULT hr = XMLPrace::ParseDocument(begin, end, node);
    if (hr == S_OK)
        return S_OK;
    // The pairs go into the node's own attributes with lower-cased names, and names without "="
    // are dropped. Attributes the node already had also count toward the 1.
    ParseAttributeList(begin, end, &node->m_attributes, true, false);
    return node->m_attributes.GetCount() > 0 ? 1 : 0;
}

}  // namespace cadencer
