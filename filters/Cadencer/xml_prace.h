// XMLPrace: the property tree's small XML reader and writer. The reader is
// tolerant, not validating: it takes HTML-like text (unquoted attribute
// values, bare names, tags that never have content, unclosed elements) and
// fails only when it finds no element at all. The writer puts out UTF-16
// text with tab indentation and CRLF line breaks; in HTML mode inline tags
// and text stay on their line.
#pragma once

#include <cstdint>
#include <string>
#include "prop_tree.h"

namespace cadencer {

// Parses name=value pairs (values bare or in apostrophes or double quotes)
// into the map; true when the map then holds at least one attribute.
bool ParseAttributeList(const char16_t* text, const char16_t* end, CPropAttributeMap* map, bool lowerCase,
                        bool allowBare);

class XMLPrace {
public:
    // Elements nest at most this deep; deeper ones are dropped (their
    // content is read into the enclosing element).
    static constexpr int kMaxDepth = 200;

    static bool IsSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c >= 0xFDEF; }
    static bool IsLineSpace(char16_t c) { return c != u' ' && IsSpace(c); }
    static bool IsNameChar(char16_t c);

    // Reads a file (regular files only) into the node. encoding > 0: UTF-16;
    // < 0: UTF-16 when a zero byte shows in its first third; else the ANSI
    // code page. elementMode reads it with ParseElements.
    static HRESULT LoadFromFile(const std::u16string& path, CPropNode* node, int encoding, bool elementMode = false);
    // The file's bytes as text, as LoadFromFile decodes them.
    static std::u16string DecodeFileBytes(const uint8_t* data, size_t size, int encoding);
    // Declarations ("<? ... ?>") and comments ("<!-- ... -->") removed.
    static std::u16string StripDeclarations(const std::u16string& text);

    // Parses the first element of [text, end) into the node; *next (when
    // given) is the position after it.
    static HRESULT ParseDocument(const char16_t* text, const char16_t* end, CPropNode* node,
                                 const char16_t** next = nullptr, int depth = 0);

    // Element mode: the first element of [text, end) into the node, its
    // content ending at the first closing tag of its name. S_FALSE when the
    // element's tag has no end; *next (when given) is the position after it.
    static HRESULT ParseElements(const char16_t* text, const char16_t* end, CPropNode* node,
                                 const char16_t** next = nullptr, int depth = 0);

    static void DecodeEntities(std::u16string& text);
    static std::u16string MakeName(const std::u16string& name);

    // How the HTML mode writes a node: 1 "br", 2 "tab", 3 "i", "b", "u",
    // "p", "font", "span", 4 text (no name, or a value and no children), 0
    // any other.
    static int ClassifyTag(const CPropNode* node);

    // The node as XML text at `depth` (< 0: on one line).
    static HRESULT SaveToString(const CPropNode* node, PropText* out, int depth, bool htmlMode = false);
    static HRESULT WriteNode(const CPropNode* node, std::u16string* stream, int depth, bool terminate,
                             bool htmlMode = false);
    // The attributes, each as a blank, the name, "=" and the quoted value;
    // withValue puts the node's value first as "_node_value" (when it has
    // one). True when the node has no attributes.
    static bool WriteAttributes(const CPropNode* node, std::u16string* stream, bool terminate, bool withValue);
};

}  // namespace cadencer
