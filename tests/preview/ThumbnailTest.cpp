// Keyframe thumbnails: the keyframe at or before each time, pictures against ffmpeg's
// own keyframe decode, reduced-resolution decoding, a destroyed keyframe, bad input.
#include <gtest/gtest.h>
#include <cstdlib>
#include "PreviewTestUtil.h"
#include "mox/MoxResults.h"

using namespace previewtest;

namespace {

constexpr std::int32_t kW = 128, kH = 96;
constexpr std::int64_t kSecond = 10000000;

/// Mean absolute difference of the colour bytes of our w x h picture and picture k of
/// ffmpeg's (w x h pictures one after another).
double MeanDiff(const std::uint8_t* ours, std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& ref, int k) {
    const std::uint8_t* theirs = ref.data() + static_cast<std::size_t>(k) * w * h * 4;
    double sum = 0;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) sum += std::abs(ours[i * 4 + c] - theirs[i * 4 + c]);
    return sum / (w * h * 3);
}

struct Strip {
    std::vector<std::uint8_t> bgra;
    std::vector<std::int64_t> shown;
    HRESULT hr = E_FAIL;
};

Strip Thumbs(IMoxPreview* preview, const std::vector<std::int64_t>& times, std::int32_t w, std::int32_t h) {
    Strip s;
    s.bgra.assign(times.size() * static_cast<std::size_t>(w * h * 4), 0);
    s.shown.assign(times.size(), -2);
    s.hr = preview->GetThumbnails(times.data(), static_cast<std::int32_t>(times.size()), w, h, s.bgra.data(), w * 4,
                                  s.shown.data());
    return s;
}

TEST(Thumbnails, EachIsTheKeyframeAtOrBeforeItsTime) {
    for (const char* file : {"gop.mp4", "gop.ts"}) {  // an index by decoding time; none at all
        SCOPED_TRACE(file);
        CMoxComPtr<IMoxPreview> preview = OpenFixture(file);
        const std::vector<std::int64_t> times = {25 * kSecond / 10, 0,        kSecond - 1, 2 * kSecond,
                                                 79 * kSecond / 10, -kSecond, 60 * kSecond};
        const std::vector<std::int64_t> keys = {2 * kSecond, 0, 0, 2 * kSecond, 7 * kSecond, 0, 7 * kSecond};
        Strip s = Thumbs(preview.Get(), times, kW, kH);
        ASSERT_EQ(s.hr, S_OK) << LastError(preview.Get());
        EXPECT_EQ(s.shown, keys);
        const std::vector<std::uint8_t> ref = ReadBytes(Fixture("gop.mp4.keys.bgra"));
        ASSERT_EQ(ref.size(), 8u * kW * kH * 4);
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_LT(MeanDiff(s.bgra.data() + i * kW * kH * 4, kW, kH, ref, static_cast<int>(keys[i] / kSecond)), 2.0)
                << i;
    }
}

TEST(Thumbnails, SmallSizesDecodeAtReducedResolution) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("gop.mkv");  // MPEG-4 part 2 offers lowres
    const std::vector<std::int64_t> times = {35 * kSecond / 10, 5 * kSecond, kSecond / 2};
    Strip s = Thumbs(preview.Get(), times, 32, 24);
    ASSERT_EQ(s.hr, S_OK) << LastError(preview.Get());
    // This encoder puts its keyframes at 0, 1.08, 2.04, 3.00, 3.96, 4.92 ... s.
    EXPECT_EQ(s.shown, (std::vector<std::int64_t>{3 * kSecond, 492 * kSecond / 100, 0}));
    // The pictures are the decoder's own at a quarter of the size, as ffmpeg -lowres 2
    // decodes them.
    const std::vector<std::uint8_t> low = ReadBytes(Fixture("gop.mkv.lowres2.bgra"));
    ASSERT_EQ(low.size(), 9u * 32 * 24 * 4);
    const int ordinals[] = {3, 5, 0};
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_LT(MeanDiff(s.bgra.data() + i * 32 * 24 * 4, 32, 24, low, ordinals[i]), 1.0) << i;
    const std::vector<std::uint8_t> ref = ReadBytes(Fixture("gop.mkv.keys.bgra"));
    ASSERT_EQ(ref.size(), 9u * kW * kH * 4);
    // A larger size after a small one reopens the decoder at full resolution.
    Strip big = Thumbs(preview.Get(), {5 * kSecond}, kW, kH);
    ASSERT_EQ(big.hr, S_OK);
    EXPECT_LT(MeanDiff(big.bgra.data(), kW, kH, ref, 5), 2.0);
}

TEST(Thumbnails, ShrunkPicturesWithoutDeblockingStayThePicture) {
    // H.264 has no reduced resolution: shrunk to a quarter, the deblocking is skipped,
    // and the pictures stay those of ffmpeg's full decode shrunk alike (bicubic).
    CMoxComPtr<IMoxPreview> preview = OpenFixture("gop.mp4");
    const std::vector<std::int64_t> times = {0, 3 * kSecond, 6 * kSecond};
    constexpr std::int32_t w = kW / 4, h = kH / 4;
    Strip s = Thumbs(preview.Get(), times, w, h);
    ASSERT_EQ(s.hr, S_OK) << LastError(preview.Get());
    const std::vector<std::uint8_t> ref = ReadBytes(Fixture("gop.mp4.keys32.bgra"));
    ASSERT_EQ(ref.size(), 8u * w * h * 4);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const int key = static_cast<int>(times[i] / kSecond);
        const std::uint8_t* ours = s.bgra.data() + i * w * h * 4;
        EXPECT_LT(MeanDiff(ours, w, h, ref, key), 2.0) << i;
    }
}

TEST(Thumbnails, AKeyframeDestroyedPastRecognitionLeavesThePreviousOne) {
    // The keyframe at 2 s is zeroed: the demuxer no longer sees a keyframe there, so the
    // keyframe at or before 2.5 s is the one at 1 s.
    CMoxComPtr<IMoxPreview> preview = OpenFixture("badkey.mp4");
    const std::vector<std::int64_t> times = {15 * kSecond / 10, 25 * kSecond / 10, 2 * kSecond, 45 * kSecond / 10};
    Strip s = Thumbs(preview.Get(), times, kW, kH);
    ASSERT_EQ(s.hr, S_OK) << LastError(preview.Get());
    EXPECT_EQ(s.shown, (std::vector<std::int64_t>{kSecond, kSecond, kSecond, 4 * kSecond}));
    const std::vector<std::uint8_t> ref = ReadBytes(Fixture("gop.mp4.keys.bgra"));
    EXPECT_LT(MeanDiff(s.bgra.data() + 1 * kW * kH * 4, kW, kH, ref, 1), 2.0);
}

TEST(Thumbnails, AKeyframeThatDoesNotDecodeGivesTheNextOne) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("badjpeg.avi");  // every picture a keyframe; 0.4 s zeroed
    const std::vector<std::int64_t> times = {kSecond / 5, 2 * kSecond / 5, 2 * kSecond / 5 + 1};
    Strip s = Thumbs(preview.Get(), times, 32, 24);
    ASSERT_EQ(s.hr, S_OK) << LastError(preview.Get());
    EXPECT_EQ(s.shown, (std::vector<std::int64_t>{kSecond / 5, 11 * kSecond / 25, 11 * kSecond / 25}));
}

TEST(Thumbnails, BadArgumentsAreRefused) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("gop.mp4");
    std::vector<std::uint8_t> bgra(16 * 16 * 4 * 2);
    std::int64_t times[2] = {0, kSecond};
    struct Case {
        std::int32_t count, w, h, stride;
    };
    const Case cases[] = {{0, 16, 16, 64}, {-1, 16, 16, 64},     {4097, 16, 16, 64}, {1, 0, 16, 64},
                          {1, 16, -3, 64}, {1, 5000, 16, 20000}, {1, 16, 16, 63},    {1, 16, 16, -64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(preview->GetThumbnails(times, c.count, c.w, c.h, bgra.data(), c.stride, nullptr), E_INVALIDARG);
        EXPECT_FALSE(LastError(preview.Get()).empty());
    }
    EXPECT_EQ(preview->GetThumbnails(nullptr, 1, 16, 16, bgra.data(), 64, nullptr), E_POINTER);
    EXPECT_EQ(preview->GetThumbnails(times, 1, 16, 16, nullptr, 64, nullptr), E_POINTER);
    EXPECT_EQ(preview->GetThumbnails(times, 2, 16, 16, bgra.data(), 64, nullptr), S_OK);  // shown may be null
}

TEST(Thumbnails, AFileWithoutVideoIsRefused) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("noise.m4a");
    std::vector<std::uint8_t> bgra(16 * 16 * 4);
    std::int64_t time = 0;
    EXPECT_EQ(preview->GetThumbnails(&time, 1, 16, 16, bgra.data(), 64, nullptr), MOX_E_MEDIA);
    EXPECT_NE(LastError(preview.Get()).find("no video stream"), std::string::npos);
}

}  // namespace
