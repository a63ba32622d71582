// The source timeline over the picture facts: an upright kSource_Size / kRender_Size for
// a file recorded sideways, the rotation and colour description published, the host's
// kSource_AutoRotate honoured at open.
#include "../source/SourceHost.h"

using namespace sourcetest;

namespace {

namespace S = MoxKey::Source;

// The tests set a path on a new source timeline and read back the properties it publishes. Each
// test opens its own timeline, so they can run in any order. An option that affects opening has to
// be set before the path, because SetPath does the open that fills in the values read afterwards.
std::wstring PictureFixture(const char* name) { return Wide(Fixture(std::string("picture/") + name)); }

TEST(SourcePictures, ASidewaysRecordingPublishesItsUprightSizeAndRotation) {
    auto timeline = NewSource();
    ASSERT_TRUE(timeline);
    ASSERT_EQ(SetPath(timeline.Get(), PictureFixture("turn90.mp4")), S_OK);
    auto props = PropsOf(timeline.Get());
    // The file stores 192x108 pictures. A quarter turn swaps the sides, so both the source size
    // and the render size come out as 108x192.
    MoxSize size = GetSize(props.Get(), S::kSource_Size);
    EXPECT_EQ(size.cx, 108);
    EXPECT_EQ(size.cy, 192);
    size = GetSize(props.Get(), MoxKey::Render::kRender_Size);
    EXPECT_EQ(size.cx, 108);
    EXPECT_EQ(size.cy, 192);
    EXPECT_EQ(GetInt(props.Get(), S::kSource_Rotation), 90);
    EXPECT_EQ(GetInt(props.Get(), MoxKey::Render::kRender_RotationAngle, 0), 0);  // the host's own transform
    EXPECT_EQ(GetString(props.Get(), S::kSource_ColorRange), L"tv");
    EXPECT_EQ(GetString(props.Get(), S::kSource_FieldOrder), L"progressive");
}

TEST(SourcePictures, AutoRotateOffKeepsTheStoredSize) {
    auto timeline = NewSource();
    ASSERT_TRUE(timeline);
    auto props = PropsOf(timeline.Get());
    // This must come before SetPath: the option is honoured at open, and the sizes checked below
    // are those of that open.
    ASSERT_EQ(props->SetInt(S::kSource_AutoRotate, 0), S_OK);
    ASSERT_EQ(SetPath(timeline.Get(), PictureFixture("turn90.mp4")), S_OK);
    MoxSize size = GetSize(props.Get(), S::kSource_Size);
    EXPECT_EQ(size.cx, 192);
    EXPECT_EQ(size.cy, 108);
    // The angle is still reported when the turn is not applied, so a host that switched it off can
    // still tell how the 192x108 picture should be turned.
    EXPECT_EQ(GetInt(props.Get(), S::kSource_Rotation), 90);
}

TEST(SourcePictures, AColourDescriptionIsPublished) {
    auto timeline = NewSource();
    ASSERT_TRUE(timeline);
    ASSERT_EQ(SetPath(timeline.Get(), PictureFixture("pq.mkv")), S_OK);
    auto props = PropsOf(timeline.Get());
    EXPECT_EQ(GetString(props.Get(), S::kSource_ColorMatrix), L"bt2020nc");
    EXPECT_EQ(GetString(props.Get(), S::kSource_ColorPrimaries), L"bt2020");
    EXPECT_EQ(GetString(props.Get(), S::kSource_ColorTransfer), L"smpte2084");
}

}  // namespace
