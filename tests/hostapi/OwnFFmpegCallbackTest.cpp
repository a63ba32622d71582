// A host that routes FFmpeg's log itself installs its callback after the platform has
// loaded and keeps it: opening files does not put the platform's callback back.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::vector<std::string>& HostLines() {
    static std::vector<std::string> lines;
    return lines;
}

void HostCallback(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    HostLines().push_back(text);
}

void CountPlatformFFmpegLines(void* context, std::int32_t, const wchar_t* text, const wchar_t*, std::int32_t) {
    if (text && std::wcsncmp(text, L"FFmpeg", 6) == 0) ++*static_cast<int*>(context);
}

TEST(OwnFFmpegCallback, IsKeptWhileThePlatformOpensFiles) {
    av_log_set_callback(&HostCallback);
    IMoxLogger* logger = MoxGetDefaultLogger();
    logger->SetThreshold(MoxLogLevel::kDebug);
    int platformLines = 0;
    MoxSetLogSink(&CountPlatformFFmpegLines, &platformLines);
    const std::string dir = std::getenv("MOX_FIXTURE_DIR") ? std::getenv("MOX_FIXTURE_DIR") : "fixtures";
    for (int i = 0; i < 2; ++i) {  // the reader's first open sets FFmpeg's level: the second must still be ours
        CMoxComPtr<IMoxMediaReader> reader;
        ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader, reader.OutVoid()),
                  S_OK);
        EXPECT_LT(reader->Open(MoxCommon::Text::FromUtf8(dir + "/media/truncated.mp4").c_str()), 0);
    }
    MoxSetLogSink(nullptr, nullptr);
    EXPECT_EQ(platformLines, 0);
    ASSERT_GE(HostLines().size(), 2u);
    EXPECT_NE(HostLines()[0].find("moov atom not found"), std::string::npos) << HostLines()[0];
}

}  // namespace
