// The process logger: threshold from the environment, no formatting below it, the
// "  [file, line]" tail, the Windows wide-format rule, file output, a host's sink in
// place of the output, and FFmpeg's own log routed through it at the documented levels.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TempHive.h"
#include "mox/MoxLogger.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Drives the process-wide logger and reads back what it produced, either as the last message or as
// the text of a temporary file. SetUp saves the threshold and points the output at that file;
// TearDown restores both while the file's folder still exists. The logger outlives each test, so
// any further setting a test changes has to be put back too. LogSinkTest builds on this with a
// sink that collects messages in a vector, and uses the same file to see which of them bypass the
// sink.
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
        // Without the flush, text still buffered by the logger could be missing from the file.
        logger->Flush();
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    IMoxLogger* logger = MoxGetDefaultLogger();
    std::int32_t saved = 0;
    // Members are initialized in declaration order, and file is built from dir, so dir has to come
    // first.
    moxtest::TempDir dir;
    std::string file = (dir.Path() / "log.txt").string();
};

// Counts how often a log argument is evaluated, which shows whether the macro reached its
// arguments at all.
int g_formatted = 0;
int Observed() { return ++g_formatted; }

// Formatting this argument would read through an invalid pointer.
const wchar_t* const kPoison = reinterpret_cast<const wchar_t*>(16);

// The tests below show that 48 is less than kWarning: a message at level 48 is dropped at that
// threshold. A logger that ignored the environment and kept kWarning would therefore fail here.
TEST_F(LoggerTest, ThresholdComesFromTheEnvironment) { EXPECT_EQ(saved, 48); }

TEST_F(LoggerTest, DisabledLevelFormatsNothing) {
    logger->SetThreshold(MoxLogLevel::kWarning);
    g_formatted = 0;
    // The macro must test the level before evaluating its arguments. The direct Log call below
    // cannot do that, so there the pointer is passed but must stay unread.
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
    // This statement must stay on the line directly before the __LINE__ expression, which
    // subtracts one to find it.
    MOX_LOG(MoxLogLevel::kError, L"cannot open %s", L"clip.mp4");
    const int line = __LINE__ - 1;
    const std::wstring expected = L"cannot open clip.mp4  [LoggerTest.cpp, " + std::to_wstring(line) + L"]";
    EXPECT_EQ(Last(), expected);
    EXPECT_EQ(FileText(), "mox[80] cannot open clip.mp4  [LoggerTest.cpp, " + std::to_string(line) + "]\n");
    static_assert(mox::detail::BaseName(L"C:\\src\\a/b.cpp")[0] == L'a');  // backslash wins
    static_assert(mox::detail::BaseName(L"/src/b.cpp")[0] == L'b');
}

TEST_F(LoggerTest, WideFormatsFollowTheWindowsRule) {
    logger->SetThreshold(MoxLogLevel::kDebug);
    // In wide formats %s and %c take wide arguments under the Windows rule, while standard C makes
    // them narrow. Handing this format unchanged to a standard vswprintf would read the wide text
    // as narrow characters.
    logger->Log(80, L"%s|%c|%ls|%S|%hs|%5s|%-3c|%%s|%d", L"wide", L'w', L"long", "narrow", "h", L"pad", L'x', 7);
    EXPECT_EQ(Last(), L"wide|w|long|narrow|h|  pad|x  |%s|7");
    // A precision cuts the text to "tr", and the star takes its width of 4 from the arguments,
    // giving "  ab".
    logger->Log(80, L"%.2s and %*s", L"truncate", 4, L"ab");
    EXPECT_EQ(Last(), L"tr and   ab");
    const std::wstring big(5000, L'z');
    logger->Log(80, L"%s", big.c_str());
    // With no buffer the call only returns the length, without the terminating null. A text of
    // 5000 characters shows that long messages are not cut to a small fixed size.
    EXPECT_EQ(logger->GetLastMessage(nullptr, 0), 5000);
}

TEST_F(LoggerTest, OutputFileMustBeWritable) {
    EXPECT_EQ(logger->SetOutputFile((dir.Path() / "no" / "such" / "dir.txt").string().c_str()), -1);
    logger->SetThreshold(MoxLogLevel::kWarning);
    logger->Log(64, L"still here");
    EXPECT_EQ(FileText(), "mox[64] still here\n");  // the previous output stays in use
}

// Holds its own copies of the strings, so an entry stays readable after the sink call has
// returned.
struct Entry {
    std::int32_t level;
    std::wstring text, file;
    std::int32_t line;
};

// The context must point to a vector of Entry, as the cast cannot check it.
void Collect(void* context, std::int32_t level, const wchar_t* text, const wchar_t* file, std::int32_t line) {
    static_cast<std::vector<Entry>*>(context)->push_back({level, text, file, line});
}

class LogSinkTest : public LoggerTest {
protected:
    void SetUp() override {
        LoggerTest::SetUp();
        savedFFmpeg = av_log_get_level();
        MoxSetLogSink(&Collect, &entries);
    }
    void TearDown() override {
        // The sink goes first, because it holds a pointer to entries, which is destroyed after
        // TearDown.
        MoxSetLogSink(nullptr, nullptr);
        av_log_set_level(savedFFmpeg);
        LoggerTest::TearDown();
    }
    int savedFFmpeg = 0;
    std::vector<Entry> entries;
};

TEST_F(LogSinkTest, SinkGetsLevelTextFileAndLineInsteadOfTheOutput) {
    logger->SetThreshold(MoxLogLevel::kWarning);
    // The bracketed word belongs to the message and must survive when the real file and line are
    // split off. The statement also has to stay directly above the __LINE__ expression.
    MOX_LOG(MoxLogLevel::kError, L"disk %d is full, [really]", 3);
    const int line = __LINE__ - 1;  // the line of the MOX_LOG above
    MOX_LOG(MoxLogLevel::kInfo, L"below the threshold");
    logger->Log(MoxLogLevel::kWarning, L"no tail  [here]");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, MoxLogLevel::kError);
    EXPECT_EQ(entries[0].text, L"disk 3 is full, [really]");
    EXPECT_EQ(entries[0].file, L"LoggerTest.cpp");
    EXPECT_EQ(entries[0].line, line);
    EXPECT_EQ(entries[1].text, L"no tail  [here]");  // not a file and line: the text stays whole
    EXPECT_EQ(entries[1].file, L"");
    EXPECT_EQ(entries[1].line, 0);
    EXPECT_EQ(FileText(), "");  // the sink replaced the default output
    wchar_t last[256];
    logger->GetLastMessage(last, 256);
    EXPECT_EQ(std::wstring(last), L"no tail  [here]");

    MoxSetLogSink(nullptr, nullptr);
    MOX_LOG(MoxLogLevel::kError, L"back to the file");
    EXPECT_NE(FileText().find("mox[80] back to the file  [LoggerTest.cpp, "), std::string::npos);
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(LogSinkTest, MessagesTheSinkLogsGoToTheDefaultOutput) {
    // A nested message sent back to the sink would call it again without end. The single entry and
    // the line in the file show that it takes the other route.
    MoxSetLogSink(
        [](void* context, std::int32_t level, const wchar_t* text, const wchar_t* file, std::int32_t line) {
            Collect(context, level, text, file, line);
            MOX_LOG(MoxLogLevel::kError, L"from the sink");
        },
        &entries);
    MOX_LOG(MoxLogLevel::kError, L"first");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, L"first");
    EXPECT_NE(FileText().find("mox[80] from the sink"), std::string::npos);
}

TEST_F(LogSinkTest, FFmpegLinesArriveWholeAtTheMappedLevels) {
    logger->SetThreshold(MoxLogLevel::kDebug);
    // FFmpeg drops messages above its own level before they can be routed, so the highest level is
    // needed for all rows to arrive.
    av_log_set_level(AV_LOG_TRACE);
    struct Case {
        int ffmpeg;
        std::int32_t level;
    };
    const Case cases[] = {
        {AV_LOG_PANIC, MoxFFmpegLogLevel::kError}, {AV_LOG_FATAL, MoxFFmpegLogLevel::kError},
        {AV_LOG_ERROR, MoxFFmpegLogLevel::kError}, {AV_LOG_WARNING, MoxFFmpegLogLevel::kWarning},
        {AV_LOG_INFO, MoxFFmpegLogLevel::kInfo},   {AV_LOG_VERBOSE, MoxFFmpegLogLevel::kVerbose},
        {AV_LOG_DEBUG, MoxFFmpegLogLevel::kDebug}, {AV_LOG_TRACE, MoxFFmpegLogLevel::kDebug},
    };
    for (const Case& c : cases) {
        entries.clear();
        // The two calls form one line: text is held until a newline arrives, then passed on as one
        // message with the prefix "FFmpeg ".
        av_log(nullptr, c.ffmpeg, "mmco: unref short %s, ", "failure");
        EXPECT_TRUE(entries.empty());  // half a line waits for its end
        av_log(nullptr, c.ffmpeg, "frame %d\n", 7);
        ASSERT_EQ(entries.size(), 1u) << c.ffmpeg;
        EXPECT_EQ(entries[0].level, c.level);
        EXPECT_EQ(entries[0].text, L"FFmpeg mmco: unref short failure, frame 7");
        EXPECT_EQ(entries[0].file, L"FFmpegLog.cpp");
        // Even FFmpeg's panic ranks below the platform's own errors, so a threshold of kError
        // keeps all of these lines out.
        EXPECT_LT(entries[0].level, MoxLogLevel::kError);
    }
    EXPECT_EQ(FileText(), "");
}

TEST_F(LogSinkTest, FFmpegIsSilentAtTheDefaultThresholdAndKeepsItsOwnLevel) {
    MoxSetLogSink(nullptr, nullptr);
    logger->SetThreshold(MoxLogLevel::kWarning);  // the default
    av_log_set_level(AV_LOG_TRACE);
    // Panic is FFmpeg's most severe level here, yet it maps to 48, which is less than kWarning.
    av_log(nullptr, AV_LOG_PANIC, "not for the console\n");
    EXPECT_EQ(FileText(), "");
    logger->SetThreshold(MoxLogLevel::kDebug);
    // Two filters apply in turn: the warning fails FFmpeg's level, while the error passes it and
    // then the logger's lower threshold.
    av_log_set_level(AV_LOG_ERROR);  // FFmpeg's own threshold still drops its warnings
    av_log(nullptr, AV_LOG_WARNING, "dropped by FFmpeg's level\n");
    av_log(nullptr, AV_LOG_ERROR, "kept\n");
    EXPECT_EQ(FileText().find("dropped"), std::string::npos);
    EXPECT_NE(FileText().find("mox[48] FFmpeg kept  [FFmpegLog.cpp, "), std::string::npos);
}

}  // namespace
