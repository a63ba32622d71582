// The cache bound from MOX_PICTURE_CACHE_BYTES: byte counts with suffixes, and the
// default (with a log line) for everything else.
#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
#include "cache/CacheBound.h"
#include "mox/MoxLogger.h"

using namespace moxrt::cache;

// Comparing optionals keeps a valid zero apart from a refusal: "0" must give a value of 0, while
// "" and "-1" must give nullopt. The suffixes count in powers of 1024, so "64k" is 64 * 1024 =
// 65536. Both overflow paths are covered at their edge: 18446744073709551615 is the largest 64-bit
// value and one more is refused, and 17179869184G is 2^34 * 2^30 = 2^64, which overflows in the
// multiplication although its digits fit.
TEST(CacheBound, ParsesByteCountsAndRefusesTheRest) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {{"0", 0},
                                                                          {"1048576", 1048576},
                                                                          {"64k", 65536},
                                                                          {"512M", 512ull << 20},
                                                                          {"2G", 2ull << 30},
                                                                          {"1KiB", 1024},
                                                                          {"3MB", 3ull << 20},
                                                                          {"18446744073709551615", UINT64_MAX},
                                                                          {"", std::nullopt},
                                                                          {"-1", std::nullopt},
                                                                          {"-512M", std::nullopt},
                                                                          {"abc", std::nullopt},
                                                                          {"1.5G", std::nullopt},
                                                                          {"12 M", std::nullopt},
                                                                          {" 12", std::nullopt},
                                                                          {"1T", std::nullopt},
                                                                          {"18446744073709551616", std::nullopt},
                                                                          {"17179869184G", std::nullopt},
                                                                          {"5GG", std::nullopt},
                                                                          {"0x100", std::nullopt}};
    for (auto [text, bytes] : cases) EXPECT_EQ(ParseBytes(text), bytes) << '"' << text << '"';
}

// The default is held to a range, above zero and at most 1 GiB, and not to an exact figure. An
// unset variable, passed as null, gives that same default.
TEST(CacheBound, TheDefaultIsAGibibyteOrAQuarterOfMemory) {
    const std::uint64_t bytes = DefaultCacheBytes();
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, 1ull << 30);
    EXPECT_EQ(CacheBytesFrom(nullptr), bytes);
    // Zero is a setting in its own right and must not be taken for a missing value.
    EXPECT_EQ(CacheBytesFrom("0"), 0u);
    EXPECT_EQ(CacheBytesFrom("256M"), 256ull << 20);
}

TEST(CacheBound, ABadValueLogsAndFallsBackToTheDefault) {
    IMoxLogger* logger = MoxGetDefaultLogger();
    logger->SetThreshold(MoxLogLevel::kWarning);
    for (const char* text : {"-1", "lots", "1.5G"}) {
        EXPECT_EQ(CacheBytesFrom(text), DefaultCacheBytes());
        // Cleared on each pass, so text from the previous value cannot satisfy the checks below.
        wchar_t line[512] = {};
        logger->GetLastMessage(line, 512);
        const std::wstring message(line);
        // The log must quote the rejected text unchanged. The iterator pair widens it one char at
        // a time, which is enough for these ASCII samples.
        EXPECT_NE(message.find(L"MOX_PICTURE_CACHE_BYTES=\"" + std::wstring(text, text + std::strlen(text)) + L"\""),
                  std::wstring::npos)
            << text;
        EXPECT_NE(message.find(L"not a byte count"), std::wstring::npos);
    }
}
