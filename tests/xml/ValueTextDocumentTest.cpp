// Typed texts in documents: a text that is not one its type writes fails the load with a
// line naming the key and the text; every extreme a value can take loads again.
#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <limits>
#include <string>
#include "XmlTestSupport.h"
#include "values/MoxValue.h"

using namespace xmltest;

namespace {

// Checks how typed property texts behave when a document is read back, at both ends. Bad texts are
// wrapped in a one-property document and must fail the load, leave no result and put a log line
// that names key and text. Extreme values go the other way: they are stored in a property set,
// written, reloaded and compared entry by entry as text.
constexpr HRESULT kBadDocument = MakeHResult(0x8007000Du);

// The type and text are pasted in without XML escaping, so callers must pass strings free of
// quotes, ampersands and angle brackets.
std::wstring OneValue(const std::wstring& type, const std::wstring& text) {
    return L"<moxdocument version=\"1\"><properties><property key=\"Render.kAny\" type=\"" + type + L"\" text=\"" +
           text + L"\"/></properties></moxdocument>";
}

TEST(ValueTextDocument, TextsThatDoNotParseFailTheLoadAndAreNamed) {
    struct Case {
        const wchar_t* type;
        const wchar_t* text;
    };
    // Each text breaks its type in its own way: 65536 is one past the largest unsigned short,
    // 1e400 is beyond a double's range of about 1.8e308, the 20-digit number does not fit even 64
    // bits, and the rational lacks its closing bracket.
    const Case cases[] = {
        {L"int", L"abc"},           {L"int", L"99999999999999999999"}, {L"GUID", L"{1234}"},
        {L"double", L"1e400"},      {L"unsigned short", L"65536"},     {L"MoxRange", L"Start:0, End:x"},
        {L"MoxRational", L"[1, 0"}, {L"CMoxValue", L"t:int, v:seven"},
    };
    for (const Case& c : cases) {
        const CMoxComPtr<IMoxXmlDocument> document = DocumentOf(OneValue(c.type, c.text));
        CMoxComPtr<IMoxProperties> read;
        EXPECT_EQ(kBadDocument, NewSerializer()->ReadProperties(read.Out(), document.Get())) << c.text;
        EXPECT_EQ(nullptr, read.Get());
        // Fetched right after the failed load, because a later message would take its place.
        const std::wstring line = LastLogLine();
        EXPECT_NE(std::wstring::npos, line.find(L"Render.kAny")) << line;
        EXPECT_NE(std::wstring::npos, line.find(std::wstring(L"\"") + c.text + L"\"")) << line;
    }
}

TEST(ValueTextDocument, ALongBadTextIsNamedByItsStart) {
    const std::wstring text(5000, L'7');
    const CMoxComPtr<IMoxXmlDocument> document = DocumentOf(OneValue(L"int", text));
    CMoxComPtr<IMoxProperties> read;
    EXPECT_EQ(kBadDocument, NewSerializer()->ReadProperties(read.Out(), document.Get()));
    // The limit shows that the 5000 digits are shortened in the message itself: LastLogLine has
    // room for 2047 characters, so its own buffer would not cut the line below 300.
    EXPECT_LT(LastLogLine().size(), 300u);
}

TEST(ValueTextDocument, EveryExtremeLoadsAgain) {
    // NaN is unequal to itself, so it can pass only because the final comparison works on value
    // texts and not on numbers.
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const CMoxValue values[] = {
        CMoxValue(UINT_MAX),
        CMoxValue(static_cast<unsigned short>(65535)),
        CMoxValue(INT_MIN),
        CMoxValue(4294967295UL),
        CMoxValue(LLONG_MIN),
        CMoxValue(inf),
        CMoxValue(-inf),
        CMoxValue(nan),
        CMoxValue(-DBL_MAX),
        CMoxValue(FLT_MAX),
        CMoxValue(-std::numeric_limits<float>::infinity()),
        CMoxValue(static_cast<char>(-128)),
        CMoxValue(static_cast<char>(0)),
        CMoxValue(MoxRational{5, 0}),
        CMoxValue(MoxRational{0, 0}),
        CMoxValue(MoxPointF{FLT_MAX, -FLT_MAX}),
        CMoxValue(MoxBlob()),
        CMoxValue::Wrap(CMoxValue(MoxRational{-1, 0})),
    };
    CMoxComPtr<IMoxProperties> set = NewProperties();
    int n = 0;
    // The counter gives each value its own key, key0 to key17, so none overwrites another.
    for (const CMoxValue& value : values)
        ASSERT_EQ(S_OK, set->SetValue((L"key" + std::to_wstring(n++)).c_str(), value));
    const CMoxComPtr<IMoxProperties> read = RoundTrip(set.Get());
    // Stops the test here on a null result, since EntriesOf calls through the pointer.
    ASSERT_NE(nullptr, read.Get());
    EXPECT_EQ(EntriesOf(set.Get()), EntriesOf(read.Get()));
}

}  // namespace
