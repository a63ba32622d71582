// Transitions: choosing one by name, the progress rule (current / (count - 1)), the
// cross-fade's half-way frame, and where each wipe's edge stands.
#include <gtest/gtest.h>
#include <cmath>
#include <cwchar>
#include "PixelTestUtil.h"

using namespace pixeltest;

namespace {

// The two pictures differ in every colour channel, so one pixel tells which is showing. Both are
// opaque, so a mix of them keeps alpha at 255.
constexpr std::uint32_t kGoing = 0xFF204080u;
constexpr std::uint32_t kComing = 0xFFE0C0A0u;

CMoxComPtr<IMoxTransition> Transition(const wchar_t* id, std::int32_t count, std::int32_t current) {
    auto t = Make<IMoxTransition>(CLSID_MoxTransition, IID_IMoxTransition);
    EXPECT_EQ(t->SetId(id), S_OK);
    EXPECT_EQ(t->SetFrameCount(count), S_OK);
    EXPECT_EQ(t->SetCurrentFrame(current), S_OK);
    return t;
}

// Composes the way the video render does: target = mix(target as it stands, region).
CMoxComPtr<IMoxImage> Compose(IMoxTransition* t, std::int32_t width, std::int32_t height) {
    auto target = Image(width, height), region = Image(width, height);
    target->Fill(kGoing);
    region->Fill(kComing);
    EXPECT_EQ(t->SetSize(width, height), S_OK);
    // The target is both the output and the picture beneath, so Compose has to work in place,
    // reading a pixel beneath before overwriting it.
    EXPECT_EQ(t->Compose(target.Get(), region.Get(), target.Get()), S_OK);
    return target;
}

TEST(Transition, KnowsItsNamesAndRefusesOthers) {
    auto t = Make<IMoxTransition>(CLSID_MoxTransition, IID_IMoxTransition);
    for (const wchar_t* id : {L"crossfade", L"wipe-left", L"wipe-right", L"wipe-down", L"wipe-up"}) {
        EXPECT_EQ(t->SetId(id), S_OK);
        wchar_t buffer[32] = {};
        EXPECT_EQ(t->GetId(buffer, 32), S_OK);
        EXPECT_STREQ(buffer, id);
    }
    // Names must match exactly: a capital letter, a bare prefix or a trailing space is enough to
    // be refused.
    for (const wchar_t* id : {L"", L"Crossfade", L"wipe", L"crossfade "}) EXPECT_EQ(t->SetId(id), E_INVALIDARG);
    wchar_t small[4];
    // The last accepted name, wipe-up, needs 8 characters with its terminator, so a buffer of 4 is
    // refused rather than given a shortened name.
    EXPECT_EQ(t->GetId(small, 4), E_INVALIDARG);
    EXPECT_EQ(t->SetId(nullptr), E_POINTER);
    EXPECT_EQ(t->SetFrameCount(0), E_INVALIDARG);
    EXPECT_EQ(t->SetCurrentFrame(-1), E_INVALIDARG);
    EXPECT_EQ(t->SetSize(-1, 5), E_INVALIDARG);
}

TEST(Transition, ComposeWithoutANameFails) {
    auto t = Make<IMoxTransition>(CLSID_MoxTransition, IID_IMoxTransition);
    auto image = Image(2, 2);
    EXPECT_EQ(t->Compose(image.Get(), image.Get(), image.Get()), E_FAIL);
    // The transition still has no name here, so the null check must come before the name check
    // that gives E_FAIL.
    EXPECT_EQ(t->Compose(nullptr, image.Get(), image.Get()), E_POINTER);
}

TEST(Transition, CrossFadeRunsFromThePictureBeneathToTheRegionPicture) {
    const std::int32_t count = 25;
    for (std::int32_t frame : {0, 6, 12, 18, 24, 30}) {
        auto target = Compose(Transition(L"crossfade", count, frame).Get(), 8, 4);
        // Frame 30 lies past the end and is held at 24, giving p = 1. Frame 12 gives p = 0.5, so
        // the lowest channel is expected at (128 + 160) / 2 = 144. The tolerance of 1 below allows
        // for integer rounding.
        const double p = std::min(frame, count - 1) / 24.0;
        for (int c = 0; c < 4; ++c) {
            const double expected = Channel(kGoing, c) * (1 - p) + Channel(kComing, c) * p;
            EXPECT_NEAR(Channel(Pixel(target.Get(), 5, 3), c), expected, 1.0) << "frame " << frame << " channel " << c;
        }
    }
    // The middle frame is the half-way mix; the first and last are the two pictures.
    EXPECT_EQ(Pixel(Compose(Transition(L"crossfade", 5, 2).Get(), 4, 4).Get(), 0, 0), 0xFF808090u);
    EXPECT_EQ(Pixel(Compose(Transition(L"crossfade", 5, 0).Get(), 4, 4).Get(), 3, 3), kGoing);
    EXPECT_EQ(Pixel(Compose(Transition(L"crossfade", 5, 4).Get(), 4, 4).Get(), 3, 3), kComing);
    // With a single frame, count - 1 is zero and the progress rule would divide by it; the
    // expected result is the coming picture at once.
    EXPECT_EQ(Pixel(Compose(Transition(L"crossfade", 1, 0).Get(), 4, 4).Get(), 1, 1), kComing);
}

// Where the coming picture shows: columns (or rows) [begin, end) of the picture.
struct WipeCase {
    const wchar_t* id;
    bool vertical;     // rows move rather than columns
    bool fromFarSide;  // the edge enters at the right (or bottom)
};

TEST(Transition, EachWipeEdgeStandsWhereTheProgressSays) {
    const WipeCase wipes[] = {
        {L"wipe-left", false, true},
        {L"wipe-right", false, false},
        {L"wipe-down", true, false},
        {L"wipe-up", true, true},
    };
    const std::int32_t width = 10, height = 6, count = 5;
    for (const WipeCase& w : wipes)
        for (std::int32_t frame = 0; frame < count; ++frame) {
            // Each frame gets a new transition and freshly filled images, so no result depends on
            // the frame before.
            auto target = Compose(Transition(w.id, count, frame).Get(), width, height);
            const std::int32_t extent = w.vertical ? height : width;
            // Halves round away from zero: frame 1 puts the edge at 2.5, so 3, across the width
            // and at 1.5, so 2, down the height. Rounding halves to even would give 2 columns and
            // fail here.
            const auto edge = static_cast<std::int32_t>(std::lround(frame / 4.0 * extent));
            // For wipe-left at frame 1 the coming picture covers columns 7 to 9. At frame 0 the
            // range is empty, and at frame 4 it is the whole extent.
            const std::int32_t begin = w.fromFarSide ? extent - edge : 0, end = w.fromFarSide ? extent : edge;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int at = w.vertical ? y : x;
                    const bool coming = at >= begin && at < end;
                    ASSERT_EQ(Pixel(target.Get(), x, y), coming ? kComing : kGoing)
                        << "frame " << frame << " at " << x << "," << y;
                }
        }
}

TEST(Transition, SmallerRegionPictureLeavesTheRestOfTheTargetAlone) {
    // Frame 2 of 3 is the last, so progress is 1 and the wipe itself hides nothing; only the
    // region's 3x2 size limits what is drawn.
    auto t = Transition(L"wipe-right", 3, 2);
    auto target = Image(8, 8), region = Image(3, 2), beneath = Image(8, 8);
    beneath->Fill(kGoing);
    region->Fill(kComing);
    // Here the picture beneath is a separate image and the target was never filled, so the kGoing
    // pixels outside the region can only have been copied from beneath. No SetSize call comes
    // first, and Compose must still succeed.
    ASSERT_EQ(t->Compose(target.Get(), region.Get(), beneath.Get()), S_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Pixel(target.Get(), x, y), x < 3 && y < 2 ? kComing : kGoing) << x << "," << y;
}

}  // namespace
