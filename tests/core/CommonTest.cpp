// MoxCommon: rational reduction, new identifiers, the constants, and the key table.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <set>
#include <string>
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

namespace {

// Checks the shared helpers and constants against literal values and against rules that tie them
// together. The fraction cases center on kMin, whose negation does not fit in int64. The range
// test does its sums in 64 bits, so the limits it checks cannot overflow the check itself, and the
// key test rebuilds each key's text from its C++ name.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ReduceRational, GivesLowestTermsWithTheSignOnTheNumerator) {
    struct Case {
        MoxRational in, out;
    };
    // A negative denominator normally passes its sign to the numerator, as 6/-4 becomes -3/2. With
    // kMin and -1, or 3 and kMin, that would need -kMin, so these stay as they are. kMin/6 still
    // reduces by 2, and 0/0 stays 0/0.
    const Case cases[] = {
        {{60000, 2002}, {30000, 1001}},
        {{50, 2}, {25, 1}},
        {{-6, 4}, {-3, 2}},
        {{6, -4}, {-3, 2}},
        {{-6, -4}, {3, 2}},
        {{0, 5}, {0, 1}},
        {{0, -5}, {0, 1}},
        {{0, 0}, {0, 0}},
        {{7, 0}, {1, 0}},
        {{-7, 0}, {-1, 0}},
        {{kMax, kMax}, {1, 1}},
        {{kMin, kMin}, {1, 1}},
        {{kMin, 2}, {kMin / 2, 1}},
        {{kMin, 1}, {kMin, 1}},
        {{kMin, -1}, {kMin, -1}},
        {{3, kMin}, {3, kMin}},
        {{-3, kMin}, {-3, kMin}},
        {{kMin, 6}, {kMin / 2, 3}},
    };
    for (const Case& c : cases) {
        // The reduction overwrites r, so c.in stays intact for the failure messages.
        MoxRational r = c.in;
        MoxCommon::Math::ReduceRational(r, &r);  // same object in and out, as callers do
        EXPECT_EQ(r.num, c.out.num) << c.in.num << "/" << c.in.den;
        EXPECT_EQ(r.den, c.out.den) << c.in.num << "/" << c.in.den;
    }
    MoxCommon::Math::ReduceRational({1, 2}, nullptr);  // no crash
}

TEST(CreateGuid, GivesDistinctVersionFourIdentifiers) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 1000; ++i) {
        const GUID g = MoxCommon::CreateGuid();
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10: 0xA7 & 0xC0 is 0x80.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        // The text form has 38 characters, braces included, plus the terminating null.
        wchar_t text[39];
        StringFromGUID2(g, text, 39);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Const, UnboundedRangeLeavesRoomForPositionsAndRolls) {
    using namespace MoxCommon::Const;
    const std::int64_t length = std::int64_t{RANGE_INFINITY.end} - RANGE_INFINITY.start + 1;
    EXPECT_EQ(length, std::int64_t{1} << 30);
    // The largest position below 2^29 in magnitude, plus the length, plus a roll of
    // up to 2^28 frames, still fits int32 in both directions.
    const std::int64_t position = (std::int64_t{1} << 29) - 1, roll = std::int64_t{1} << 28;
    // This allows an end of at most 2147483647 - 536870911 - 268435456 = 1342177280; the next
    // check allows a start no lower than -1342177281.
    EXPECT_LE(position + RANGE_INFINITY.end + roll, std::numeric_limits<std::int32_t>::max());
    EXPECT_GE(-position + RANGE_INFINITY.start - roll, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(TIMELINE_LEVEL_MIN, 0);
    EXPECT_EQ(FRAMEINDEX_MIN, 0);
    EXPECT_EQ(DEFAULT_RENDER_SIZE.cx, 1920);
    EXPECT_EQ(DEFAULT_RENDER_SIZE.cy, 1080);
    EXPECT_EQ(NO_RESIZE_SCALE.cx, 1.0f);
    EXPECT_EQ(FULL_GRAPHICS_RENDER.width, 1.0f);
    EXPECT_EQ(Color::BLACK_OPAQUE, 0xFF000000u);
}

TEST(Keys, EveryKeyHasItsQualifiedNameAsDistinctText) {
    ASSERT_GE(MoxKey::KeyCount(), 91u);  // the contract's 91, then the platform's own
    ASSERT_EQ(MoxKey::KeyCount(), MoxKey::kKeyCount);
    std::set<std::wstring> texts;
    for (std::size_t i = 0; i < MoxKey::KeyCount(); ++i) {
        const MoxKey::KeyRow& row = MoxKey::KeyTable()[i];
        std::wstring copy;  // "MoxKey::Codec::Video::kFourCC" -> "Codec.Video.kFourCC"
        for (const char* p = row.cppName + std::strlen("MoxKey::"); *p; ++p) {
            // At "::" this steps onto the second colon, which the next line turns into a single
            // dot.
            if (p[0] == ':' && p[1] == ':') ++p;
            copy += p[0] == ':' ? L'.' : static_cast<wchar_t>(*p);
        }
        EXPECT_EQ(std::wcscmp(*row.key, copy.c_str()), 0) << row.cppName;
        texts.insert(*row.key);
    }
    // Two keys with the same text would collapse in the set and make it smaller than the table.
    EXPECT_EQ(texts.size(), MoxKey::KeyCount());
    EXPECT_STREQ(MoxKey::Render::kRender_Size, L"Render.kRender_Size");
    EXPECT_STREQ(MoxKey::Codec::Video::kFourCC, L"Codec.Video.kFourCC");
    EXPECT_STREQ(MoxKey::Filter::Property::kValue_Current, L"Filter.Property.kValue_Current");
}

}  // namespace
