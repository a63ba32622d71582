// The exchange texts of the value types: what ToString writes, what FromString reads
// back, and what it makes of texts and type names that do not fit.
#include <gtest/gtest.h>
#include <climits>
#include <clocale>
#include <functional>
#include <vector>
#include "ValueTestUtil.h"

namespace {

// Pins down the exchange text of the value types in both directions. Tables compare what ToString
// writes with literal texts, round trips send values through Write and FromString, and further
// tables feed FromString texts and type names that do not fit. Two kinds of misfit are kept apart:
// a wrong type name is refused and leaves the target alone, while a bad text under the right name
// still succeeds and fills in defaults. Targets therefore start with values such as 9 or 42, which
// show whether anything was stored.
struct TextRow {
    Written got;
    const wchar_t* type = nullptr;
    const wchar_t* text = nullptr;
};

// Write runs while the table is being built, and its result is checked later in the loop. The
// expected strings are kept as pointers, so they must outlive the row, as literals do.
template <class T>
TextRow Row(const T& value, const wchar_t* type, const wchar_t* text) {
    return {Write(value), type, text};
}

constexpr GUID kGuid = compat::MakeGuid("0610B936-8051-4E51-9AC8-FC9F5B2D2FFD");

// The table fixes details that readers of the text depend on. An unsigned long is written as a
// signed 32-bit number, so 2147483648 becomes 2147483648 - 4294967296 = -2147483648, while an
// unsigned int keeps its unsigned form. The text of a MoxRational ends in a space after the seven
// decimals: -30000 / 1001 is written as -29.9700300 and that space. A zero char gives an empty
// text, not a text holding a zero character.
TEST(TextForms, EachTypeWritesItsExactText) {
    const std::uint8_t one[] = {'M'};
    // clang-format off
    const TextRow rows[] = {
        Row('A', L"char", L"A"),
        Row(static_cast<char>(-1), L"char", L"\xFFFF"),  // widened with its sign to 16 bits
        Row(static_cast<char>(0), L"char", L""),
        Row(static_cast<unsigned char>(200), L"unsigned char", L"\u00C8"),
        Row(static_cast<short>(-5), L"short", L"-5"),
        Row(static_cast<unsigned short>(65535), L"unsigned short", L"65535"),
        Row(INT_MIN, L"int", L"-2147483648"),
        Row(4294967295u, L"unsigned int", L"4294967295"),
        Row(-7L, L"long", L"-7"),
        Row(static_cast<long>(0x100000005LL), L"long", L"5"),  // "long" is 32-bit: only the low half is written
        Row(2147483648UL, L"unsigned long", L"-2147483648"),
        Row(4294967295UL, L"unsigned long", L"-1"),
        Row(LLONG_MIN, L"long long", L"-9223372036854775808"),
        Row(1.5f, L"float", L"1.500000"),
        Row(0.1f, L"float", L"0.100000"),
        Row(2.25, L"double", L"2.250000"),
        Row(std::wstring(L"a, b"), L"std::wstring", L"a, b"),
        Row(MoxPoint{1, -2}, L"MoxPoint", L"x:1, y:-2"),
        Row(MoxPointF{1.5f, -0.25f}, L"MoxPointF", L"x:1.500000, y:-0.250000"),
        Row(MoxSize{640, 480}, L"MoxSize", L"Width:640, cy:480"),
        Row(MoxSizeF{1.5f, 2.0f}, L"MoxSizeF", L"Width:1.500000, cy:2.000000"),
        Row(MoxRect{1, 2, 3, 4}, L"MoxRect", L"left:1, top:2, width:3, height:4"),
        Row(MoxRectF{0, 0.5f, 1, 2}, L"MoxRectF", L"left:0.000000, top:0.500000, width:1.000000, height:2.000000"),
        Row(MoxRational{1, 3}, L"MoxRational", L"[1, 3]: 0.3333333 "),
        Row(MoxRational{2, 4}, L"MoxRational", L"[2, 4]: 0.5000000 "),  // not reduced
        Row(MoxRational{-30000, 1001}, L"MoxRational", L"[-30000, 1001]: -29.9700300 "),
        Row(MoxColorF{1, 0.5f, 0}, L"MoxColorF", L"r:1.000000, g:0.500000, b:0.000000"),
        Row(MoxBlob(), L"MoxBlob", L"uDataSize:0, bCopy:1, pData:, pExtend:"),
        Row(MoxBlob(one, 1, false), L"MoxBlob", L"uDataSize:1, bCopy:1, pData:TQ==, pExtend:"),
        Row(kGuid, L"GUID", L"{0610B936-8051-4E51-9AC8-FC9F5B2D2FFD}"),
        Row(MoxRange{0, 99}, L"MoxRange", L"Start:0, End:99"),
        Row(CMoxValue(7), L"CMoxValue", L"t:int, v:7"),
        Row(CMoxValue(), L"CMoxValue", L"t:, v:"),
    };
    // clang-format on
    for (const TextRow& row : rows) {
        // The trace names the row, since the checks below are the same lines for the whole table.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.got.result, MOX_CONV_OK);
        EXPECT_EQ(row.got.type, row.type);
        EXPECT_EQ(row.got.text, row.text);
    }
}

// The first buffers of the structure texts are small (a MoxPoint's holds 20
// characters); a text that outgrows one is written whole, never cut.
TEST(TextForms, ExtremeStructuresAreWrittenWhole) {
    // Each number takes 11 characters, so the text is 2 + 11 + 4 + 11 = 28 long and outgrows the
    // 20 characters of the first buffer.
    EXPECT_EQ(Write(MoxPoint{INT_MIN, INT_MIN}).text, L"x:-2147483648, y:-2147483648");
    EXPECT_EQ(Write(MoxRect{INT_MIN, INT_MIN, INT_MIN, INT_MIN}).text,
              L"left:-2147483648, top:-2147483648, width:-2147483648, height:-2147483648");
    // Values near the float limit print 39 digits before the point and six after it, which makes
    // these the longest fields a finite MoxRectF can have. Reading them back to the same bytes
    // shows that no digit was lost.
    const MoxRectF big{3e38f, -3e38f, 3e38f, -3e38f};
    MoxRectF back{};
    const Written w = Write(big);
    ASSERT_EQ(FromString(w.type, w.text, &back), MOX_CONV_OK);
    EXPECT_TRUE(SameBytes(back, big));
}

// The texts are an exchange format: a host's locale with a decimal comma changes
// neither what is written nor how it is read.
TEST(TextForms, HostLocaleDoesNotChangeTheTexts) {
    // The name is copied because a later setlocale call may overwrite the string that the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    const Written w = Write(MoxSizeF{1.5f, 2});
    MoxSizeF back{};
    // Both the write and the read happen under the decimal-comma locale. The locale belongs to the
    // whole process, so it is put back before the results are checked and before other tests run.
    const int read = FromString(w.type, w.text, &back);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(w.text, L"Width:1.500000, cy:2.000000");
    EXPECT_EQ(read, MOX_CONV_OK);
    EXPECT_TRUE(SameBytes(back, MoxSizeF{1.5f, 2}));
}

TEST(TextForms, TypesOutsideTheTableAreRefused) {
    std::wstring type = L"kept", text = L"kept";
    // A refusal must leave both output strings as they were, so a caller has to look at the result
    // before using them.
    EXPECT_EQ(ToString(true, type, text), MOX_CONV_BADTYPE);
    EXPECT_EQ(ToString(L'x', type, text), MOX_CONV_BADTYPE);
    EXPECT_EQ(type, L"kept");
    EXPECT_EQ(text, L"kept");
}

// Every value of the one-byte types reads back to itself.
TEST(TextForms, EveryCharRoundTrips) {
    // The counter is an int because a char could not pass CHAR_MAX to end the loop. The value 0
    // travels as an empty text, and a negative char as its sign-extended 16-bit character.
    for (int i = CHAR_MIN; i <= CHAR_MAX; ++i) {
        const char c = static_cast<char>(i);
        const Written w = Write(c);
        char back = 1;
        ASSERT_EQ(FromString(w.type, w.text, &back), MOX_CONV_OK);
        EXPECT_EQ(back, c) << i;
    }
    for (int i = 0; i <= UCHAR_MAX; ++i) {
        const auto c = static_cast<unsigned char>(i);
        const Written w = Write(c);
        // Starting at 1 makes a read that stored nothing visible for the other values, 0 among
        // them.
        unsigned char back = 1;
        ASSERT_EQ(FromString(w.type, w.text, &back), MOX_CONV_OK);
        EXPECT_EQ(back, c) << i;
    }
}

// Plain types are compared byte by byte, which is stricter than == for floating point: 0.0 and
// -0.0 would differ. That works only for types without padding. Other types, such as std::wstring,
// use their own equality.
template <class T>
void ExpectRoundTrip(const T& value) {
    const Written w = Write(value);
    T back{};
    ASSERT_EQ(FromString(w.type, w.text, &back), MOX_CONV_OK) << w.text;
    if constexpr (std::is_trivially_copyable_v<T>)
        EXPECT_TRUE(SameBytes(back, value)) << w.text;
    else
        EXPECT_EQ(back, value);
}

TEST(TextForms, LimitsOfEachTypeRoundTrip) {
    ExpectRoundTrip<short>(SHRT_MIN);
    ExpectRoundTrip<short>(SHRT_MAX);
    ExpectRoundTrip<unsigned short>(USHRT_MAX);
    ExpectRoundTrip<int>(INT_MIN);
    ExpectRoundTrip<int>(INT_MAX);
    ExpectRoundTrip<unsigned int>(UINT_MAX);
    // The long limits are those of int because the text carries only 32 bits; a larger value would
    // come back changed.
    ExpectRoundTrip<long>(INT_MIN);
    ExpectRoundTrip<long>(INT_MAX);
    ExpectRoundTrip<unsigned long>(UINT_MAX);
    // Written as -2147483648, this must come back as the positive 2147483648, so the reader has to
    // undo the signed form.
    ExpectRoundTrip<unsigned long>(2147483648UL);
    ExpectRoundTrip<long long>(LLONG_MIN);
    ExpectRoundTrip<long long>(LLONG_MAX);
    ExpectRoundTrip<float>(-0.125f);
    // The six decimals are fixed, so only values that survive them can be used here: 1e300 has no
    // fraction, and -0.125 needs three places.
    ExpectRoundTrip<double>(1e300);
    // The content looks like a wrapped value, but under the type name std::wstring it is taken as
    // it stands.
    ExpectRoundTrip(std::wstring(L"t:int, v:7 \u00e9\U0001F600"));
    ExpectRoundTrip(std::wstring());
    ExpectRoundTrip(MoxRational{LLONG_MIN, LLONG_MAX});
    // The two integers restore the value; the quotient 0.3333333 is rounded and could not give
    // back 1 and 3.
    ExpectRoundTrip(MoxRational{1, 3});
    ExpectRoundTrip(kGuid);
    ExpectRoundTrip(MoxRange{INT_MIN, INT_MAX});
    ExpectRoundTrip(MoxSize{INT_MIN, INT_MAX});
    // 1e-6f is the last step that six decimals can show; it is written as 0.000001.
    ExpectRoundTrip(MoxPointF{-1.5f, 1e-6f});
    ExpectRoundTrip(MoxColorF{0.25f, 0.5f, 1});
}

// Texts that do not match their format read into zero-filled temporaries: what the
// text supplies is kept, the rest comes out 0, and the result is still 0.
TEST(TextForms, MismatchedTextsGiveZeroFields) {
    // clang-format off
    std::vector<std::function<void()>> rows = {
        [] { MoxPoint p{9, 9}; EXPECT_EQ(FromString(L"MoxPoint", L"x:abc", &p), 0); EXPECT_TRUE(SameBytes(p, MoxPoint{0, 0})); },
        [] { MoxRect r{9, 9, 9, 9}; EXPECT_EQ(FromString(L"MoxRect", L"left:5, top:x", &r), 0); EXPECT_TRUE(SameBytes(r, MoxRect{5, 0, 0, 0})); },
        [] { int i = 9; EXPECT_EQ(FromString(L"int", L"", &i), 0); EXPECT_EQ(i, 0); },
        [] { int i = 9; EXPECT_EQ(FromString(L"int", L"12abc", &i), 0); EXPECT_EQ(i, 12); },
        [] { double d = 9; EXPECT_EQ(FromString(L"double", L"nonsense", &d), 0); EXPECT_EQ(d, 0); },
        [] { char c = 9; EXPECT_EQ(FromString(L"char", L"", &c), 0); EXPECT_EQ(c, 0); },
        [] { MoxRational q{9, 9}; EXPECT_EQ(FromString(L"MoxRational", L"[5, 0]: ", &q), 0); EXPECT_TRUE(SameBytes(q, MoxRational{5, 0})); },
        [] { MoxRational q{9, 9}; EXPECT_EQ(FromString(L"MoxRational", L"garbage", &q), 0); EXPECT_TRUE(SameBytes(q, MoxRational{0, 1})); },
        [] { MoxRational q{9, 9}; EXPECT_EQ(FromString(L"MoxRational", L"[7", &q), 0); EXPECT_TRUE(SameBytes(q, MoxRational{7, 1})); },
        [] { GUID g = kGuid; EXPECT_EQ(FromString(L"GUID", L"{0610B936-8051", &g), 0); EXPECT_TRUE(SameBytes(g, GUID{})); },
        [] { MoxSizeF s{9, 9}; EXPECT_EQ(FromString(L"MoxSizeF", L"Width:1.5", &s), 0); EXPECT_TRUE(SameBytes(s, MoxSizeF{1.5f, 0})); },
    };
    // clang-format on
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The index identifies the row, counted from 0. The rational rows differ from the rest: a
        // missing denominator becomes 1, so "[7" reads as 7 over 1 and "garbage" as 0 over 1, but
        // a denominator of 0 that is present in the text is kept.
        SCOPED_TRACE(i);
        rows[i]();
    }
}

// A read needs the target's own type name (or a wrapper of it): any other name, known
// or not, gives 22 and leaves the target as it was.
TEST(TextForms, OtherTypeNamesLeaveTheTargetUntouched) {
    // The list holds near misses, such as a different case and a trailing space, and types that
    // could also hold a 7. CMoxValue is refused for another reason: the text 7 has no t: and v:
    // parts to unwrap.
    const wchar_t* names[] = {L"Int", L"int ", L"", L"double", L"long", L"unsigned int", L"CMoxValue", L"MoxPoint"};
    for (const wchar_t* name : names) {
        SCOPED_TRACE(name);
        int target = 42;
        EXPECT_EQ(FromString(name, L"7", &target), MOX_CONV_BADTYPE);
        EXPECT_EQ(target, 42);
    }
    // A null target is refused even though the type name and text fit.
    EXPECT_EQ(FromString(L"int", L"7", static_cast<int*>(nullptr)), MOX_CONV_BADTYPE);
}

TEST(TextForms, WrappedTextsReadAsTheValueTheyWrap) {
    struct Case {
        const wchar_t* text;
        int result;
        int value;
    } cases[] = {
        {L"t:int, v:7", MOX_CONV_OK, 7},
        {L"t:CMoxValue, v:t:int, v:-3", MOX_CONV_OK, -3},
        {L"t:int", MOX_CONV_OK, 0},  // no text: the int reads as 0
        {L"t:double, v:7", MOX_CONV_BADTYPE, 42},
        {L"int, v:7", MOX_CONV_BADTYPE, 42},
        {L"", MOX_CONV_BADTYPE, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int target = 42;
        // Each layer is split into a type name and the rest, which may be a wrapped text again:
        // "t:CMoxValue, v:t:int, v:-3" gives CMoxValue with "t:int, v:-3", then int with -3. The
        // innermost name must match the target, so a wrapped double is refused for an int.
        EXPECT_EQ(FromString(L"CMoxValue", c.text, &target), c.result);
        EXPECT_EQ(target, c.value);
    }
}

TEST(TextForms, WrappingDeeperThanTheBoundIsNotUnwrapped) {
    // The loop wraps levels - 1 times and the return wraps once more, so the result has exactly
    // the requested number of layers around the int.
    auto nested = [](int levels) {
        CMoxValue v(5);
        for (int i = 1; i < levels; ++i) v = CMoxValue::Wrap(v);
        return CMoxValue::Wrap(v);
    };
    int target = 42;
    // 16 layers are the most that To removes; the 17th turns the read into a refusal that leaves
    // the target at 42.
    const CMoxValue ok = nested(16), deep = nested(17);
    EXPECT_EQ(ok.To(&target), MOX_CONV_OK);
    EXPECT_EQ(target, 5);
    target = 42;
    EXPECT_EQ(deep.To(&target), MOX_CONV_BADTYPE);
    EXPECT_EQ(target, 42);
}

// No text ever becomes a pointer: an interface text read into a holder is refused.
TEST(TextForms, InterfaceTextsDoNotBecomePointers) {
    CMoxPtr<IUnknown> holder;
    EXPECT_EQ(FromString(L"CMoxPtr<IUnknown>", L"Interface:0x1234", &holder), MOX_CONV_BADTYPE);
    // Wrapping the interface text does not get it past the refusal either.
    EXPECT_EQ(FromString(L"CMoxValue", L"t:CMoxPtr<IUnknown>, v:Interface:0x1234", &holder), MOX_CONV_BADTYPE);
    EXPECT_EQ(holder.Get(), nullptr);
}

}  // namespace
