// Video streams: pictures after a frame-accurate seek equal those of sequential reading
// and ffmpeg's own decode of the same frame number (not its neighbours), for B-frame
// H.264 at 30000/1001, MPEG-4 in Matroska and MJPEG at 25; file facts; work counts.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <random>
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"

using namespace mediatest;

namespace {

struct VideoFixture {
    const char* name;
    int width, height;
    MoxRational rate;
    int frames;
};

const VideoFixture kVideos[] = {
    {"h264.mp4", 128, 96, {30000, 1001}, 150},
    {"mpeg4.mkv", 128, 96, {25, 1}, 150},
    {"mjpeg.avi", 128, 96, {25, 1}, 75},
    {"h264.ts", 128, 96, {25, 1}, 100},
};

class VideoFile : public ::testing::TestWithParam<VideoFixture> {
protected:
    void SetUp() override {
        const VideoFixture& f = GetParam();
        reference = ReadBytes(Fixture(std::string(f.name) + ".bgra"));
        ASSERT_FALSE(reference.empty());
        HRESULT hr = E_FAIL;
        reader = OpenFixture(f.name, &hr);
        ASSERT_EQ(hr, S_OK) << f.name;
        stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
        ASSERT_TRUE(stream);
        fps = MoxFps(f.rate);
    }
    std::size_t FrameBytes() const { return static_cast<std::size_t>(GetParam().width) * GetParam().height * 4; }
    const std::uint8_t* Reference(int n) const { return reference.data() + FrameBytes() * n; }
    int ReferenceFrames() const { return static_cast<int>(reference.size() / FrameBytes()); }
    double PsnrTo(const std::vector<std::uint8_t>& pixels, int n) const {
        return Psnr(pixels.data(), Reference(n), FrameBytes() / 4);
    }
    std::vector<std::uint8_t> ReadCurrent() {
        TestFrame frame(GetParam().width, GetParam().height);
        EXPECT_EQ(stream->ReadFrame(&frame), S_OK);
        EXPECT_TRUE(frame.PaddingIntact());
        return frame.Pixels();
    }

    std::vector<std::uint8_t> reference;
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxMediaStream> stream;
    double fps = 25;
};

TEST_P(VideoFile, ReportsWhatTheFileHolds) {
    const VideoFixture& f = GetParam();
    ASSERT_EQ(ReferenceFrames(), f.frames);
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(stream->GetInfo(info.Out()), S_OK);
    std::int32_t w = 0, h = 0, total = 0;
    double rate = 0;
    info->GetInt(MoxKey::Codec::Video::kWidth, &w);
    info->GetInt(MoxKey::Codec::Video::kHeight, &h);
    info->GetInt(MoxKey::Codec::Video::kTotalFrames, &total);
    info->GetDouble(MoxKey::Codec::Video::kFrameRate, &rate);
    EXPECT_EQ(w, f.width);
    EXPECT_EQ(h, f.height);
    EXPECT_EQ(total, f.frames);
    EXPECT_NEAR(rate, static_cast<double>(f.rate.num) / f.rate.den, 1e-6);  // doubles are stored as text
    EXPECT_EQ(stream->GetDuration(), FrameNumberToPTS(f.frames, fps));
}

TEST_P(VideoFile, SeekedPicturesMatchSequentialReadingAndTheReferenceDecode) {
    const VideoFixture& f = GetParam();
    std::vector<std::vector<std::uint8_t>> sequential;
    for (int n = 0; n < f.frames; ++n) {
        EXPECT_EQ(stream->GetCurrentTime(), FrameNumberToPTS(n, fps));
        sequential.push_back(ReadCurrent());
        EXPECT_GE(PsnrTo(sequential.back(), n), 40.0) << f.name << " frame " << n;
        std::int32_t done = 0;
        ASSERT_EQ(stream->Skip(1, &done), S_OK);
        EXPECT_EQ(done, 1);
    }
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> pick(0, f.frames - 1);
    for (int i = 0; i < 30; ++i) {
        int n = pick(random);
        // The renders ask for the frame's start plus half a frame; plain starts work too.
        std::int64_t t = FrameNumberToPTS(n, fps) + (i % 2 ? FrameNumberToPTS(1, fps) / 2 : 0);
        EXPECT_EQ(stream->SeekTo(t, 1), FrameNumberToPTS(n, fps));
        TestFrame frame(f.width, f.height);
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
        EXPECT_EQ(frame.Start(), FrameNumberToPTS(n, fps));
        EXPECT_EQ(frame.Duration(), FrameNumberToPTS(n + 1, fps) - FrameNumberToPTS(n, fps));
        std::vector<std::uint8_t> seeked = frame.Pixels();
        EXPECT_EQ(seeked, sequential[static_cast<std::size_t>(n)]) << f.name << " frame " << n;
        double own = PsnrTo(seeked, n);
        EXPECT_GE(own, 40.0) << f.name << " frame " << n;
        for (int m : {n - 1, n + 1})
            if (m >= 0 && m < f.frames) {
                EXPECT_LT(PsnrTo(seeked, m), std::min(own, 40.0)) << f.name << " frame " << n;
            }
    }
}

TEST_P(VideoFile, ScalesIntoTargetsOfOtherSizesWithinTheirRows) {
    ASSERT_EQ(stream->SeekTo(FrameNumberToPTS(10, fps), 1), FrameNumberToPTS(10, fps));
    const int sizes[][2] = {{50, 30}, {16, 16}, {48, 20}, {130, 97}, {256, 192}, {1, 1}, {333, 7}};
    for (const auto& size : sizes) {
        TestFrame target(size[0], size[1]);
        ASSERT_EQ(stream->ReadFrame(&target), S_OK);
        EXPECT_TRUE(target.PaddingIntact()) << size[0] << "x" << size[1];
        EXPECT_EQ(target.Pixel(size[0] / 2, size[1] / 2)[3], 0xFF);  // opaque
    }
}

TEST_P(VideoFile, SeeksPastTheEndLandOnTheLastFrame) {
    const VideoFixture& f = GetParam();
    EXPECT_EQ(stream->SeekTo(FrameNumberToPTS(f.frames + 50, fps), 1), FrameNumberToPTS(f.frames - 1, fps));
    EXPECT_GE(PsnrTo(ReadCurrent(), f.frames - 1), 40.0);
    EXPECT_EQ(stream->SeekTo(-5000000, 1), 0);
    EXPECT_GE(PsnrTo(ReadCurrent(), 0), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoFile, ::testing::ValuesIn(kVideos), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// A variable-rate file shows at each frame what a player shows: the last picture whose
// time is at most the frame's start plus half a frame.
TEST(VideoVariableRate, ShowsTheLastPictureDueAtEachFrame) {
    std::vector<double> times;  // seconds: each picture's time as ffprobe reads it
    std::ifstream timeList(Fixture("vfr.mkv.times"));
    for (double t = 0; timeList >> t;) times.push_back(t);
    ASSERT_GT(times.size(), 30u);
    const std::vector<std::uint8_t> reference = ReadBytes(Fixture("vfr.mkv.bgra"));
    const std::size_t bytes = 128 * 96 * 4;
    ASSERT_EQ(reference.size(), bytes * times.size());
    auto reader = OpenFixture("vfr.mkv");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    int frames = 0;
    for (; stream->GetCurrentTime() < stream->GetDuration() && frames < 200; ++frames) {
        TestFrame frame(128, 96);
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
        const std::int64_t middle = frame.Start() + frame.Duration() / 2;  // 100 ns units
        double due = static_cast<double>(middle) / 1e7;
        int expected = 0;
        while (expected + 1 < static_cast<int>(times.size()) && times[expected + 1] <= due + 1e-4) ++expected;
        std::vector<std::uint8_t> pixels = frame.Pixels();
        EXPECT_GE(Psnr(pixels.data(), reference.data() + bytes * expected, bytes / 4), 40.0) << "frame " << frames;
        stream->Skip(1, nullptr);
    }
    EXPECT_EQ(frames, 50);  // 2 s at 25 frames per second
}

// A cut MPEG-2 program stream (no index, open GOPs): a picture shown after a seek is the
// picture sequential reading shows at that frame, never one decoded without its
// references, in any order of seeks.
TEST(VideoSeekWithoutIndex, ShowsOnlyPicturesWhoseReferencesWereDecoded) {
    auto reader = OpenFixture("cache/ps-cut.mpg");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    constexpr int kFrames = 140;  // all before the cut
    std::vector<std::vector<std::uint8_t>> sequential;
    for (int n = 0; n < kFrames; ++n) {
        TestFrame frame(128, 96);
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK) << n;
        sequential.push_back(frame.Pixels());
        stream->Skip(1, nullptr);
    }
    std::vector<int> order(kFrames);
    for (int n = 0; n < kFrames; ++n) order[static_cast<std::size_t>(n)] = n;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    auto other = OpenFixture("cache/ps-cut.mpg");
    auto seeking = OpenStream(other.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(seeking);
    int wrong = 0;
    for (int n : order) {
        seeking->SeekTo(FrameNumberToPTS(n, 25), 1);
        TestFrame frame(128, 96);
        ASSERT_EQ(seeking->ReadFrame(&frame), S_OK) << n;
        if (frame.Pixels() != sequential[static_cast<std::size_t>(n)]) {
            ++wrong;
            ADD_FAILURE() << "frame " << n;
        }
        if (wrong > 5) break;
    }
}

// The counts show what the reader promises about its work.
TEST(VideoWork, ReadingTheSamePositionTwiceDecodesOnce) {
    auto reader = OpenFixture("h264.mp4");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    TestFrame frame(128, 96);
    double fps = MoxFps({30000, 1001});
    stream->SeekTo(FrameNumberToPTS(40, fps), 1);
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    std::int64_t decoded = Count(reader.Get(), 0, L"Decoded"), seeks = Count(reader.Get(), 0, L"Seeks");
    ASSERT_GT(decoded, 0);
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    stream->SeekTo(FrameNumberToPTS(40, fps), 1);
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    EXPECT_EQ(Count(reader.Get(), 0, L"Decoded"), decoded);
    EXPECT_EQ(Count(reader.Get(), 0, L"Seeks"), seeks);
}

TEST(VideoWork, ASeekAFewFramesAheadDecodesForwardWithoutADemuxerSeek) {
    auto reader = OpenFixture("h264.mp4");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    TestFrame frame(128, 96);
    double fps = MoxFps({30000, 1001});
    stream->SeekTo(FrameNumberToPTS(62, fps), 1);  // just past a keyframe (every 30 frames)
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    std::int64_t seeks = Count(reader.Get(), 0, L"Seeks"), decoded = Count(reader.Get(), 0, L"Decoded");
    stream->SeekTo(FrameNumberToPTS(67, fps), 1);
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    EXPECT_EQ(Count(reader.Get(), 0, L"Seeks"), seeks);
    EXPECT_LE(Count(reader.Get(), 0, L"Decoded") - decoded, 5 + 4);  // the frames between (and lookahead)
    stream->SeekTo(FrameNumberToPTS(140, fps), 1);                   // a later keyframe lies between: seek
    EXPECT_EQ(Count(reader.Get(), 0, L"Seeks"), seeks + 1);
}

TEST(VideoWork, ADisabledStreamDecodesNothing) {
    auto reader = OpenFixture("h264.mp4");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    ASSERT_EQ(reader->EnableStream(MoxStreamType::kStreamType_Video, 0), S_OK);
    TestFrame frame(128, 96);
    double fps = MoxFps({30000, 1001});
    for (int n : {0, 50, 10}) {
        stream->SeekTo(FrameNumberToPTS(n, fps), 1);
        EXPECT_EQ(stream->ReadFrame(&frame), S_FALSE);
        EXPECT_EQ(frame.Start(), FrameNumberToPTS(n, fps));  // still stamped
    }
    EXPECT_EQ(Count(reader.Get(), 0, L"Decoded"), 0);
    EXPECT_EQ(Count(reader.Get(), 0, L"Packets"), 0);
    ASSERT_EQ(reader->EnableStream(MoxStreamType::kStreamType_Video, 1), S_OK);
    EXPECT_EQ(stream->ReadFrame(&frame), S_OK);
    // Decoded now, or (frames other tests read) shown from the process's picture cache.
    EXPECT_GT(Count(reader.Get(), 0, L"Decoded") + Count(reader.Get(), 0, L"Cached"), 0);
}

}  // namespace

// A fast-start MP4 cut short: its index promises 150 frames, its data holds fewer. The
// frame count stays the index's; frames past the data show the last picture there is and
// say so (S_FALSE), and finding that end costs one failed seek, not one per frame.
TEST(VideoCutFile, FramesPastTheDataShowTheLastPictureAndSaySo) {
    auto reader = OpenFixture("faststart-cut.mp4");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetDuration(), FrameNumberToPTS(150, 25));
    std::vector<std::uint8_t> last;
    int real = 0;
    for (; real < 150; ++real) {
        TestFrame frame(128, 96);
        if (stream->ReadFrame(&frame) != S_OK) break;
        last = frame.Pixels();
        stream->Skip(1, nullptr);
    }
    ASSERT_GT(real, 20);
    ASSERT_LT(real, 120);
    const std::int64_t seeks = Count(reader.Get(), 0, L"Seeks"), decoded = Count(reader.Get(), 0, L"Decoded");
    for (int n : {real + 5, 149, real, real + 20, real + 1, 140}) {
        EXPECT_EQ(stream->SeekTo(FrameNumberToPTS(n, 25), 1), FrameNumberToPTS(n, 25));
        TestFrame frame(128, 96);
        EXPECT_EQ(stream->ReadFrame(&frame), S_FALSE) << n;
        EXPECT_EQ(frame.Pixels(), last) << n;
    }
    for (int n = real; n < 150; ++n) {
        stream->SeekTo(FrameNumberToPTS(n, 25), 1);
        TestFrame frame(128, 96);
        EXPECT_EQ(stream->ReadFrame(&frame), S_FALSE) << n;
    }
    // The one failed seek, then the decode from the start that finds the end.
    EXPECT_LE(Count(reader.Get(), 0, L"Seeks") - seeks, 2);
    EXPECT_LE(Count(reader.Get(), 0, L"Decoded") - decoded, real + 10);
    // Before the end, frames are as they were.
    stream->SeekTo(FrameNumberToPTS(real - 1, 25), 1);
    TestFrame frame(128, 96);
    EXPECT_EQ(stream->ReadFrame(&frame), S_OK);
    EXPECT_EQ(frame.Pixels(), last);
}
