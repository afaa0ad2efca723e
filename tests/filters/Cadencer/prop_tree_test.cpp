// The property tree through IFrameRate::SetProps and GetProps, and the
// reader, writer and file decoding on their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "cadencer_fixture.h"
#include "platform/oleauto.h"
#include "prop_tree.h"
#include "xml_prace.h"

using namespace cadencer;

namespace {

// Owns one BSTR for the span of a single call. A null input stays null instead of being allocated,
// so tests can hand a null name or value straight to SetProps; the destructor frees whatever was
// allocated.
class Bstr {
public:
    explicit Bstr(const char16_t* s) : m_s(s ? SysAllocString(s) : nullptr) {}
    ~Bstr() { SysFreeString(m_s); }
    operator BSTR() const { return m_s; }

private:
    BSTR m_s;
};

class CadencerProps : public CadencerGraph {
protected:
    // Both temporary Bstr objects live until the end of the full expression, so the strings stay
    // valid for the whole SetProps call and are freed right after it returns.
    HRESULT Set(const char16_t* name, const char16_t* value) { return rate->SetProps(Bstr(name), Bstr(value)); }
    // The value, or "E:<hr>" for a failure.
    std::u16string Get(const char16_t* name)
    {
        // Starts as null so the failure branch can check that a failing GetProps left the output
        // untouched.
        BSTR out = nullptr;
        HRESULT hr = rate->GetProps(Bstr(name), &out);
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, out);
            // The HRESULT is printed as an unsigned decimal, so E_INVALIDARG gives exactly the
            // text Err(E_INVALIDARG) builds. Tests can then compare a success and a failure with
            // one string comparison.
            return u"E:" + VgUtf8ToWide(std::to_string(static_cast<uint32_t>(hr)));
        }
        // The copy takes SysStringLen characters, so embedded zeros survive. The BSTR returned by
        // GetProps is freed here once copied.
        std::u16string s(out, SysStringLen(out));
        SysFreeString(out);
        return s;
    }
    // Must build the same text as the failure branch of Get; if the two ever differ, every
    // comparison against an error fails.
    static std::u16string Err(HRESULT hr) { return u"E:" + VgUtf8ToWide(std::to_string(static_cast<uint32_t>(hr))); }
};

// Names match without regard to case. A null value removes a property, and removing an absent one
// still succeeds. A path through a node that does not exist yet ("a::b" before any "a") is
// refused.
TEST_F(CadencerProps, NamesPathsAndValues)
{
    // An empty name reads the whole tree written as XML; an empty root is written self-closed.
    EXPECT_EQ(u"<cdn-props/>", Get(u""));
    EXPECT_EQ(S_OK, Set(u"input-fcc", u"YUY2"));
    EXPECT_EQ(u"YUY2", Get(u"INPUT-FCC"));
    EXPECT_EQ(S_OK, Set(u"input-fcc", nullptr));
    EXPECT_EQ(S_OK, Set(u"input-fcc", nullptr));
    EXPECT_EQ(Err(E_INVALIDARG), Get(u"input-fcc"));
    EXPECT_EQ(E_INVALIDARG, Set(u"a::b", u"1"));
    // An empty name with a null value is refused, unlike a null value for a named property.
    EXPECT_EQ(E_INVALIDARG, Set(u"", nullptr));
    EXPECT_EQ(E_POINTER, rate->GetProps(Bstr(u"x"), nullptr));

    // An empty name with XML text loads a whole document. The second element is written "A" and
    // closed by "</a>"; both are read as siblings named "a", and the trailing text becomes a
    // nameless child.
    EXPECT_EQ(S_OK, Set(u"", u"<settings><a x='1'/><A x=2></a>text</settings>"));
    EXPECT_EQ(u"1", Get(u"a::x"));
    // "(n)" picks the n-th sibling of that name, counting from zero, and also accepts hex. With
    // two "a" nodes, index 2 is out of range and fails.
    EXPECT_EQ(u"2", Get(u"a(1)::x"));
    EXPECT_EQ(u"2", Get(u"a(0x1)::x"));
    EXPECT_EQ(Err(E_INVALIDARG), Get(u"a(2)::x"));
    EXPECT_EQ(S_OK, Set(u"a::y", u"it's \"q\""));
    EXPECT_EQ(u"it's \"q\"", Get(u"a::y"));
    const std::u16string xml = Get(u"");
    // The value holds an apostrophe, so the writer quotes it with double quotes and turns its
    // inner double quotes into apostrophes. Lines end in CR LF, and each level is indented by one
    // tab.
    EXPECT_EQ(u"<settings>\r\n\t<a x='1' y=\"it's 'q'\"/>\r\n\t<a x='2'/>\r\n\ttext\r\n</settings>", xml);
    // Writing changes nothing stored.
    EXPECT_EQ(u"it's \"q\"", Get(u"a::y"));

    // Text that is not XML is read as space-separated name=value pairs.
    EXPECT_EQ(S_OK, Set(u"", u"input-fcc=I420 scale=2"));
    EXPECT_EQ(u"I420", Get(u"input-fcc"));
    EXPECT_EQ(u"2", Get(u"scale"));
    // Text that parses as neither form still returns S_OK.
    EXPECT_EQ(S_OK, Set(u"", u"neither xml nor pairs"));
}

// These reserved names are answered from the loaded module rather than from the tree, and they
// also match without regard to case. Only the length of dll-date is checked here, not its content.
TEST_F(CadencerProps, ReservedNamesReportTheModule)
{
    EXPECT_EQ(VgUtf8ToWide(VIREOGRAPH_TEST_VERSION), Get(u"dll-version"));
    EXPECT_EQ(VgUtf8ToWide(VIREOGRAPH_TEST_VERSION), Get(u"DLL-File-Version"));
    const std::u16string path = Get(u"dll-path");
    EXPECT_NE(std::u16string::npos, path.find(u"libCadencer.so"));
    EXPECT_EQ(20u, Get(u"dll-date").size());
}

// The load succeeds, but the root is left without a name, so writing the whole tree fails with
// E_INVALIDARG.
TEST_F(CadencerProps, ACdataRootHasNoNameAndTheWriterSaysSo)
{
    EXPECT_EQ(S_OK, Set(u"", u"<![CDATA[a<b]]>"));
    EXPECT_EQ(Err(E_INVALIDARG), Get(u""));
}

// A value given with an empty name may also be a file path. A directory is refused with access
// denied, a fifo and a device with not supported, and only the regular file loads.
TEST_F(CadencerProps, FileNamesOpenOnlyRegularFiles)
{
    // mkdtemp fills in the XXXXXX in place and creates the directory. The fifo, the file and the
    // directory are removed at the end.
    char dir[] = "/tmp/cadencer-props-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string file = std::string(dir) + "/props.xml";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The file content is UTF-16 with a byte-order mark, the same form DecodeFileBytes is checked
    // on below. The final Get of k reads this content back.
    const unsigned char utf16[] = {0xFF, 0xFE, '<', 0, 'r', 0, ' ', 0, 'k', 0, '=', 0, 'v', 0, '/', 0, '>', 0};
    std::fwrite(utf16, 1, sizeof(utf16), f);
    std::fclose(f);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Set(u"", VgUtf8ToWide(dir).c_str()));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), Set(u"", VgUtf8ToWide(fifo).c_str()));
    // The character device is refused just like the fifo, so its endless zeros are never read.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), Set(u"", u"/dev/zero"));
    EXPECT_EQ(S_OK, Set(u"", VgUtf8ToWide(file).c_str()));
    EXPECT_EQ(u"v", Get(u"k"));
    unlink(fifo.c_str());
    unlink(file.c_str());
    rmdir(dir);
}

// ---------------------------------------------------------------- the reader

std::u16string Load(const std::u16string& text)
{
    // Each call loads into a fresh root named cdn-props. The marker strings "(failed)" and
    // "(unwritable)" let the case table show a reading or writing failure as an ordinary expected
    // output. A depth of -1 writes everything on one line.
    CPropNode root(std::u16string(u"cdn-props"), true);
    if (FAILED(CPropNode::LoadPropsText(text, &root)))
        return u"(failed)";
    PropText xml;
    return SUCCEEDED(XMLPrace::SaveToString(&root, &xml, -1)) ? *xml : u"(unwritable)";
}

TEST(PropTreeReader, AcceptsWhatItsTolerantGrammarAllows)
{
    // Element and attribute names are lowercased, and bare attributes are dropped. br, p, tab and
    // img close at once, and elements left open close at the end. Known entities are decoded,
    // while "&foo;" keeps its text without the ampersand. A stray closing tag ahead of the root,
    // the prolog and comments are all skipped. CDATA turns into escaped text, and plain pairs
    // become attributes of the cdn-props root.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"<Root A=1 b=\"two\" c>", u"<root a='1' b='two'/>"},
        {u"<r>a<br>b<p>c<tab>d</r>", u"<r>a<br/>b<p/>c<tab/>d</r>"},
        {u"<r><img src=x>after</r>", u"<r><img src='x'/>after</r>"},
        {u"<r><c>unclosed", u"<r><c>unclosed</c></r>"},
        {u"<r>&#65;&#x42;&amp;&lt;&gt;&quot;&apos;&foo;x</r>", u"<r>AB&amp;&lt;&gt;\"'foo;x</r>"},
        {u"<r>&#65</r>", u"<r>A</r>"},
        {u"<r>&nbsp;&copy;&reg;</r>", u"<r> \u00A9\u00AE</r>"},
        {u"</x><r/>", u"<r/>"},
        {u"<r><![CDATA[x<y]]></r>", u"<r>x&lt;y</r>"},
        {u"<?xml version='1.0'?><!-- c --><r/>", u"<r/>"},
        {u"a=1 b='x y'", u"<cdn-props a='1' b='x y'/>"},
    };
    // The input is streamed as UTF-8 on failure, so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.out), Load(c.in)) << VgWideToUtf8(c.in);
}

// 100000 unclosed tags still load with S_OK, but nesting stops at kMaxDepth. The loop counts
// levels below the root by following child 0 until a node has no children.
TEST(PropTreeReader, NestingIsBounded)
{
    std::u16string deep;
    for (int i = 0; i < 100000; ++i)
        deep += u"<a>";
    CPropNode root(std::u16string(u"cdn-props"), true);
    EXPECT_EQ(S_OK, CPropNode::LoadPropsText(deep, &root));
    int depth = 0;
    for (const CPropNode* n = &root; n->GetChildCount() > 0; n = n->Child(0))
        ++depth;
    EXPECT_EQ(XMLPrace::kMaxDepth, depth);
}

// The encoding is chosen from the bytes. A leading 0xFF 0xFE selects UTF-16 and is dropped. In the
// last case, 7 bytes hold their zero at offset 5, outside the first third, so they are decoded by
// the code page and the zero ends the text at "abcde".
TEST(PropTreeReader, FileBytesAreDecodedByTheirLook)
{
    const struct {
        std::vector<uint8_t> bytes;
        std::u16string text;
    } cases[] = {
        {{0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0}, u"abcdef"},
        {{'a', 0, 'b', 0, 'c', 0, 'd', 0}, u"abcd"},  // a zero byte in the first third: UTF-16
        {{'a', 0, 'b', 0, 'c', 0}, u"a"},             // ... looked for in the first n - 1 bytes only
        {{'a', 'b', 'c', 0xC3, 0xA9}, u"abc\u00E9"},  // else the ANSI code page (UTF-8 here)
        {{'a', 'b', 'c', 'd', 'e', 0, 'f'}, u"abcde"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, XMLPrace::DecodeFileBytes(c.bytes.data(), c.bytes.size(), -1));
}

// SetByPath on a plain name sets an attribute of the root. The child's name "c d" is written as
// "c_d", and "<" and "&" in its value are escaped. Depth 0 writes each child on its own
// tab-indented line.
TEST(PropTreeWriter, EscapesValuesAndQuotesAttributes)
{
    CPropNode root(std::u16string(u"Root"), true);
    root.SetByPath(std::u16string(u"k"), std::u16string(u"it's"), false, false, -1);
    CPropNode* child = root.AddChild(std::u16string(u"c d"), std::u16string(u"a<b&c"));
    ASSERT_NE(nullptr, child);
    PropText xml;
    ASSERT_EQ(S_OK, XMLPrace::SaveToString(&root, &xml, 0));
    EXPECT_EQ(u"<root k=\"it's\">\r\n\t<c_d>a&lt;b&amp;c</c_d>\r\n</root>", *xml);
    EXPECT_EQ(u"Root", *root.Name());  // the stored name keeps its case
}

// ---------------------------------------------------------------- HTML mode

// The document read by the tolerant reader, written back in HTML mode.
std::u16string Html(const std::u16string& text, int depth)
{
    // Same as Load, but the final true selects HTML mode. Depth -1 keeps everything on one line; 0
    // breaks and indents.
    CPropNode root(std::u16string(u"cdn-props"), true);
    if (FAILED(CPropNode::LoadPropsText(text, &root)))
        return u"(failed)";
    PropText xml;
    return SUCCEEDED(XMLPrace::SaveToString(&root, &xml, depth, true)) ? *xml : u"(unwritable)";
}

TEST(PropTreeWriter, HtmlModeKeepsInlineTagsAndTextOnTheLine)
{
    const struct {
        const char16_t* in;
        int depth;
        const char16_t* out;
    } cases[] = {
        // A node of a kind keeps its value, text and closing tag on the
        // line; "br" (kind 1) still starts a line.
        {u"<span>Hello <b>bold</b> world<br>next</span>", 0, u"<span>Hello <b>bold</b> world\r\n\t<br/>next</span>"},
        {u"<span>Hello <b>bold</b> world<br>next</span>", -1, u"<span>Hello <b>bold</b> world<br/>next</span>"},
        // Inline children break the line as the first child of a plain node
        // without a value and after a plain child.
        {u"<body><span>a</span><div/><tab/><i>x</i></body>", 0,
         u"<body>\r\n\t<span>a</span>\r\n\t<div/>\r\n\t<tab/><i>x</i>\r\n</body>"},
        // ... and follow on the line at their parent's depth otherwise.
        {u"<r><d><b>x</b><i>y</i></d></r>", 0, u"<r>\r\n\t<d>\r\n\t\t<b>x</b>\t<i>y</i>\r\n\t</d>\r\n</r>"},
        {u"<r>a<br>b</r>", 0, u"<r>\r\n\ta\r\n\t<br/>b\r\n</r>"},
        {u"<r><font>&lt;</font></r>", 0, u"<r>\r\n\t<font>&lt;</font>\r\n</r>"},
        // Plain nodes are written as in plain mode.
        {u"<r><a x=1/><c/></r>", 0, u"<r>\r\n\t<a x='1'/>\r\n\t<c/>\r\n</r>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.out), Html(c.in, c.depth)) << VgWideToUtf8(c.in) << " at " << c.depth;
}

// Names compare without regard to case but must match whole, so "bb" gets 0 while "B" gets 3. A
// value or child does not change the kind of a listed name. For div, a non-empty value without
// children gives 4, while an empty value or a child gives 0. A null or empty name gives 4.
TEST(PropTreeWriter, ClassifyTagByNameValueAndChildren)
{
    const struct {
        PropText name;
        PropText value;
        bool child;
        int kind;
    } cases[] = {
        {u"br", std::nullopt, false, 1},
        {u"BR", std::nullopt, false, 1},
        {u"Tab", std::nullopt, false, 2},
        {u"i", std::nullopt, false, 3},
        {u"B", u"x", true, 3},
        {u"u", std::nullopt, false, 3},
        {u"p", std::nullopt, false, 3},
        {u"FONT", std::nullopt, false, 3},
        {u"span", std::nullopt, false, 3},
        {std::nullopt, u"t", false, 4},
        {u"", std::nullopt, false, 4},
        {u"div", u"v", false, 4},
        {u"div", u"", false, 0},
        {u"div", u"x", true, 0},
        {u"div", std::nullopt, false, 0},
        {u"bb", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        // The name may be null here, which is how the nameless text-node case is built.
        CPropNode node(c.name, true);
        node.SetValue(c.value);
        if (c.child)
            node.AddChild(std::u16string(u"c"), std::nullopt);
        EXPECT_EQ(c.kind, XMLPrace::ClassifyTag(&node)) << (c.name ? VgWideToUtf8(*c.name) : "(null)");
    }
}

// withValue writes the node's value first as a _node_value attribute, but skips a null or empty
// value. terminate appends one zero character. The returned flag is true exactly when the node has
// no real attributes, and attribute names are lowercased on output ("A" becomes "a").
TEST(PropTreeWriter, WriteAttributesCanPutTheValueFirst)
{
    const struct {
        PropText value;
        bool attribute;
        bool withValue;
        bool terminate;
        std::u16string out;
        bool none;
    } cases[] = {
        {u"v", true, true, false, u" _node_value='v' a='1'", false},
        {u"v", true, false, false, u" a='1'", false},
        {u"it's \"q\"", false, true, false, u" _node_value=\"it's 'q'\"", true},
        {u"", true, true, false, u" a='1'", false},
        {std::nullopt, false, true, true, std::u16string(1, u'\0'), true},
        {u"v", false, true, true, std::u16string(u" _node_value='v'") + u'\0', true},
    };
    for (const auto& c : cases) {
        CPropNode node(std::u16string(u"n"), true);
        node.SetValue(c.value);
        if (c.attribute)
            node.Attributes().Add(std::u16string(u"A"), std::u16string(u"1"));
        std::u16string s;
        // With the value containing an apostrophe, the writer quotes it with double quotes and
        // swaps its inner double quotes for apostrophes.
        EXPECT_EQ(c.none, XMLPrace::WriteAttributes(&node, &s, c.terminate, c.withValue));
        EXPECT_EQ(c.out, s);
        EXPECT_EQ(c.value, node.Value());  // the stored value is left alone
    }
}

TEST(PropTreeWriter, InlineNodesStayOnOneLine)
{
    // SetInline on the child keeps its value, its empty child and its nameless text child on one
    // line even at depth 0. The child itself still starts on its own indented line.
    CPropNode root(std::u16string(u"r"), true);
    CPropNode* child = root.AddChild(std::u16string(u"c"), std::u16string(u"v"));
    child->AddChild(std::u16string(u"d"), std::nullopt);
    child->AddChild(std::nullopt, std::u16string(u"t"));
    child->SetInline(true);
    PropText xml;
    ASSERT_EQ(S_OK, XMLPrace::SaveToString(&root, &xml, 0));
    EXPECT_EQ(u"<r>\r\n\t<c>v<d/>t</c>\r\n</r>", *xml);
}

// ---------------------------------------------------------------- element mode

// The first element of the text read in element mode, written on one line,
// and what follows it.
struct ElementRead {
    // Result of ParseElements; the other fields stay empty unless it succeeded.
    HRESULT hr;
    // The root written on one line, filled only when both parsing and writing succeed.
    std::u16string xml;
    // The text after the point where the parser stopped, taken from the next pointer it sets.
    std::u16string rest;
};

ElementRead ReadElements(const std::u16string& text)
{
    CPropNode root(std::u16string(u"cdn-props"), true);
    const char16_t* next = nullptr;
    // ParseElements takes begin and end pointers and sets next to the first character it did not
    // consume.
    ElementRead r{XMLPrace::ParseElements(text.data(), text.data() + text.size(), &root, &next), u"", u""};
    PropText xml;
    if (SUCCEEDED(r.hr) && SUCCEEDED(XMLPrace::SaveToString(&root, &xml, -1)))
        r.xml = *xml;
    if (SUCCEEDED(r.hr) && next)
        r.rest.assign(next, text.data() + text.size());
    return r;
}

// An attribute whose quote never closes gives S_FALSE: the element is kept but the attribute is
// dropped. Text with no element, an empty tag, a space after "<" and a leading closing tag are
// refused. br and P close at once, so what follows them is left as rest. "&#x42" without a
// semicolon is still decoded.
TEST(PropTreeReader, ElementModeReadsTheFirstElement)
{
    const struct {
        const char16_t* in;
        HRESULT hr;
        const char16_t* out;
        const char16_t* rest;
    } cases[] = {
        {u"<Root A=1 b=\"two\">text<child x='1'/>more<br>tail</root>", S_OK,
         u"<root a='1' b='two'>text<child x='1'/>more<br/>tail</root>", u""},
        // The content ends at the first closing tag of the name, also inside
        // a nested element of that name.
        {u"<a>1<a>2</a>3</a>", S_OK, u"<a>1<a>2</a></a>", u"3</a>"},
        {u"<a>x</ A>y", S_OK, u"<a>x</a>", u"y"},
        // Unclosed elements run to the end.
        {u"<a><b>x", S_OK, u"<a><b>x</b></a>", u""},
        // Bare names are ignored; a "/" before ">" closes the element.
        {u"<a b c=1>", S_OK, u"<a c='1'/>", u""},
        {u"<a x=1/>rest", S_OK, u"<a x='1'/>", u"rest"},
        {u"<br>text</br>", S_OK, u"<br/>", u"text</br>"},
        {u"<P>x", S_OK, u"<p/>", u"x"},
        {u"<a>&lt;&#65;&amp;&foo;&#x42</a>", S_OK, u"<a>&lt;A&amp;foo;B</a>", u""},
        {u"<?xml version='1'?><!-- c --><a/>", S_OK, u"<a/>", u""},
        {u"<a t='x>y'>v</a>", S_OK, u"<a t='x>y'>v</a>", u""},
        // A child that fails is dropped and the scan goes on after its ">".
        {u"<a><>x<b/></a>", S_OK, u"<a>x<b/></a>", u""},
        {u"<a x='1", S_FALSE, u"<a/>", u""},
        {u"just text", E_INVALIDARG, u"", u""},
        {u"<>", E_INVALIDARG, u"", u""},
        {u"< a>", E_INVALIDARG, u"", u""},
        {u"</a>", E_INVALIDARG, u"", u""},
    };
    for (const auto& c : cases) {
        const ElementRead r = ReadElements(c.in);
        EXPECT_EQ(c.hr, r.hr) << VgWideToUtf8(c.in);
        EXPECT_EQ(std::u16string(c.out), r.xml) << VgWideToUtf8(c.in);
        EXPECT_EQ(std::u16string(c.rest), r.rest) << VgWideToUtf8(c.in);
    }
    // Text after the first element goes into nameless children.
    CPropNode root(std::u16string(u"cdn-props"), true);
    const std::u16string text = u"<a>v<b/>t</a>";
    // The element is read into root itself rather than below it: root takes its leading text as
    // value, "b" becomes child 0, and the trailing text becomes nameless child 1.
    ASSERT_EQ(S_OK, XMLPrace::ParseElements(text.data(), text.data() + text.size(), &root));
    ASSERT_EQ(2u, root.GetChildCount());
    EXPECT_EQ(u"v", *root.Value());
    EXPECT_EQ(u"b", *root.ChildKey(0));
    EXPECT_FALSE(root.Child(1)->Name().has_value());
    EXPECT_EQ(u"t", *root.Child(1)->Value());
}

// The depth bound holds in element mode too, counted the same way as for the tolerant reader.
TEST(PropTreeReader, ElementModeNestingIsBounded)
{
    std::u16string deep;
    for (int i = 0; i < 100000; ++i)
        deep += u"<a>";
    CPropNode root(std::u16string(u"cdn-props"), true);
    EXPECT_EQ(S_OK, XMLPrace::ParseElements(deep.data(), deep.data() + deep.size(), &root));
    int depth = 0;
    for (const CPropNode* n = &root; n->GetChildCount() > 0; n = n->Child(0))
        ++depth;
    EXPECT_EQ(XMLPrace::kMaxDepth, depth);
}

// The same file is loaded in both modes. Element mode stops at the first "</a>", so the trailing
// "3</a>" is left unread. The tolerant reader keeps the full nesting.
TEST(PropTreeReader, FilesLoadInEitherMode)
{
    char path[] = "/tmp/cadencer-elements-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "<?xml version='1.0'?><a>1<a>2</a>3</a>";
    // The write must store the whole ASCII text, or the load below would read a truncated file.
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
    close(fd);
    for (bool elementMode : {false, true}) {
        CPropNode root(std::u16string(u"cdn-props"), true);
        ASSERT_EQ(S_OK, XMLPrace::LoadFromFile(VgUtf8ToWide(path), &root, -1, elementMode));
        PropText xml;
        ASSERT_EQ(S_OK, XMLPrace::SaveToString(&root, &xml, -1));
        EXPECT_EQ(elementMode ? u"<a>1<a>2</a></a>" : u"<a>1<a>2</a>3</a>", *xml);
    }
    unlink(path);
}

// The narrow string is converted from the code page (UTF-8 here) before a case-sensitive
// comparison. A missing wide string equals an empty narrow one, and an empty wide string equals a
// null pointer.
TEST(PropTree, BstrEqualsAnsiConvertsFirst)
{
    EXPECT_TRUE(BstrEqualsAnsi(std::u16string(u"abc"), "abc"));
    EXPECT_FALSE(BstrEqualsAnsi(std::u16string(u"abc"), "ABC"));
    EXPECT_TRUE(BstrEqualsAnsi(std::u16string(u"\u00E9"), "\xC3\xA9"));
    EXPECT_TRUE(BstrEqualsAnsi(std::nullopt, ""));
    EXPECT_TRUE(BstrEqualsAnsi(std::u16string(), nullptr));
}

}  // namespace
