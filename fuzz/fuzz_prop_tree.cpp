// The frame rate converter's property tree on hostile bytes: the file
// decoding (UTF-16 detection, byte-order mark, else the ANSI code page), the
// tolerant XML reader and the name=value form, the element-mode reader,
// paths for setting and getting, and the writer in plain and HTML mode.
// Nothing may crash, leak or hang, and a value set through a path reads back
// through it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "prop_tree.h"
#include "xml_prace.h"

using namespace cadencer;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the encoding; the last quarter (at most 64 bytes)
    // is a path.
    if (size < 1)
        return 0;
    const int encoding = static_cast<int>(data[0] % 3) - 1;
    ++data;
    --size;
    size_t pathBytes = size / 4 > 64 ? 64 : size / 4;
    const size_t docBytes = size - pathBytes;
    const std::u16string text = XMLPrace::StripDeclarations(XMLPrace::DecodeFileBytes(data, docBytes, encoding));
    const std::u16string path = XMLPrace::DecodeFileBytes(data + docBytes, pathBytes, 0);

    CPropNode root(std::u16string(u"cdn-props"), true);
    CPropNode::LoadPropsText(text, &root);

    const std::u16string value(u"v1");
    // Paths without ordinals whose attribute has a name read back what they
    // set (a nameless attribute may clash with an empty name, which the
    // map refuses).
    CPropPath parts;
    const bool plain =
        SplitPropPath(path, &parts, true) == S_OK && parts.back().name && path.find(u'(') == std::u16string::npos;
    if (root.SetByPath(path, value, true, false, -1) && plain) {
        const PropText* got = root.GetByPath(path);
        Check(got && *got == value);
    }
    root.SetByPath(path, std::nullopt, false, false, 0);
    CPropNode* parent = nullptr;
    CPropNode* child = nullptr;
    root.GetByPath(path, nullptr, &parent, &child);

    PropText xml;
    if (SUCCEEDED(XMLPrace::SaveToString(&root, &xml, 0))) {
        Check(xml.has_value());
        PropText once;
        Check(SUCCEEDED(XMLPrace::SaveToString(&root, &once, -1)));
        Check(SUCCEEDED(XMLPrace::SaveToString(&root, &once, 0, true)));
    }

    // Element mode reads the same text into a tree of its own; whatever it
    // built writes in both modes, and the position after the element lies
    // within the text.
    CPropNode elements(std::u16string(u"cdn-props"), true);
    const char16_t* next = nullptr;
    const char16_t* begin = text.data();
    const char16_t* end = begin + text.size();
    if (SUCCEEDED(XMLPrace::ParseElements(begin, end, &elements, &next))) {
        Check(next && next > begin && next <= end);
        Check(SUCCEEDED(XMLPrace::SaveToString(&elements, &xml, 0, true)));
        Check(SUCCEEDED(XMLPrace::SaveToString(&elements, &xml, -1)));
        std::u16string attributes;
        XMLPrace::WriteAttributes(&elements, &attributes, true, true);
        Check(!attributes.empty() && attributes.back() == u'\0');
    }
    return 0;
}
