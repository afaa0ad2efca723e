// The frame rate converter's property tree: nodes with a name, an optional
// text value, ordered attributes and ordered children, addressed by paths
// whose parts are joined by "::" (the last part names an attribute).
//
// Texts may be null (no text) as well as empty, as the automation strings
// they come from and go back to: PropText is that text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "platform/types.h"

namespace cadencer {

using PropText = std::optional<std::u16string>;

// Case-sensitive equality of two texts; a null text equals an empty one.
bool BstrEquals(const PropText& a, const PropText& b);
// BstrEquals of a text and a narrow string (converted from the ANSI code
// page first; a null string is a null text).
bool BstrEqualsAnsi(const PropText& a, const char* narrow);
// Case-insensitive equality; a null text matches only a null text.
bool TextEqualsNoCase(const PropText& a, const PropText& b);
// Letters lower-cased (ASCII and Latin-1).
std::u16string LowerText(std::u16string text);

// Ordered name -> value pairs; names are unique (by BstrEquals).
class CPropAttributeMap {
public:
    using Entry = std::pair<PropText, PropText>;
    size_t GetCount() const { return m_items.size(); }
    const Entry& operator[](size_t i) const { return m_items[i]; }
    // False when the name is present already.
    bool Add(const PropText& name, const PropText& value);
    bool InsertAt(size_t at, const PropText& name, const PropText& value);
    void SetValueAt(size_t at, const PropText& value) { m_items[at].second = value; }
    void RemoveAt(size_t at) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(at)); }
    void RemoveAll() { m_items.clear(); }
    // Index of the first entry whose name equals `name` (BstrEquals), -1 when none.
    int FindExact(const PropText& name) const;

private:
    std::vector<Entry> m_items;
};

struct CPropPathElement {
    PropText name;
    int ordinal = 0;
};
using CPropPath = std::vector<CPropPathElement>;

// Cuts a path at every "::". E_INVALIDARG for a null path, S_FALSE when no
// part was produced, else S_OK.
HRESULT SplitPropPath(const PropText& path, CPropPath* out, bool lowerCase);

class CPropNode {
public:
    CPropNode(const PropText& name, bool lowerCase) : m_name(name), m_lowerCase(lowerCase) {}
    CPropNode(const CPropNode&) = delete;
    CPropNode& operator=(const CPropNode&) = delete;

    const PropText& Name() const { return m_name; }
    void SetName(const PropText& name) { m_name = name; }
    const PropText& Value() const { return m_value; }
    void SetValue(const PropText& value) { m_value = value; }
    bool IsInline() const { return m_inline != 0; }
    // Inline nodes are written without line breaks or indentation inside.
    void SetInline(bool on) { m_inline = on ? 1 : 0; }
    CPropAttributeMap& Attributes() { return m_attributes; }
    const CPropAttributeMap& Attributes() const { return m_attributes; }

    size_t GetChildCount() const { return m_children.size(); }
    const PropText& ChildKey(size_t i) const { return m_children[i].first; }
    CPropNode* Child(size_t i) const { return m_children[i].second.get(); }
    void SetChildKey(size_t i, const PropText& key) { m_children[i].first = key; }
    void RemoveChild(size_t i) { m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i)); }

    // Empties the node (the name too when asked).
    void Clear(bool clearName);
    void DeleteChildren() { m_children.clear(); }

    // A new child under a name made safe by MakeName; inserted at `position`
    // when 0 <= position < count, else appended.
    CPropNode* AddChild(const PropText& name, const PropText& value, int position = -1);

    // The child for one path element: the first key equal to the name
    // without case, then the ordinal-th further key equal to it exactly.
    CPropNode* FindChild(const CPropPathElement& element) const;
    // The attribute whose name equals `name` without case, -1 when none.
    int FindAttribute(const PropText& name) const;

    // The stored value the path names (not a copy), else `def`.
    const PropText* GetByPath(const PropText& path, const PropText* def = nullptr, CPropNode** outParent = nullptr,
                              CPropNode** outChild = nullptr);
    bool SetByPath(const PropText& path, const PropText& value, bool createMissing, bool keepExisting, int insertAt);

    // Loads XML from a file of that name, else XML text, else name=value
    // pairs: an HRESULT, or for the pairs 1 (some attribute now) or 0.
    static HRESULT LoadProps(const PropText& text, CPropNode* node);
    // The same without the file: XML text, else name=value pairs.
    static HRESULT LoadPropsText(const std::u16string& text, CPropNode* node);

private:
    PropText m_name;
    PropText m_value;
    int m_inline = 0;
    CPropAttributeMap m_attributes;
    std::vector<std::pair<PropText, std::unique_ptr<CPropNode>>> m_children;
    bool m_lowerCase;
};

}  // namespace cadencer
