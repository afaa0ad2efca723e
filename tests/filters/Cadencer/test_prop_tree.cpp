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

namespace {

// Owns one BSTR for the length of a call. A null input stays null, so null names and values can
// reach SetProps; the destructor frees the allocation.
class Bstr {
public:
    explicit Bstr(const char16_t* s) : m_s(s ? SysAllocString(s) : nullptr) {}
    ~Bstr() { SysFreeString(m_s); }
    operator BSTR() const { return m_s; }

private:
    BSTR m_s;
};

// Adds string-level helpers over SetProps and GetProps so each check is a single string
// comparison.
class CadencerProps : public CadencerGraph {
protected:
    HRESULT Set(const char16_t* name, const char16_t* value) { return rate->SetProps(Bstr(name), Bstr(value)); }
    // The value, or "E:<hr>" for a failure.
    std::u16string Get(const char16_t* name)
    {
        BSTR out = nullptr;
        // A failing call must leave out null; on success the caller owns the BSTR and frees it
        // after copying.
        HRESULT hr = rate->GetProps(Bstr(name), &out);
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, out);
            // The unsigned decimal form matches what Err builds, so failures compare as strings.
            return u"E:" + VgUtf8ToWide(std::to_string(static_cast<uint32_t>(hr)));
        }
        std::u16string s(out, SysStringLen(out));
        SysFreeString(out);
        return s;
    }
    static std::u16string Err(HRESULT hr) { return u"E:" + VgUtf8ToWide(std::to_string(static_cast<uint32_t>(hr))); }
};

// Case-blind names, deleting with a null value (twice without error), indexed sibling paths with
// decimal or hex indices, quote handling in attributes, and the name=value fallback for non-XML
// text.
TEST_F(CadencerProps, NamesPathsAndValues)
{
    EXPECT_EQ(u"<cdn-props/>", Get(u""));
    EXPECT_EQ(S_OK, Set(u"input-fcc", u"YUY2"));
    EXPECT_EQ(u"YUY2", Get(u"INPUT-FCC"));
    EXPECT_EQ(S_OK, Set(u"input-fcc", nullptr));
    EXPECT_EQ(S_OK, Set(u"input-fcc", nullptr));
    EXPECT_EQ(Err(E_INVALIDARG), Get(u"input-fcc"));
    EXPECT_EQ(E_INVALIDARG, Set(u"a::b", u"1"));
    EXPECT_EQ(E_INVALIDARG, Set(u"", nullptr));
    EXPECT_EQ(E_POINTER, rate->GetProps(Bstr(u"x"), nullptr));

    // The mismatched-case closing tag still pairs up, giving two "a" siblings and a nameless text
    // child.
    EXPECT_EQ(S_OK, Set(u"", u"<settings><a x='1'/><A x=2></a>text</settings>"));
    EXPECT_EQ(u"1", Get(u"a::x"));
    EXPECT_EQ(u"2", Get(u"a(1)::x"));
    EXPECT_EQ(u"2", Get(u"a(0x1)::x"));
    EXPECT_EQ(Err(E_INVALIDARG), Get(u"a(2)::x"));
    EXPECT_EQ(S_OK, Set(u"a::y", u"it's \"q\""));
    EXPECT_EQ(u"it's \"q\"", Get(u"a::y"));
    const std::u16string xml = Get(u"");
    // An apostrophe in the value makes the writer use double quotes and turn inner double quotes
    // into apostrophes.
    EXPECT_EQ(u"<settings>\r\n\t<a x='1' y=\"it's 'q'\"/>\r\n\t<a x='2'/>\r\n\ttext\r\n</settings>", xml);
    // Writing changes nothing stored.
    EXPECT_EQ(u"it's \"q\"", Get(u"a::y"));

    EXPECT_EQ(S_OK, Set(u"", u"input-fcc=I420 scale=2"));
    EXPECT_EQ(u"I420", Get(u"input-fcc"));
    EXPECT_EQ(u"2", Get(u"scale"));
    EXPECT_EQ(S_OK, Set(u"", u"neither xml nor pairs"));
}

// Answered from the module itself; only the length of dll-date is checked.
TEST_F(CadencerProps, ReservedNamesReportTheModule)
{
    EXPECT_EQ(VgUtf8ToWide(VIREOGRAPH_TEST_VERSION), Get(u"dll-version"));
    EXPECT_EQ(VgUtf8ToWide(VIREOGRAPH_TEST_VERSION), Get(u"DLL-File-Version"));
    const std::u16string path = Get(u"dll-path");
    EXPECT_NE(std::u16string::npos, path.find(u"libCadencer.so"));
    EXPECT_EQ(20u, Get(u"dll-date").size());
}

TEST_F(CadencerProps, ACdataRootHasNoNameAndTheWriterSaysSo)
{
    // The CDATA root loads without a name, so writing the tree back fails.
    EXPECT_EQ(S_OK, Set(u"", u"<![CDATA[a<b]]>"));
    EXPECT_EQ(Err(E_INVALIDARG), Get(u""));
}

// Only a regular file path loads. Directories, fifos and devices are refused with distinct codes
// before any read.
TEST_F(CadencerProps, FileNamesOpenOnlyRegularFiles)
{
    char dir[] = "/tmp/cadencer-props-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string file = std::string(dir) + "/props.xml";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    const unsigned char utf16[] = {0xFF, 0xFE, '<', 0, 'r', 0, ' ', 0, 'k', 0, '=', 0, 'v', 0, '/', 0, '>', 0};
    std::fwrite(utf16, 1, sizeof(utf16), f);
    std::fclose(f);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Set(u"", VgUtf8ToWide(dir).c_str()));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), Set(u"", VgUtf8ToWide(fifo).c_str()));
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
    // Fresh cdn-props root per call. The marker strings turn reading and writing failures into
    // comparable outputs, and depth -1 writes one line.
    CPropNode root(std::u16string(u"cdn-props"), true);
    if (FAILED(CPropNode::LoadPropsText(text, &root)))
        return u"(failed)";
    PropText xml;
    return SUCCEEDED(XMLPrace::SaveToString(&root, &xml, -1)) ? *xml : u"(unwritable)";
}

// Names are lowercased, bare attributes are dropped, void tags close at once, open elements close
// at the end, entities are decoded, and the prolog, comments and stray closers are skipped.
TEST(PropTreeReader, AcceptsWhatItsTolerantGrammarAllows)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.out), Load(c.in)) << VgWideToUtf8(c.in);
}

// Nesting is cut at kMaxDepth, counted by following child 0 down from the root.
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

// In the last case the zero at offset 5 lies outside the first third of 7 bytes, so the code page
// decodes the text and the zero ends it.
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

TEST(PropTreeWriter, EscapesValuesAndQuotesAttributes)
{
    // The root name is lowercased only when written. "c d" is written as "c_d", and the value's
    // "<" and "&" are escaped.
    CPropNode root(std::u16string(u"Root"), true);
    root.SetByPath(std::u16string(u"k"), std::u16string(u"it's"), false, false, -1);
    CPropNode* child = root.AddChild(std::u16string(u"c d"), std::u16string(u"a<b&c"));
    ASSERT_NE(nullptr, child);
    PropText xml;
    ASSERT_EQ(S_OK, XMLPrace::SaveToString(&root, &xml, 0));
    EXPECT_EQ(u"<root k=\"it's\">\r\n\t<c_d>a&lt;b&amp;c</c_d>\r\n</root>", *xml);
    EXPECT_EQ(u"Root", *root.Name());  // the stored name keeps its case
}

} // namespace
