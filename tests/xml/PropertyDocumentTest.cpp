// Property sets through a document: every value text survives, nested property sets come
// back as new sets, and bad documents are refused with nothing given out.
#include <gtest/gtest.h>
#include <atomic>
#include <cwchar>
#include <string>
#include "XmlTestSupport.h"
#include "compat/text.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"

using namespace xmltest;

namespace {

// Sends property sets through a document and compares their entries before and after, then gives
// the serializer malformed, looping or very deep input and checks that it refuses. RoundTrip
// yields a second set, and EntriesOf turns both into comparable keys, types and texts.
// PropertyNode looks at the XML in between, to see in which form a text was stored. A refused read
// has to give the code below, a null result and a new log line; a refused write has to leave the
// document as it was.
constexpr HRESULT kBadDocument = MakeHResult(0x8007000Du);

// Code points as wide text (a surrogate pair each past U+FFFF where wchar_t is 16 bits).
std::wstring Chars(std::initializer_list<std::uint32_t> units) {
    // The units are plain 32-bit numbers, so that lone surrogates and values past U+10FFFF can be
    // put into a text as well.
    std::wstring text;
    for (std::uint32_t unit : units) compat::AppendCodePoint(text, unit);
    return text;
}

/// The attributes of the n-th <property> of a property-set document.
pugi::xml_node PropertyNode(IMoxXmlDocument* document, int n, pugi::xml_document* tree) {
    // The caller owns the tree, because the returned node points into it and is valid only as long
    // as it lives. n counts from 0; if an element is missing, the result is a null node whose
    // attributes read as absent.
    ParseDocument(document, tree);
    pugi::xml_node node = tree->child("moxdocument").child("properties").child("property");
    for (int i = 0; i < n; ++i) node = node.next_sibling("property");
    return node;
}

TEST(PropertyDocument, EveryValueTypeTextSurvives) {
    // Zero and 255 are included, so a blob text that stopped at a zero byte or treated bytes as
    // signed would show.
    const std::uint8_t bytes[] = {0, 1, 2, 250, 255};
    // Several numbers sit outside the range of a narrower or signed type: 4000000000 is past the
    // largest 32-bit int, 2147483647, and -(1LL << 40) is -1099511627776. The fractions, such as
    // 0.125 and 0.25, are exact in binary, so no rounding blurs the comparison of texts.
    const CMoxValue values[] = {
        CMoxValue(static_cast<char>(-5)),
        CMoxValue(static_cast<unsigned char>(200)),
        CMoxValue(static_cast<short>(-300)),
        CMoxValue(static_cast<unsigned short>(65000)),
        CMoxValue(-7),
        CMoxValue(4000000000u),
        CMoxValue(-9L),
        CMoxValue(3000000000UL),
        CMoxValue(-(1LL << 40)),
        CMoxValue(1.5f),
        CMoxValue(-0.125),
        CMoxValue(std::wstring(L"a text")),
        CMoxValue(MoxPoint{1, -2}),
        CMoxValue(MoxPointF{0.5f, 2}),
        CMoxValue(MoxSize{640, 480}),
        CMoxValue(MoxSizeF{1.5f, 2}),
        CMoxValue(MoxRect{1, 2, 3, 4}),
        CMoxValue(MoxRectF{0, 0.25f, 1, 1}),
        CMoxValue(MoxRational{30000, 1001}),
        CMoxValue(MoxColorF{1, 0.5f, 0}),
        CMoxValue(MoxBlob(bytes, sizeof bytes, true)),
        CMoxValue(CLSID_MoxXmlDocument),
        CMoxValue(MoxRange{0, 99}),
        CMoxValue::Wrap(CMoxValue(MoxBlob(bytes, sizeof bytes, true))),
    };
    CMoxComPtr<IMoxProperties> set = NewProperties();
    for (const CMoxValue& value : values) {
        ASSERT_FALSE(value.IsEmpty());
        // The type name is part of the key, so two values with the same type name would overwrite
        // one another.
        ASSERT_EQ(S_OK, set->SetValue((L"key " + value.GetTypeName()).c_str(), value));
    }
    CMoxComPtr<IMoxProperties> read = RoundTrip(set.Get());
    ASSERT_TRUE(read);
    EXPECT_EQ(EntriesOf(set.Get()), EntriesOf(read.Get()));
    // The comparison above would also pass for two equally short sets; the count shows that no
    // value was overwritten or dropped.
    EXPECT_EQ(std::size(values), EntriesOf(read.Get()).size());
}

TEST(PropertyDocument, AwkwardTextsSurviveAndXmlSafeOnesStayReadable) {
    struct Case {
        const char* name;
        std::wstring text;
        bool readable;  // carried as a plain "text" attribute
    };
    // What decides readable is whether XML 1.0 allows the character: tab, line feed and carriage
    // return are allowed, other control characters, lone surrogates, U+FFFE and U+FFFF are not.
    // U+FDD0 is allowed although it is a non-character. With a 16-bit wchar_t, U+1F600 is the pair
    // D83D DE00, so a proper pair must be told apart from a lone half.
    const Case cases[] = {
        {"empty", L"", true},
        {"markup", L"<a href=\"x\">&amp; 'q' ]]>", true},
        {"whitespace", L"tab\tline\ncarriage\r\nend ", true},
        {"non-character U+FDD0", Chars({0xFDD0}), true},
        {"replacement U+FFFD", Chars({0xFFFD}), true},
        {"astral", Chars({0x1F600, 0x10FFFF}), true},
        {"NUL inside", std::wstring(L"a\0b", 3), false},
        {"NUL alone", std::wstring(1, L'\0'), false},
        {"control characters", Chars({0x01, 0x1B, 0x1F}), false},
        {"U+FFFE", Chars({'x', 0xFFFE}), false},
        {"U+FFFF", Chars({0xFFFF}), false},
        {"lone high surrogate", Chars({0xD800, 'x'}), false},
        {"lone low surrogate", Chars({0xDFFF}), false},
#if WCHAR_MAX > 0xFFFF  // units a 16-bit wchar_t cannot hold
        {"beyond U+10FFFF", Chars({0x110000}), false},
        {"largest unit", Chars({0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu}), false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMoxComPtr<IMoxProperties> set = NewProperties();
        // FromText takes a std::wstring with its length, so a NUL inside survives; a C text would
        // end at it.
        ASSERT_EQ(S_OK, set->SetValue(L"value", CMoxValue::FromText(L"std::wstring", c.text)));
        // The same characters in a key (a key cannot hold NUL: it is a C text).
        const std::wstring key = L"key" + (c.text.find(L'\0') == std::wstring::npos ? c.text : L"");
        ASSERT_EQ(S_OK, set->SetValue(key.c_str(), CMoxValue(7)));

        CMoxComPtr<IMoxXmlDocument> document = NewDocument();
        ASSERT_EQ(S_OK, NewSerializer()->WriteProperties(set.Get(), document.Get()));
        pugi::xml_document tree;
        // Index 0 is the entry called value, as it was set first and entries keep their order.
        const pugi::xml_node node = PropertyNode(document.Get(), 0, &tree);
        // For an attribute handle, empty means that the attribute is absent, not that its text has
        // no characters. The case with no text therefore still counts as readable, with text="" in
        // the document. Exactly one of the two attributes has to be present.
        EXPECT_EQ(c.readable, !node.attribute("text").empty());
        EXPECT_EQ(!c.readable, !node.attribute("text64").empty());
        if (c.readable) {
            // XML parsers normally turn raw tabs and line breaks in an attribute into spaces, so
            // the whitespace case depends on their being written as character references.
            EXPECT_EQ(c.text, compat::FromUtf8(node.attribute("text").value()));
        }

        CMoxComPtr<IMoxProperties> read = RoundTrip(set.Get());
        ASSERT_TRUE(read);
        EXPECT_EQ(EntriesOf(set.Get()), EntriesOf(read.Get()));
    }
}

TEST(PropertyDocument, NestedPropertySetsComeBackAsNewSets) {
    CMoxComPtr<IMoxProperties> innermost = NewProperties();
    // The control character forces the encoded form at the deepest level too.
    ASSERT_EQ(S_OK, innermost->SetString(L"leaf", L"deep\x01text"));
    CMoxComPtr<IMoxProperties> inner = NewProperties();
    // A class id in a nested set is plain data: the set must come back as a property set with this
    // entry, not as an object of that class.
    ASSERT_EQ(S_OK, inner->SetGuid(L"Base.kCLSID", CLSID_MoxXmlDocument));
    ASSERT_EQ(S_OK, inner->SetInterface(L"deeper", innermost.Get()));
    // An entry after the nested set shows that reading goes on at this level once the inner
    // element has closed. The entry called last does the same for the outer set.
    ASSERT_EQ(S_OK, inner->SetInt(L"after", 2));
    CMoxComPtr<IMoxProperties> outer = NewProperties();
    ASSERT_EQ(S_OK, outer->SetInt(L"first", 1));
    ASSERT_EQ(S_OK, outer->SetInterface(L"kMouseFilter_Prop_0", inner.Get()));
    ASSERT_EQ(S_OK, outer->SetString(L"last", L"z"));

    CMoxComPtr<IMoxProperties> read = RoundTrip(outer.Get());
    ASSERT_TRUE(read);
    const std::vector<Entry> entries = EntriesOf(read.Get());
    // The entries are checked by index, so their order counts as well as their presence.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(L"first", entries[0].key);
    EXPECT_EQ(L"kMouseFilter_Prop_0", entries[1].key);
    EXPECT_EQ(kMoxInterfaceTypeName, entries[1].type);
    EXPECT_EQ(L"last", entries[2].key);

    CMoxComPtr<IUnknown> entry;
    ASSERT_EQ(S_OK, read->GetInterface(L"kMouseFilter_Prop_0", entry.Out()));
    CMoxComPtr<IMoxProperties> readInner;
    ASSERT_EQ(S_OK, entry.As(IID_IMoxProperties, &readInner));
    // The nested set must be a new object and not the source's own pointer carried over.
    EXPECT_NE(inner.Get(), readInner.Get());
    GUID clsid{};
    ASSERT_EQ(S_OK, readInner->GetGuid(L"Base.kCLSID", &clsid));
    EXPECT_EQ(CLSID_MoxXmlDocument, clsid);
    std::int32_t after = 0;
    EXPECT_EQ(S_OK, readInner->GetInt(L"after", &after));
    EXPECT_EQ(2, after);

    CMoxComPtr<IUnknown> deeper;
    ASSERT_EQ(S_OK, readInner->GetInterface(L"deeper", deeper.Out()));
    CMoxComPtr<IMoxProperties> readInnermost;
    ASSERT_EQ(S_OK, deeper.As(IID_IMoxProperties, &readInnermost));
    // Only the innermost set is compared whole. The other two hold interface values, whose texts
    // are addresses and differ between source and copy.
    EXPECT_EQ(EntriesOf(innermost.Get()), EntriesOf(readInnermost.Get()));
}

/// An interface that is not a property set, counting its references.
class PlainObject final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        // The serializer can learn only here that the object is not a property set, so the refusal
        // must be clear and the out pointer null.
        if (iid != IID_IUnknown) return (*out = nullptr, E_NOINTERFACE);
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // The count falls but nothing is deleted, since the object lives on the test's stack. It
    // starts at 1 for the test itself.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    std::atomic<int> refs{1};
};

TEST(PropertyDocument, OtherInterfaceValuesAreLeftOutWithALogLine) {
    // Declared outside the block, so that the sets and documents which may hold a reference are
    // gone before the count is checked.
    PlainObject object;
    {
        CMoxComPtr<IMoxProperties> set = NewProperties();
        ASSERT_EQ(S_OK, set->SetInt(L"kept", 1));
        ASSERT_EQ(S_OK, set->SetInterface(L"object", &object));
        // The interface sits inside a wrapped value, as text only, with no object behind the
        // address. A check of the outer type alone would let it through.
        const CMoxValue wrapped = CMoxValue::FromText(L"CMoxValue", L"t:CMoxPtr<IUnknown>, v:Interface:0x10");
        ASSERT_EQ(S_OK, set->SetValue(L"wrapped", wrapped));
        ASSERT_EQ(S_OK, set->SetInt(L"also kept", 2));
        CMoxComPtr<IMoxXmlDocument> document = NewDocument();
        ASSERT_EQ(S_OK, NewSerializer()->WriteProperties(set.Get(), document.Get()));
        // Both entries are skipped, and wrapped comes after object, so the last log line has to be
        // about wrapped.
        EXPECT_NE(std::wstring::npos, LastLogLine().find(L"wrapped"));
        std::wstring text;
        ASSERT_EQ(S_OK, document->GetXml(&text));
        // An address means nothing to a later reader, so no trace of either entry may reach the
        // text.
        EXPECT_EQ(std::wstring::npos, text.find(L"Interface:")) << compat::ToUtf8(text);

        CMoxComPtr<IMoxProperties> read = RoundTrip(set.Get());
        ASSERT_TRUE(read);
        const std::vector<Entry> entries = EntriesOf(read.Get());
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(L"kept", entries[0].key);
        // The entry set after the two skipped ones must still be written: leaving one out does not
        // end the walk.
        EXPECT_EQ(L"also kept", entries[1].key);
    }
    // Back to the test's own reference, so each AddRef made on the way was matched by a Release.
    EXPECT_EQ(1, object.refs.load());
}

TEST(PropertyDocument, SetThatHoldsItselfIsRefusedInsteadOfLooping) {
    CMoxComPtr<IMoxProperties> set = NewProperties();
    ASSERT_EQ(S_OK, set->SetInt(L"a", 1));
    ASSERT_EQ(S_OK, set->SetInterface(L"self", set.Get()));
    // The document starts with content of its own, so a write that cleared it before failing would
    // be noticed.
    CMoxComPtr<IMoxXmlDocument> document = DocumentOf(L"<keep/>");
    EXPECT_EQ(E_FAIL, NewSerializer()->WriteProperties(set.Get(), document.Get()));
    std::wstring text;
    ASSERT_EQ(S_OK, document->GetXml(&text));
    EXPECT_NE(std::wstring::npos, text.find(L"<keep")) << "a failed write leaves the document as it was";
    ASSERT_EQ(S_OK, set->RemoveValue(L"self"));  // breaks the reference cycle
}

// levels counts the outer <properties> too: Nested(1) has no inner set, and Nested(3) runs the
// loop twice and puts two inside the outer one. The closing tags are alike, so they can simply be
// appended.
std::wstring Nested(int levels) {
    std::wstring open, close;
    for (int i = 1; i < levels; ++i) {
        open += L"<properties key=\"n\">";
        close += L"</properties>";
    }
    return L"<moxdocument version=\"1\"><properties>" + open + close + L"</properties></moxdocument>";
}

TEST(PropertyDocument, BadDocumentsAreRefusedWithALogLineAndNoSet) {
    struct Case {
        const char* name;
        std::wstring body;  // inside <moxdocument version="1"><properties>, or a whole document
        bool whole;
    };
    // Most rows break one rule in an otherwise valid document. Type names are matched with their
    // case, so Int is not int. In the partial unit row, four base64 characters with one padding
    // sign give two bytes, too few for a unit. Nested(65) is one level more than the 64 that a
    // later test reads.
    const Case cases[] = {
        {"another root", L"<other version=\"1\"><properties/></other>", true},
        {"no version", L"<moxdocument><properties/></moxdocument>", true},
        {"a later version", L"<moxdocument version=\"2\"><properties/></moxdocument>", true},
        {"no content", L"<moxdocument version=\"1\"/>", true},
        {"two sets", L"<moxdocument version=\"1\"><properties/><properties/></moxdocument>", true},
        {"a timeline instead", L"<moxdocument version=\"1\"><timeline/></moxdocument>", true},
        {"no key", L"<property type=\"int\" text=\"1\"/>", false},
        {"no type", L"<property key=\"k\" text=\"1\"/>", false},
        {"no text", L"<property key=\"k\" type=\"int\"/>", false},
        {"text twice", L"<property key=\"k\" type=\"int\" text=\"1\" text64=\"AQAAAA==\"/>", false},
        {"not base64", L"<property key=\"k\" type=\"int\" text64=\"@@@@\"/>", false},
        {"partial unit", L"<property key=\"k\" type=\"int\" text64=\"AAA=\"/>", false},
        {"key holding NUL", L"<property key64=\"AAAAAA==\" type=\"int\" text=\"1\"/>", false},
        {"unknown type", L"<property key=\"k\" type=\"Int\" text=\"1\"/>", false},
        {"interface type", L"<property key=\"k\" type=\"CMoxPtr&lt;IUnknown&gt;\" text=\"Interface:0x1234\"/>", false},
        {"wrapped interface",
         L"<property key=\"k\" type=\"CMoxValue\" text=\"t:CMoxPtr&lt;IUnknown&gt;, v:Interface:0x1234\"/>", false},
        {"twice wrapped interface",
         L"<property key=\"k\" type=\"CMoxValue\" text=\"t:CMoxValue, v:t:CMoxPtr&lt;IUnknown&gt;, v:Interface:0x1\"/>",
         false},
        {"unknown element", L"<frobnicate/>", false},
        {"loose text", L"hello", false},
        {"clips in a set", L"<clips/>", false},
        {"nested set without key", L"<properties/>", false},
        {"nesting past the bound", Nested(65), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring text = c.whole ? c.body
                                          : L"<moxdocument version=\"1\"><properties>" + c.body +
                                                L"</properties></moxdocument>";
        CMoxComPtr<IMoxXmlDocument> document = DocumentOf(text);
        // Writes a known line first. Two cases may be refused with the same message, and without
        // this marker the second could not be told from a read that logged nothing.
        MOX_LOG(MoxLogLevel::kError, L"before %s", compat::FromUtf8(c.name).c_str());
        const std::wstring before = LastLogLine();
        // The pointer is not null and not a property set, so a read that failed without touching
        // its output would be caught. It is only compared, not dereferenced.
        IMoxProperties* out = reinterpret_cast<IMoxProperties*>(&document);  // must be reset
        EXPECT_EQ(kBadDocument, NewSerializer()->ReadProperties(&out, document.Get()));
        EXPECT_EQ(nullptr, out);
        EXPECT_NE(before, LastLogLine());
    }
}

TEST(PropertyDocument, VeryDeepDocumentIsRefusedWithoutExhaustingTheStack) {
    // 200000 levels are far past the bound. Loading, both kinds of read and writing the text out
    // all have to cope with that depth without one stack frame per level growing too large.
    CMoxComPtr<IMoxXmlDocument> document = DocumentOf(Nested(200000));
    CMoxComPtr<IMoxProperties> read;
    EXPECT_EQ(kBadDocument, NewSerializer()->ReadProperties(read.Out(), document.Get()));
    CMoxComPtr<IUnknown> timeline;
    // The document holds no timeline, so this read is refused as well; what matters is that it
    // returns at all.
    EXPECT_EQ(kBadDocument, NewSerializer()->Read(timeline.Out(), document.Get()));
    std::wstring text;
    EXPECT_EQ(S_OK, document->GetXml(&text));
}

// Together with the 65-level row above, this fixes the bound at exactly 64, the outer set
// included.
TEST(PropertyDocument, NestingUpToTheBoundIsRead) {
    CMoxComPtr<IMoxXmlDocument> document = DocumentOf(Nested(64));
    CMoxComPtr<IMoxProperties> read;
    EXPECT_EQ(S_OK, NewSerializer()->ReadProperties(read.Out(), document.Get()));
    EXPECT_TRUE(read);
}

}  // namespace
