// The process logger: threshold from the environment, no formatting below it, the
// "  [file, line]" tail, the Windows wide-format rule, file output.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include "TempHive.h"
#include "mox/MoxLogger.h"

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(logger, nullptr);
        saved = logger->GetThreshold();
        ASSERT_EQ(logger->SetOutputFile(file.c_str()), 0);
    }
    void TearDown() override {
        logger->SetThreshold(saved);
        logger->SetOutputFile(nullptr);
    }
    std::wstring Last() {
        wchar_t buffer[512];
        logger->GetLastMessage(buffer, 512);
        return buffer;
    }
    std::string FileText() {
        logger->Flush();
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    IMoxLogger* logger = MoxGetDefaultLogger();
    std::int32_t saved = 0;
    moxtest::TempDir dir;
    std::string file = (dir.Path() / "log.txt").string();
};

int g_formatted = 0;
int Observed() { return ++g_formatted; }

// Formatting this argument would read through an invalid pointer.
const wchar_t* const kPoison = reinterpret_cast<const wchar_t*>(16);

TEST_F(LoggerTest, ThresholdComesFromTheEnvironment) { EXPECT_EQ(saved, 48); }

TEST_F(LoggerTest, DisabledLevelFormatsNothing) {
    logger->SetThreshold(MoxLogLevel::kWarning);
    g_formatted = 0;
    MOX_LOG(MoxLogLevel::kInfo, L"value %d", Observed());
    EXPECT_EQ(g_formatted, 0);
    logger->Log(MoxLogLevel::kInfo, L"%s", kPoison);  // below the threshold: never read
    EXPECT_EQ(logger->IsEnabled(MoxLogLevel::kInfo), 0);
    EXPECT_EQ(FileText(), "");
    MOX_LOG(MoxLogLevel::kError, L"value %d", Observed());
    EXPECT_EQ(g_formatted, 1);
}

TEST_F(LoggerTest, MessagesEndWithFileBaseNameAndLine) {
    logger->SetThreshold(MoxLogLevel::kDebug);
    MOX_LOG(MoxLogLevel::kError, L"cannot open %s", L"clip.mp4");
    const int line = __LINE__ - 1;
    const std::wstring expected = L"cannot open clip.mp4  [LoggerTest.cpp, " + std::to_wstring(line) + L"]";
    EXPECT_EQ(Last(), expected);
    EXPECT_EQ(FileText(), "mox[80] cannot open clip.mp4  [LoggerTest.cpp, " + std::to_string(line) + "]\n");
    static_assert(moxlog_detail::BaseName(L"C:\\src\\a/b.cpp")[0] == L'a');  // backslash wins
    static_assert(moxlog_detail::BaseName(L"/src/b.cpp")[0] == L'b');
}

TEST_F(LoggerTest, WideFormatsFollowTheWindowsRule) {
    logger->SetThreshold(MoxLogLevel::kDebug);
    logger->Log(80, L"%s|%c|%ls|%S|%hs|%5s|%-3c|%%s|%d", L"wide", L'w', L"long", "narrow", "h", L"pad", L'x', 7);
    EXPECT_EQ(Last(), L"wide|w|long|narrow|h|  pad|x  |%s|7");
    logger->Log(80, L"%.2s and %*s", L"truncate", 4, L"ab");
    EXPECT_EQ(Last(), L"tr and   ab");
    const std::wstring big(5000, L'z');
    logger->Log(80, L"%s", big.c_str());
    EXPECT_EQ(logger->GetLastMessage(nullptr, 0), 5000);
}

TEST_F(LoggerTest, OutputFileMustBeWritable) {
    EXPECT_EQ(logger->SetOutputFile((dir.Path() / "no" / "such" / "dir.txt").string().c_str()), -1);
    logger->SetThreshold(MoxLogLevel::kWarning);
    logger->Log(64, L"still here");
    EXPECT_EQ(FileText(), "mox[64] still here\n");  // the previous output stays in use
}

}  // namespace
