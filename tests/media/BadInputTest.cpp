// Bad input: missing files, folders without images, truncated, corrupt, unknown and
// empty files, playlists and concat lists naming other files or URLs. Open fails with
// an error text, or decoding leaves the previous picture or silence: never a crash.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxLogger.h"

using namespace mediatest;

namespace {

struct BadCase {
    const char* name;
    bool opens;        ///< whether Open may succeed (then decoding must stay safe)
    const wchar_t* says;  ///< part of the error text of a failed open
};

const BadCase kBadInput[] = {
    {"nothing-here.mp4", false, L"No such file"},
    {"empty", false, L"no images"},
    {"truncated.mp4", false, L"Invalid data"},
    {"unknown.bin", false, L"Invalid data"},
    {"empty.mp4", false, L"Invalid data"},
    {"playlist.m3u8", false, L"refused format hls"},
    {"list.ffconcat", false, L"refused format concat"},
    {"truncated.mkv", true, L""},
    {"corrupt.mkv", true, L""},
};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

/// Reads every frame and some sound; pictures and samples must keep their sizes.
void DecodeEverything(IMoxMediaReader* reader) {
    for (int i = 0; i < reader->GetStreamCount(); ++i) {
        CMoxComPtr<IMoxMediaStream> stream;
        if (reader->GetStream(i, stream.Out()) < 0) continue;
        TestFrame frame(64, 48);
        stream->SetFrameBytes(7056, 0);
        for (int n = 0; n < 200; ++n) {
            if (stream->GetStreamType() == 2) stream->ReadFrame(&frame);
            CMoxComPtr<IMoxDecodedSample> sample;
            if (stream->GetStreamType() == 3 && stream->ReadSample(sample.Out()) >= 0) {
                EXPECT_EQ(sample->GetByteCount(), 7056u);
            }
            stream->Skip(n % 7 == 3 ? 5 : 1, nullptr);
            if (n % 50 == 49) stream->SeekTo(FrameNumberToPTS(n / 3, 25), 1);
        }
        EXPECT_TRUE(frame.PaddingIntact());
    }
}

TEST(BadInput, FailsWithATextOrDecodesSafely) {
    for (const BadCase& c : kBadInput) {
        HRESULT hr = S_OK;
        auto reader = OpenFixture(c.name, &hr);
        ASSERT_TRUE(reader);
        if (!c.opens) {
            EXPECT_LT(hr, 0) << c.name;
            std::wstring text = LastError(reader.Get());
            EXPECT_NE(text.find(Wide(c.name)), std::wstring::npos) << c.name << ": " << Narrow(text);
            EXPECT_NE(text.find(c.says), std::wstring::npos) << c.name << ": " << Narrow(text);
            continue;
        }
        if (hr >= 0) DecodeEverything(reader.Get());
    }
}

TEST(BadInput, NamesWithoutAPathOrWithAProtocolFail) {
    auto reader = NewReader();
    EXPECT_LT(reader->Open(nullptr), 0);
    EXPECT_LT(reader->Open(L""), 0);
    EXPECT_FALSE(LastError(reader.Get()).empty());
    EXPECT_LT(reader->Open(L"http://127.0.0.1:9/x.mp4"), 0);
    EXPECT_LT(reader->Open(L"concat:/etc/hostname|/etc/hostname"), 0);
    CMoxComPtr<IMoxProperties> info;
    EXPECT_LT(reader->GetMediaInfo(info.Out()), 0);
    EXPECT_EQ(reader->GetMediaInfo(nullptr), E_POINTER);
    EXPECT_EQ(reader->GetLastErrorText(nullptr, 10), E_INVALIDARG);
    wchar_t tiny[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(reader->GetLastErrorText(tiny, 4), S_OK);  // cut to fit, always terminated
    EXPECT_EQ(tiny[3], L'\0');
}

TEST(BadInput, AFailedOpenLeavesTheReaderUsableForTheNextFile) {
    HRESULT hr = S_OK;
    auto reader = OpenFixture("unknown.bin", &hr);
    EXPECT_LT(hr, 0);
    EXPECT_EQ(reader->Open(Wide(Fixture("mjpeg.avi")).c_str()), S_OK);
    EXPECT_EQ(reader->GetStreamCount(), 1);
}

struct LogLine {
    std::int32_t level;
    std::wstring text;
};

void CollectLine(void* context, std::int32_t level, const wchar_t* text, const wchar_t*, std::int32_t) {
    static_cast<std::vector<LogLine>*>(context)->push_back({level, text});
}

TEST(BadInput, AFailedOpenIsTracedAtInfoLevelOnly) {
    // The caller reports the failure at error level; the reader's own line must not repeat it there.
    IMoxLogger* logger = MoxGetDefaultLogger();
    ASSERT_TRUE(logger);
    const std::int32_t threshold = logger->GetThreshold();
    std::vector<LogLine> lines;
    logger->SetThreshold(MoxLogLevel::kDebug);
    MoxSetLogSink(&CollectLine, &lines);
    HRESULT hr = S_OK;
    auto reader = OpenFixture("nothing-here.mp4", &hr);
    MoxSetLogSink(nullptr, nullptr);
    logger->SetThreshold(threshold);
    EXPECT_LT(hr, 0);
    int traced = 0;
    for (const LogLine& line : lines) {
        if (line.text.rfind(L"media reader: ", 0) != 0) continue;
        ++traced;
        EXPECT_EQ(line.level, MoxLogLevel::kInfo) << Narrow(line.text);
        EXPECT_NE(line.text.find(L"nothing-here.mp4"), std::wstring::npos) << Narrow(line.text);
    }
    EXPECT_EQ(traced, 1);
}

}  // namespace
