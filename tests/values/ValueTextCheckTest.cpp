// IsValueText: every text ToString writes is valid for its type (extremes, infinities,
// NaN, the empty and wrapped values), and texts it never writes are not.
#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "ValueTestUtil.h"

namespace {

// Tests IsValueText from both sides. One list is built by running ToString over ordinary and
// extreme values, and each text in it must be accepted under the type name it was written with.
// The other holds literal texts that must be refused, many of which a lenient parser would read
// without complaint. The last tests set the strict check against the forgiving FromString and find
// the nesting depth at which the check stops accepting wrappers.
constexpr GUID kGuid = compat::MakeGuid("0610B936-8051-4E51-9AC8-FC9F5B2D2FFD");

// The template keeps the argument's exact type, which selects the type name that ToString writes;
// this is why the loops below cast their int items first.
template <class T>
void Add(std::vector<Written>* out, const T& value) {
    out->push_back(Write(value));
}

std::vector<Written> WrittenTexts() {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    constexpr float finf = std::numeric_limits<float>::infinity();
    const std::uint8_t bytes[] = {0, 1, 2, 250};
    std::vector<Written> out;
    // The bytes from 80 up are negative where char is signed, and they are written sign-extended,
    // FF80 and FFFF. The refused table has the matching counterparts, 0080 and FF7F, which no
    // signed char widens to.
    for (char c : {'\0', 'A', '\x7F', '\x80', '\xFF'}) Add(&out, c);
    for (int c : {0, 1, 127, 128, 255}) Add(&out, static_cast<unsigned char>(c));
    for (int v : {SHRT_MIN, -1, 0, SHRT_MAX}) Add(&out, static_cast<short>(v));
    for (int v : {0, 1, USHRT_MAX}) Add(&out, static_cast<unsigned short>(v));
    for (int v : {INT_MIN, -1, 0, INT_MAX}) Add(&out, v);
    for (unsigned v : {0u, 2147483648u, UINT_MAX}) Add(&out, v);
    // A long past 32 bits where long has 64 (it has 32 on Windows).
    const long wide = sizeof(long) > 4 ? static_cast<long>(0x1FFFFFFFFLL) : LONG_MAX;
    // Where long has 64 bits, the last item is 1FFFFFFFF in hexadecimal. Its low 32 bits are all
    // set, so its text is -1.
    for (long v : {long{INT_MIN}, -1L, long{INT_MAX}, wide}) Add(&out, v);
    for (unsigned long v : {0UL, 2147483648UL, 4294967295UL}) Add(&out, v);
    for (long long v : {LLONG_MIN, 0LL, LLONG_MAX}) Add(&out, v);
    // FLT_MIN is far below six decimals and is written as a zero. The check asks for a text of the
    // right form, not for one that restores the value.
    for (float v : {0.0f, -0.0f, 1.5f, FLT_MIN, FLT_MAX, -FLT_MAX, finf, -finf, std::nanf(""), -std::nanf("")})
        Add(&out, v);
    for (double v : {0.0, -0.0, 0.1, DBL_MAX, -DBL_MAX, DBL_MIN, inf, -inf, nan, -nan}) Add(&out, v);
    Add(&out, std::wstring(L"any text, even t:int, v:x"));
    Add(&out, MoxPoint{INT_MIN, INT_MAX});
    Add(&out, MoxPointF{FLT_MAX, -finf});
    Add(&out, MoxSize{0, -1});
    Add(&out, MoxSizeF{1.5f, 2.0f});
    Add(&out, MoxRect{1, 2, 3, 4});
    Add(&out, MoxRectF{-FLT_MAX, 0.25f, std::nanf(""), 1e30f});
    // A denominator of 0 leaves no finite quotient, so these rows cover whatever ToString puts
    // after the colon in that case.
    for (const MoxRational& r : {MoxRational{1, 3}, MoxRational{5, 0}, MoxRational{-5, 0}, MoxRational{0, 0},
                                 MoxRational{LLONG_MIN, 1}, MoxRational{LLONG_MAX, -1}})
        Add(&out, r);
    Add(&out, MoxColorF{1.0f, 0.5f, 0.0f});
    // Sizes 1 to 4 go through two, one, no and again two padding characters; size 0 passes a null
    // pointer.
    for (std::uint32_t n = 0; n <= 4; ++n) Add(&out, MoxBlob(n ? bytes : nullptr, n, false));
    MoxBlob sized;
    sized.uDataSize = 7;  // a size without data writes no data
    Add(&out, sized);
    Add(&out, kGuid);
    Add(&out, GUID{});
    Add(&out, MoxRange{INT_MIN, INT_MAX});
    Add(&out, CMoxValue(7));
    // Write adds a layer of its own to the two made by Wrap, so the MoxRange text sits inside
    // three wrappers.
    Add(&out, CMoxValue::Wrap(CMoxValue::Wrap(CMoxValue(MoxRange{0, 9}))));
    // An empty type name with an empty text is valid inside a wrapper, although the same pair on
    // its own is refused in the table below.
    Add(&out, CMoxValue::Wrap(CMoxValue()));
    return out;
}

TEST(ValueTextCheck, EveryTextToStringWritesIsValid) {
    for (const Written& w : WrittenTexts()) {
        // The result is checked first, because a failed write would leave no text worth judging.
        ASSERT_EQ(w.result, MOX_CONV_OK);
        EXPECT_TRUE(IsValueText(w.type, w.text))
            << "type " << testing::PrintToString(w.type) << " text " << testing::PrintToString(w.text);
    }
}

// The text is a std::wstring, while the type name stays a pointer to a literal and must outlive
// the row.
struct Refused {
    const wchar_t* type;
    std::wstring text;
};

// A text must have the very spelling ToString would use, so being readable is not enough: +1, 01
// and -0 are integers, and 1.5 is a double, yet all are refused. An unsigned long of 2147483648 is
// refused because it is written as a negative number. The second long float text is the largest
// float plus a half, a value that no float has.
TEST(ValueTextCheck, TextsToStringNeverWritesAreNot) {
    // clang-format off
    const Refused rows[] = {
        {L"int", L"abc"}, {L"int", L"99999999999999999999"}, {L"int", L""}, {L"int", L" 1"}, {L"int", L"1 "},
        {L"int", L"+1"}, {L"int", L"-0"}, {L"int", L"01"}, {L"int", L"2147483648"}, {L"int", L"-2147483649"},
        {L"int", L"1.0"}, {L"unsigned int", L"4294967296"}, {L"unsigned int", L"-1"},
        {L"unsigned short", L"65536"}, {L"unsigned short", L"-1"}, {L"short", L"32768"}, {L"short", L"-32769"},
        {L"long", L"2147483648"}, {L"unsigned long", L"2147483648"}, {L"unsigned long", L"4294967295"},
        {L"long long", L"9223372036854775808"}, {L"long long", L"-9223372036854775809"},
        {L"char", L"ab"}, {L"char", L"\u0080"}, {L"char", L"\uFF7F"}, {L"unsigned char", L"\u0100"},
        {L"double", L"1e400"}, {L"double", L"1e5"}, {L"double", L"1.5"}, {L"double", L"1.5000000"},
        {L"double", L""}, {L"double", L"infinity"}, {L"double", L"NaN"}, {L"double", L"- 1.000000"},
        {L"double", L"00.000000"}, {L"double", L"1.000000x"},
        {L"float", L"340282366920938463463374607431768211456.000000"},  // 2^128: past the largest float
        {L"float", L"340282346638528859811704183484516925440.500000"},
        {L"GUID", L"{1234}"}, {L"GUID", L"{0610b936-8051-4e51-9ac8-fc9f5b2d2ffd}"},
        {L"GUID", L"0610B936-8051-4E51-9AC8-FC9F5B2D2FFD"}, {L"GUID", L"{0610B936-8051-4E51-9AC8-FC9F5B2D2FFD} "},
        {L"MoxPoint", L"x:1, y:"}, {L"MoxPoint", L"x:1,y:2"}, {L"MoxPoint", L"x:1, y:2 "},
        {L"MoxPointF", L"x:1.000000, y:2"}, {L"MoxRect", L"left:1, top:2, width:3"},
        {L"MoxSize", L"Width:1, cy:99999999999"}, {L"MoxRange", L"Start:0, End:"},
        {L"MoxRational", L"[5, 0]: "}, {L"MoxRational", L"[1, 3]: 0.3333333"}, {L"MoxRational", L"[1, 3]"},
        {L"MoxColorF", L"r:1.000000, g:1.000000"},
        {L"MoxBlob", L"uDataSize:4, bCopy:1, pData:AAAA, pExtend:"},  // AAAA is three bytes
        {L"MoxBlob", L"uDataSize:3, bCopy:0, pData:AAAA, pExtend:"},
        {L"MoxBlob", L"uDataSize:3, bCopy:1, pData:AA!A, pExtend:"},
        {L"MoxBlob", L"uDataSize:3, bCopy:1, pData:AAAA, pExtend:x"}, {L"MoxBlob", L"uDataSize:x, bCopy:1, pData:, pExtend:"},
        {L"CMoxValue", L"t:int, v:abc"}, {L"CMoxValue", L"t:Int, v:1"}, {L"CMoxValue", L"x"},
        {L"CMoxValue", L"t:int"}, {L"CMoxValue", L"t:CMoxPtr<IUnknown>, v:Interface:0x1"},
        {L"CMoxPtr<IUnknown>", L"Interface:0x1"}, {L"Int", L"1"}, {L"", L""},
    };
    // clang-format on
    for (const Refused& row : rows)
        EXPECT_FALSE(IsValueText(row.type, row.text))
            << testing::PrintToString(std::wstring(row.type)) << " " << testing::PrintToString(row.text);
    // This is the control for the MoxBlob rows: AAAA decodes to three zero bytes, so size 3 with
    // bCopy:1 and an empty pExtend is accepted, and each of those rows departs from it.
    EXPECT_TRUE(IsValueText(L"MoxBlob", L"uDataSize:3, bCopy:1, pData:AAAA, pExtend:"));  // the same, well formed
}

// A check reads the text only: FromString still reads what it always read.
TEST(ValueTextCheck, FromStringStillReadsZeroForATextThatDoesNotParse) {
    int value = 5;
    // MOX_CONV_OK is therefore no proof that the text was well formed; a caller who needs to know
    // has to ask IsValueText.
    EXPECT_EQ(FromString(L"int", L"abc", &value), MOX_CONV_OK);
    EXPECT_EQ(value, 0);
}

// Wrappers nest up to the unwrapping limit and no further.
TEST(ValueTextCheck, WrappersNestUpToTheLimit) {
    std::wstring text = L"7";
    std::wstring type = L"int";
    for (int depth = 0; depth < 16; ++depth) {
        // The text must be built before the type changes, because it records the type of the layer
        // inside. The first pass gives "t:int, v:7" and the later ones put "t:CMoxValue, v:" in
        // front.
        text = L"t:" + type + L", v:" + text;
        type = L"CMoxValue";
    }
    EXPECT_TRUE(IsValueText(type, text));
    // One more layer makes 17, past the 16 that CMoxValue::To can also remove.
    EXPECT_FALSE(IsValueText(type, L"t:" + type + L", v:" + text));
}

}  // namespace
