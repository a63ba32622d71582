// Timing: frame n is picture n in AVI with B-frames and in elementary streams (timed by
// decoding order only, counted from their packets), in order and after any seek; GIF and
// APNG show every picture at its own time on a grid of their finest delay, with a frame
// count from the pictures; Matroska counts its own track.
#include <gtest/gtest.h>
#include <cctype>
#include <cstddef>
#include <random>
#include "PictureTestUtil.h"
#include "mox/MoxFrmRateCalc.h"

using namespace picturetest;

namespace {

constexpr int kW = 128, kH = 96;

std::vector<std::uint8_t> PictureOf(const std::vector<std::uint8_t>& all, int n) {
    const std::size_t bytes = static_cast<std::size_t>(kW) * kH * 3;
    if (all.size() < bytes * (n + 1)) return {};
    const auto span = static_cast<std::ptrdiff_t>(bytes);
    return std::vector<std::uint8_t>(all.begin() + span * n, all.begin() + span * (n + 1));
}

std::int32_t FrameCount(IMoxMediaReader* reader) {
    CMoxComPtr<IMoxProperties> info;
    reader->GetMediaInfo(info.Out());
    return info ? Int(info.Get(), MoxKey::Codec::Video::kTotalFrames) : -1;
}

/// Frame n of the stream after a seek to it (or in order when n follows the last read).
std::vector<std::uint8_t> FrameAt(IMoxMediaStream* stream, int n) {
    stream->SeekTo(FrameNumberToPTS(n, 25.0), 1);
    mediatest::TestFrame frame(kW, kH);
    if (stream->ReadFrame(&frame) != S_OK) return {};
    return frame.Pixels();
}

class ReorderedPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(ReorderedPictures, FrameNIsPictureNInOrderAndAfterSeeks) {
    HRESULT hr = E_FAIL;
    auto reader = Open(GetParam(), &hr);
    ASSERT_EQ(hr, S_OK);
    const auto all = mediatest::ReadBytes(Fixture(std::string(GetParam()) + ".all.rgb"));
    ASSERT_EQ(FrameCount(reader.Get()), 20);
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    for (int n = 0; n < 20; ++n)
        EXPECT_LE(MaxDifference(FrameAt(stream.Get(), n), PictureOf(all, n)), 3) << "frame " << n;
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        const int n = static_cast<int>(random() % 20);
        EXPECT_LE(MaxDifference(FrameAt(stream.Get(), n), PictureOf(all, n)), 3) << "seek to " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReorderedPictures,
                         ::testing::Values("xvid.avi", "h264.avi", "elementary.m2v", "elementary.m4v"),
                         [](const auto& info) { return CaseName(info.param); });

class PictureDelays : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureDelays, EveryPictureIsShownAtItsTime) {
    HRESULT hr = E_FAIL;
    auto reader = Open(GetParam(), &hr);
    ASSERT_EQ(hr, S_OK);
    // Five pictures of 0.04 s then five of 0.2 s: 1.2 s on a 25 fps grid.
    ASSERT_EQ(FrameCount(reader.Get()), 30);
    const auto all = mediatest::ReadBytes(Fixture(std::string(GetParam()) + ".all.rgb"));
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    const int start[] = {0, 1, 2, 3, 4, 5, 10, 15, 20, 25};  // the grid frame where each picture begins
    for (int picture = 0; picture < 10; ++picture) {
        const int n = start[picture];
        EXPECT_LE(MaxDifference(FrameAt(stream.Get(), n), PictureOf(all, picture)), 3) << "picture " << picture;
        if (picture >= 5) {
            EXPECT_LE(MaxDifference(FrameAt(stream.Get(), n + 4), PictureOf(all, picture)), 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureDelays, ::testing::Values("delays.gif", "delays.apng"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

TEST(MatroskaCount, TwoHundredFiftyPicturesAreTwoHundredFiftyFrames) {
    for (const char* name : {"n250.mkv", "n250_aac.mkv"}) {  // pictures from 0, and from 0.023 s
        HRESULT hr = E_FAIL;
        auto reader = Open(name, &hr);
        ASSERT_EQ(hr, S_OK) << name;
        EXPECT_EQ(FrameCount(reader.Get()), 250) << name;
    }
}

}  // namespace
