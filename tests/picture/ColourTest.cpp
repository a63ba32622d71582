// Colour: each picture is converted with its own matrix and range (or the guess for a
// silent stream) and lands within 3 of ffmpeg's own rgb24 conversion of the same file;
// the description the converter follows is published with the stream.
#include <gtest/gtest.h>
#include "PictureTestUtil.h"

using namespace picturetest;

namespace {

namespace S = MoxKey::Source;

struct ColourCase {
    const char* name;
    int width, height;
    const wchar_t* matrix;
    const wchar_t* range;
    const wchar_t* transfer;
};

const ColourCase kCases[] = {
    {"bt709_tv.mp4", 192, 108, L"bt709", L"tv", L"bt709"},
    {"bt709_pc.mp4", 192, 108, L"bt709", L"pc", L"bt709"},
    {"bt601_tv.mkv", 192, 108, L"smpte170m", L"tv", L"unknown"},
    {"bt601_pc.mkv", 192, 108, L"bt470bg", L"pc", L"unknown"},
    {"fcc_tv.mkv", 192, 108, L"fcc", L"tv", L"unknown"},
    {"smpte240m_tv.mkv", 192, 108, L"smpte240m", L"tv", L"unknown"},
    {"bt2020_tv10.mkv", 192, 108, L"bt2020nc", L"tv", L"unknown"},
    {"bt709_422p10.mov", 192, 108, L"bt709", L"tv", L"bt709"},
    {"dnxhr.mov", 256, 144, L"bt709", L"tv", L"unknown"},
    {"mjpeg_yuvj.avi", 192, 108, L"bt470bg", L"pc", L"unknown"},
    {"untagged_720.mkv", 1280, 720, L"bt709", L"tv", L"unknown"},
    {"untagged_240.mkv", 320, 240, L"smpte170m", L"tv", L"unknown"},
    // A matrix that cannot be (RGB on YUV, reserved) falls back to the guess.
    {"rgb_on_yuv.mp4", 192, 108, L"smpte170m", L"tv", L"unknown"},
    {"reserved.mp4", 192, 108, L"smpte170m", L"tv", L"unknown"},
};

class Colour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colour, MatchesFfmpegsOwnConversionWithinThree) {
    const ColourCase& c = GetParam();
    ExpectFirstPictureMatchesFfmpeg(c.name, c.name, c.width, c.height);
}

TEST_P(Colour, PublishesTheDescriptionItConvertsWith) {
    const ColourCase& c = GetParam();
    auto [reader, info] = OpenWithInfo(c.name);
    ASSERT_TRUE(info);
    EXPECT_EQ(Text(info.Get(), S::kSource_ColorMatrix), c.matrix);
    EXPECT_EQ(Text(info.Get(), S::kSource_ColorRange), c.range);
    EXPECT_EQ(Text(info.Get(), S::kSource_ColorTransfer), c.transfer);
}

INSTANTIATE_TEST_SUITE_P(Files, Colour, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(HdrColour, PublishesTheTransferAndPrimaries) {
    const struct {
        const char* name;
        const wchar_t* transfer;
    } files[] = {{"pq.mkv", L"smpte2084"}, {"hlg.mkv", L"arib-std-b67"}};
    for (const auto& f : files) {
        HRESULT hr = E_FAIL;
        auto reader = Open(f.name, &hr);
        ASSERT_EQ(hr, S_OK) << f.name;
        CMoxComPtr<IMoxProperties> info;
        ASSERT_EQ(reader->GetMediaInfo(info.Out()), S_OK);
        EXPECT_EQ(Text(info.Get(), S::kSource_ColorTransfer), f.transfer);
        EXPECT_EQ(Text(info.Get(), S::kSource_ColorPrimaries), L"bt2020");
        EXPECT_EQ(Text(info.Get(), S::kSource_ColorMatrix), L"bt2020nc");
    }
}

}  // namespace
