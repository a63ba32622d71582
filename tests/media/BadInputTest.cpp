// Bad input: missing files, folders without images, truncated, corrupt, unknown and
// empty files, playlists and concat lists naming other files or URLs. Open fails with
// an error text, or decoding leaves the previous picture or silence: never a crash.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "../support/TempDir.h"
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

using namespace mediatest;

namespace {

struct BadCase {
    const char* name;
    bool opens;           ///< whether Open may succeed (then decoding must stay safe)
    const wchar_t* says;  ///< part of the error text of a failed open
};

const BadCase kBadInput[] = {
    {"nothing-here.mp4", false, L"No such file"},
    {"empty", false, L"no images"},
    {"truncated.mp4", false, L"Invalid data"},
    {"unknown.bin", false, L"Invalid data"},
    {"empty.mp4", false, L"Invalid data"},
    {"junk.jpg", false, L"not a readable image"},
    {"junk-header.jpg", false, L"not a readable image"},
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

TEST(BadInput, AFailedOpenIsTracedAtInfoLevelOnly) {
    // The caller reports the failure at error level; the reader's own line must not repeat it there.
    IMoxLogger* logger = MoxGetDefaultLogger();
    ASSERT_TRUE(logger);
    const std::int32_t threshold = logger->GetThreshold();
    logger->SetThreshold(MoxLogLevel::kDebug);
    LogCapture log;
    HRESULT hr = S_OK;
    auto reader = OpenFixture("nothing-here.mp4", &hr);
    log.Stop();
    logger->SetThreshold(threshold);
    EXPECT_LT(hr, 0);
    int traced = 0;
    for (const LogLine& line : log.Lines()) {
        if (line.text.rfind(L"media reader: ", 0) != 0) continue;
        ++traced;
        EXPECT_EQ(line.level, MoxLogLevel::kInfo) << Narrow(line.text);
        EXPECT_NE(line.text.find(L"nothing-here.mp4"), std::wstring::npos) << Narrow(line.text);
    }
    EXPECT_EQ(traced, 1);
}

}  // namespace

// A file cut under an open reader: once the stream finds its data ends early and the file
// is no longer the one opened, every frame fails (never the last picture as if it were
// the frame's), one log line and the error text say the file changed, nothing hangs;
// opening the path again reads the file as it is now.
TEST(BadInput, AFileCutWhileOpenSaysSoOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "the test cuts a file another handle has open, which Windows may refuse";
#endif
    namespace fs = std::filesystem;
    fs::path copy = fs::temp_directory_path() / ("mox_shrink_" + std::to_string(::getpid()) + ".mkv");
    fs::copy_file(Fixture("mpeg4.mkv"), copy, fs::copy_options::overwrite_existing);
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(Wide(copy.string()).c_str()), S_OK);
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    TestFrame frame(128, 96);
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    fs::resize_file(copy, 4000);
    LogCapture log;
    std::vector<HRESULT> results;
    for (int n : {60, 120, 149, 90}) {
        stream->SeekTo(FrameNumberToPTS(n, 25), 1);
        TestFrame f(128, 96);
        results.push_back(stream->ReadFrame(&f));
    }
    log.Stop();
    const std::wstring error = LastError(reader.Get());
    // The file comes back whole: opened again, it reads past the old cut.
    fs::copy_file(Fixture("mpeg4.mkv"), copy, fs::copy_options::overwrite_existing);
    auto again = NewReader();
    HRESULT reopened = again->Open(Wide(copy.string()).c_str());
    if (reopened == S_OK) {
        auto whole = OpenStream(again.Get(), MoxStreamType::kStreamType_Video);
        whole->SeekTo(FrameNumberToPTS(120, 25), 1);
        TestFrame f(128, 96);
        reopened = whole->ReadFrame(&f);
    }
    fs::remove(copy);
    EXPECT_EQ(results, (std::vector<HRESULT>{MOX_E_MEDIA, MOX_E_MEDIA, MOX_E_MEDIA, MOX_E_MEDIA}));
    EXPECT_EQ(log.Count(L"video: the file changed after it was opened"), 1u);
    EXPECT_NE(error.find(L"video: the file changed after it was opened"), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(reopened, S_OK);
}

// The same for sound: a file cut under an open audio stream fails its reads (no sample
// handed out) once its data ends early, and one log line and the error text say the file
// changed; the end of a whole file says nothing.
TEST(BadInput, ASoundFileCutWhileOpenSaysSoOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "the test cuts a file another handle has open, which Windows may refuse";
#endif
    namespace fs = std::filesystem;
    moxtest::TempDir dir;
    const fs::path copy = dir.Path() / "noise.wav";
    fs::copy_file(Fixture("noise.wav"), copy);
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(Wide(copy.string()).c_str()), S_OK);
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    LogCapture log;
    bool handedOut = false;
    constexpr std::int32_t kFrameBytes = 7056;  // 1/25 s of 44100 Hz stereo 16-bit
    auto readAt = [&](std::int64_t seconds, bool* silent) {
        stream->SeekTo(seconds * 10000000, 1);
        stream->SetFrameBytes(kFrameBytes, -1);
        CMoxComPtr<IMoxDecodedSample> sample;
        const HRESULT hr = stream->ReadSample(sample.Out());
        *silent = !sample || std::all_of(sample->GetData(), sample->GetData() + sample->GetByteCount(),
                                         [](std::uint8_t b) { return b == 0; });
        handedOut = static_cast<bool>(sample);
        return hr;
    };
    bool silent = false;
    const HRESULT lastWhole = readAt(stream->GetDuration() / 10000000 - 1, &silent);
    const bool wholeSaidNothing = log.Lines().empty();
    EXPECT_FALSE(silent);
    fs::resize_file(copy, 100000);
    std::vector<HRESULT> results;
    std::vector<bool> samples;
    for (std::int64_t at : {20, 30, 10}) {
        results.push_back(readAt(at, &silent));
        samples.push_back(handedOut);
    }
    log.Stop();
    const std::wstring error = LastError(reader.Get());
    EXPECT_EQ(lastWhole, S_OK);
    EXPECT_TRUE(wholeSaidNothing);
    EXPECT_EQ(results, (std::vector<HRESULT>{MOX_E_MEDIA, MOX_E_MEDIA, MOX_E_MEDIA}));
    EXPECT_EQ(samples, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(log.Count(L"audio: the file changed after it was opened"), 1u);
    EXPECT_NE(error.find(L"audio: the file changed after it was opened"), std::wstring::npos) << Narrow(error);
}

// A file that opens but none of whose pictures decode (the data zeroed, the headers
// whole): every frame fails, whether sought, played on or read again, the target stays
// as it was, and one log line and the error text say why. A whole file keeps S_OK.
TEST(BadInput, AFileWithoutADecodablePictureFailsEveryFrame) {
    HRESULT opened = S_OK;
    auto reader = OpenFixture("undecodable.mp4", &opened);
    ASSERT_EQ(opened, S_OK);
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    LogCapture log;
    std::vector<HRESULT> results;
    bool untouched = true;
    for (int n : {0, 30, 49, 10}) {
        stream->SeekTo(FrameNumberToPTS(n, 25), 1);
        for (int read = 0; read < 2; ++read) {  // sought, then played on (or read again)
            TestFrame frame(128, 96);
            results.push_back(stream->ReadFrame(&frame));
            untouched = untouched && frame.Pixels() == std::vector<std::uint8_t>(128 * 96 * 4, 0x5A);
            if (read == 0 && n != 49) stream->Skip(1, nullptr);
        }
    }
    log.Stop();
    EXPECT_EQ(results, std::vector<HRESULT>(8, MOX_E_MEDIA));
    EXPECT_TRUE(untouched);
    EXPECT_EQ(log.Count(L"no picture could be decoded"), 1u);
    const std::wstring error = LastError(reader.Get());
    EXPECT_NE(error.find(L"no picture could be decoded"), std::wstring::npos) << Narrow(error);
    EXPECT_NE(error.find(L"undecodable.mp4"), std::wstring::npos) << Narrow(error);

    auto whole = OpenFixture("h264.mp4");
    auto good = OpenStream(whole.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(good);
    TestFrame frame(128, 96);
    EXPECT_EQ(good->ReadFrame(&frame), S_OK);
}
