// The host's view of opening: kSource_LastOpenError holds why the last open failed ("" once
// a file opens), a file name with bytes that are not UTF-8 opens through the platform's
// converter, and at the default threshold FFmpeg writes nothing to the console.
#include <filesystem>
#include <fstream>
#include <sstream>
#include "SourceHost.h"
#include "TempHive.h"
#include "mox/MoxLogger.h"

namespace {

using namespace sourcetest;
namespace S = MoxKey::Source;
namespace fs = std::filesystem;

class HostApiTest : public SourceTimelineTest {
protected:
    bool HasLastOpenError() {
        wchar_t text[4] = {};
        return SUCCEEDED(props->GetString(S::kSource_LastOpenError, text, 4));
    }
    moxtest::TempDir dir;
};

TEST_F(HostApiTest, LastOpenErrorSaysWhyAndIsEmptyAfterAnOpen) {
    EXPECT_FALSE(HasLastOpenError());  // nothing tried yet
    const fs::path text = dir.Path() / "notes.mp4";
    std::ofstream(text) << "these are no pictures\n";
    struct Case {
        std::string path;
        const char* what;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {(dir.Path() / "missing.mp4").string(), "missing file", L"No such file"},
        {text.string(), "text file", L"Invalid data"},
        {Fixture("media/unknown.bin"), "random bytes", L"Invalid data"},
        {Fixture("media/empty"), "folder without images", L"no images"},
    };
    for (const Case& c : cases) {
        EXPECT_LT(SetPath(timeline.Get(), Wide(c.path)), 0) << c.what;
        const std::wstring reason = GetString(props.Get(), S::kSource_LastOpenError);
        EXPECT_NE(reason.find(c.reason), std::wstring::npos) << c.what;
        EXPECT_NE(reason.find(Wide(c.path)), std::wstring::npos) << c.what;  // the reader names the path
        EXPECT_EQ(GetInt(props.Get(), S::kSource_HasVideoStream), 0) << c.what;
        ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/h264.mp4"))), S_OK);
        EXPECT_EQ(GetString(props.Get(), S::kSource_LastOpenError), L"") << c.what;
    }
}

TEST_F(HostApiTest, NamesWithBytesThatAreNotUtf8Open) {
    for (const char* name : {"clip-\xe9t\xe9.mp4", "\xff\xfe.mp4", "caf\xc3\xa9-\xe9.mp4"}) {
        const fs::path copy = dir.Path() / name;
        fs::copy_file(Fixture("media/h264.mp4"), copy);
        ASSERT_EQ(SetPath(timeline.Get(), Wide(copy.string())), S_OK) << copy.string();
        EXPECT_EQ(GetInt(props.Get(), S::kSource_HasVideoStream), 1);
        EXPECT_GT(GetInt(props.Get(), S::kSource_TotalFrameCount), 0);
        EXPECT_EQ(GetString(props.Get(), MoxKey::Base::kStrFileFullPath), Wide(copy.string()));
    }
}

// Open-GOP and broken files make FFmpeg talk; by default only the platform's own failure
// lines may reach standard error.
TEST_F(HostApiTest, FFmpegWritesNothingToTheConsoleByDefault) {
    IMoxLogger* logger = MoxGetDefaultLogger();
    const std::int32_t saved = logger->GetThreshold();
    logger->SetThreshold(MoxLogLevel::kWarning);
    testing::internal::CaptureStderr();
    for (const char* name : {"media/truncated.mp4", "media/corrupt.mkv", "media/unknown.bin", "media/truncated.mkv"})
        SetPath(timeline.Get(), Wide(Fixture(name)));
    const std::string err = testing::internal::GetCapturedStderr();
    logger->SetThreshold(saved);
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("mox[", 0), 0u) << line;
    EXPECT_EQ(err.find("FFmpeg"), std::string::npos) << err;
}

}  // namespace
