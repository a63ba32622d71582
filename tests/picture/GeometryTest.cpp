// Geometry: pictures turned upright by the rotation the file states (track header, H.264
// message, EXIF) with the size published upright and the rotation published; the key
// that keeps stored orientation; a tilt published, not applied; pixel aspect and display
// size; field order.
#include <gtest/gtest.h>
#include "PictureTestUtil.h"

using namespace picturetest;

namespace {

namespace S = MoxKey::Source;

// Opens files with a stated rotation, pixel shape or field order and checks what the media info
// publishes, in most tests together with the first picture's pixels. The kTurns table drives the
// two parameterised tests, and the single tests cover the exceptions. SizeOf starts from -1 by -1,
// so a size that is never filled in matches no expected one.
MoxSize SizeOf(IMoxProperties* info, const wchar_t* key) {
    MoxSize size{-1, -1};
    info->GetSize(key, &size);
    return size;
}

// The reference names the file whose expected pixels are used, which may belong to another file.
struct TurnCase {
    const char* name;
    const char* reference;
    int width, height;  // upright
    std::int32_t rotation;
};

// Sizes are those after turning: turn90.mp4 is stored as 192 by 108 and expected as 108 by 192.
// For sei90.mp4 the rotation is 270 because the H.264 message counts anticlockwise.
const TurnCase kTurns[] = {
    {"upright.mp4", "upright.mp4", 192, 108, 0},    {"turn90.mp4", "turn90.mp4", 108, 192, 90},
    {"turn180.mp4", "turn180.mp4", 192, 108, 180},  {"turn270.mp4", "turn270.mp4", 108, 192, 270},
    {"sei90.mp4", "sei90.mp4", 108, 192, 270},      {"exif6.jpg", "exif6.jpg", 120, 160, 90},
    {"exif_corrupt.jpg", "still.jpg", 160, 120, 0},  // a broken EXIF block is ignored
};

class Turn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turn, PicturesAreUprightAndMatchFfmpeg) {
    const TurnCase& c = GetParam();
    ExpectFirstPictureMatchesFfmpeg(c.name, c.reference, c.width, c.height);
}

TEST_P(Turn, PublishesTheUprightSizeAndTheRotation) {
    const TurnCase& c = GetParam();
    auto [reader, info] = OpenWithInfo(c.name);
    ASSERT_TRUE(info);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kWidth), c.width);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kHeight), c.height);
    EXPECT_EQ(Int(info.Get(), S::kSource_Rotation), c.rotation);
    // These files have square pixels, so the display size equals the upright size.
    MoxSize display = SizeOf(info.Get(), S::kSource_DisplaySize);
    EXPECT_EQ(display.cx, c.width);
    EXPECT_EQ(display.cy, c.height);
}

INSTANTIATE_TEST_SUITE_P(Files, Turn, ::testing::ValuesIn(kTurns),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(Geometry, AutoRotateOffKeepsTheStoredOrientation) {
    auto reader = mediatest::NewReader();
    CMoxComPtr<IMoxProperties> props;
    ASSERT_EQ(reader->QueryInterface(IID_IMoxProperties, props.OutVoid()), S_OK);
    // The key has to be in place before Open, so the reader is built by hand here instead of with
    // OpenWithInfo, which returns it already opened.
    ASSERT_EQ(props->SetInt(S::kSource_AutoRotate, 0), S_OK);
    ASSERT_EQ(reader->Open(mediatest::Wide(Fixture("turn90.mp4")).c_str()), S_OK);
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(reader->GetMediaInfo(info.Out()), S_OK);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kWidth), 192);
    EXPECT_EQ(Int(info.Get(), S::kSource_Rotation), 90);  // still published
    EXPECT_LE(MaxDifference(Picture(reader.Get(), 192, 108), mediatest::ReadBytes(Fixture("turn90.mp4.stored.rgb"))),
              3);
}

TEST(Geometry, ATiltIsPublishedButNotApplied) {
    auto [reader, info] = OpenWithInfo("turn45.mp4");
    ASSERT_TRUE(info);
    EXPECT_EQ(Int(info.Get(), S::kSource_Rotation), 45);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kWidth), 192);
    // The unturned picture is the reference, so the 45 degrees must leave the pixels as stored.
    EXPECT_LE(MaxDifference(Picture(reader.Get(), 192, 108), Reference("upright.mp4")), 3);
}

TEST(Geometry, NonSquarePixelsPublishTheirAspectAndDisplaySize) {
    auto [reader, info] = OpenWithInfo("hdv.mkv");
    ASSERT_TRUE(info);
    MoxRational aspect{};
    ASSERT_EQ(info->GetRational(S::kSource_PixelAspect, &aspect), S_OK);
    // Cross-multiplying accepts 4:3 in unreduced form too, such as 8:6.
    EXPECT_EQ(aspect.num * 3, aspect.den * 4);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kWidth), 192);  // storage pixels unchanged
    MoxSize display = SizeOf(info.Get(), S::kSource_DisplaySize);
    // The width is stretched by the pixel aspect, 192 * 4 / 3 = 256, and the height stays as
    // stored.
    EXPECT_EQ(display.cx, 256);
    EXPECT_EQ(display.cy, 108);
}

TEST(Geometry, FieldOrderIsPublished) {
    const struct {
        const char* name;
        // "tt" is FFmpeg's name for top field first, both coded and displayed.
        const wchar_t* order;
    } files[] = {{"tff.mkv", L"tt"}, {"hdv.mkv", L"progressive"}};
    for (const auto& f : files) {
        HRESULT hr = E_FAIL;
        auto reader = Open(f.name, &hr);
        ASSERT_EQ(hr, S_OK);
        CMoxComPtr<IMoxProperties> info;
        ASSERT_EQ(reader->GetMediaInfo(info.Out()), S_OK);
        EXPECT_EQ(Text(info.Get(), S::kSource_FieldOrder), f.order) << f.name;
    }
}

}  // namespace
