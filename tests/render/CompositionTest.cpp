// Composition with real pixels and samples: a plain timeline composes colour clips into
// regions and through transitions, and plays the top tone where clips overlap.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"

using namespace rendertest;
namespace R = MoxKey::Render;
namespace T = MoxKey::Transition;

namespace {
// The two colours differ in each of the three low bytes, and not in the same direction: the lowest
// falls from 192 to 32 while the others rise. A blend that mixes up channels or runs backwards
// therefore shows.
constexpr std::uint32_t kGoing = 0xFF2040C0u;   // the lower clip
constexpr std::uint32_t kComing = 0xFFC08020u;  // the upper clip
// Both sides divide by 4, so quarter regions and quarter steps of a wipe end on whole pixels: 16
// across and 12 down.
constexpr std::int32_t kWidth = 64, kHeight = 48;

// A plain timeline at 25 fps with a lower and an upper colour clip over frames 0 .. 9.
struct TwoClips {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> lower = Make<CColourClip>(kGoing, std::int16_t{1000});
    Held<CColourClip> upper = Make<CColourClip>(kComing, std::int16_t{3000});
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);

    // The upper clip gets its own settings before it is appended, and its level 2 places it over
    // the lower clip's level 1.
    explicit TwoClips(const std::function<void(IMoxProperties*)>& setUpper, std::int32_t upperLength = 10) {
        Place(lower.props(), 1, 0, 10);
        Place(upper.props(), 2, 0, upperLength);
        setUpper(upper.props());
        timeline->AppendClip(lower.timeline.Get());
        timeline->AppendClip(upper.timeline.Get());
    }
    // Renders every frame from 0 and hands each target to check.
    void Play(std::int32_t frames, const std::function<void(std::int32_t, IMoxFrame*)>& check) {
        // Prepare and Render both work at the current position, so the advance comes last, after
        // the check. A failed ASSERT here leaves only Play; the calling test goes on.
        CMoxComPtr<IMoxRender> render = VideoOf(timeline.timeline.Get());
        ASSERT_EQ(render->Seek(0, nullptr), S_OK);
        for (std::int32_t f = 0; f < frames; ++f) {
            ASSERT_EQ(render->Prepare(target.Get()), S_OK) << "frame " << f;
            ASSERT_EQ(render->Render(target.Get()), S_OK) << "frame " << f;
            check(f, target.Get());
            render->Advance(1, nullptr);
        }
    }
};

void SetTransition(IMoxProperties* p, const wchar_t* id) {
    p->SetInt(T::kTransition_Enable, 1);
    p->SetString(T::kTransition_ID, id);
    // The range is in milliseconds: 160 are four frames of 40, so the progress at frame f is f / 4
    // and reaches 1 at frame 4.
    p->SetRange(T::kTransition_RangeTime, MoxRange{0, 160});  // frames 0 .. 4 at 25 fps
}

// The result is signed because callers subtract channels: 32 - 192 must give -160, where unsigned
// values would wrap round.
int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
}  // namespace

TEST(Composition, UpperClipFillsExactlyItsRegion) {
    // The region is x, y, width and height as fractions of the picture: columns 16 to 47 and rows
    // 12 to 35. The probes take its corners, its middle, and pixels just outside each edge.
    TwoClips clips([](IMoxProperties* p) { p->SetRectF(R::kRender_Region, MoxRectF{0.25f, 0.25f, 0.5f, 0.5f}); });
    clips.Play(1, [](std::int32_t, IMoxFrame* target) {
        struct Probe {
            std::int32_t x, y;
            std::uint32_t expected;
        } probes[] = {
            {16, 12, kComing}, {47, 12, kComing}, {16, 35, kComing}, {47, 35, kComing},
            {32, 24, kComing}, {15, 12, kGoing},  {48, 12, kGoing},  {16, 11, kGoing},
            {16, 36, kGoing},  {47, 36, kGoing},  {0, 0, kGoing},    {63, 47, kGoing},
        };
        for (const Probe& p : probes) EXPECT_EQ(PixelAt(target, p.x, p.y), p.expected) << p.x << "," << p.y;
    });
}

TEST(Composition, CrossFadeMovesFromTheLowerToTheUpperColour) {
    TwoClips clips([](IMoxProperties* p) { SetTransition(p, L"crossfade"); });
    clips.Play(6, [](std::int32_t f, IMoxFrame* target) {
        // Frame 5 lies past the transition, so the progress is capped at 1 and the upper colour
        // must stay. At frame 1 the lowest channel should be 192 - 160 x 0.25 = 152, give or take
        // 2 for rounding.
        const double progress = std::min(1.0, f / 4.0);
        const std::uint32_t got = PixelAt(target, 10, 10);
        for (int shift : {0, 8, 16}) {
            const double expected = Channel(kGoing, shift) +
                                    (Channel(kComing, shift) - Channel(kGoing, shift)) * progress;
            EXPECT_NEAR(Channel(got, shift), expected, 2.0) << "frame " << f << " shift " << shift;
        }
    });
}

TEST(Composition, EachWipeEdgeStandsWhereItsProgressSays) {
    // For an edge at e along the wipe's axis: a pixel the coming picture has reached and
    // the first one it has not.
    struct Wipe {
        const wchar_t* id;
        bool vertical;
        bool fromStart;  // the edge enters at x = 0 (or y = 0)
    } wipes[] = {{L"wipe-right", false, true},
                 {L"wipe-left", false, false},
                 {L"wipe-down", true, true},
                 {L"wipe-up", true, false}};
    for (const Wipe& w : wipes) {
        SCOPED_TRACE(std::string(w.id, w.id + std::wcslen(w.id)));
        TwoClips clips([&](IMoxProperties* p) { SetTransition(p, w.id); });
        clips.Play(4, [&](std::int32_t f, IMoxFrame* target) {
            // At frame 0 nothing is covered, so the reached pixel would be -1 or 64, outside the
            // picture. Play stops before frame 4 for the same reason, as no uncovered pixel is
            // left then.
            if (f == 0) return;
            const std::int32_t extent = w.vertical ? kHeight : kWidth;
            // At frame 1 a horizontal wipe covers 16 of 64 columns. From the left, column 15 is
            // reached and 16 is not; from the right, 48 is reached and 47 is not.
            const std::int32_t covered = static_cast<std::int32_t>(std::lround(f / 4.0 * extent));
            const std::int32_t reached = w.fromStart ? covered - 1 : extent - covered;
            const std::int32_t notYet = w.fromStart ? covered : extent - covered - 1;
            auto at = [&](std::int32_t v) { return w.vertical ? PixelAt(target, 5, v) : PixelAt(target, v, 5); };
            EXPECT_EQ(at(reached), kComing) << "frame " << f;
            EXPECT_EQ(at(notYet), kGoing) << "frame " << f;
        });
    }
}

TEST(Composition, EmptyTransitionIdComposesAsWithoutATransition) {
    // A running cross-fade would show the lower colour at frame 0 and blends at frames 1 and 2, so
    // the pure upper colour on all three tells that none took place.
    TwoClips clips([](IMoxProperties* p) { SetTransition(p, L""); });
    clips.Play(3,
               [](std::int32_t f, IMoxFrame* target) { EXPECT_EQ(PixelAt(target, 10, 10), kComing) << "frame " << f; });
}

// The upper clip ends after frame 4 and the loop runs to frame 7, so both the sum and the lower
// tone alone are checked. The peaks add up to at most 4000, far from the 16-bit limits, so
// saturation plays no part.
TEST(Composition, OverlappingClipsAreMixed) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> lower = Make<CColourClip>(kGoing, std::int16_t{1000});
    Held<CColourClip> upper = Make<CColourClip>(kComing, std::int16_t{3000});
    Place(lower.props(), 1, 0, 10);
    Place(upper.props(), 2, 0, 5);
    timeline->AppendClip(lower.timeline.Get());
    timeline->AppendClip(upper.timeline.Get());
    CMoxComPtr<IMoxRender> render = AudioOf(timeline.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewAudioFrame(7056);
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    for (std::int32_t f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(render->Prepare(target.Get()), S_OK);
        ASSERT_EQ(render->Render(target.Get()), S_OK);
        ASSERT_EQ(target->GetByteCount(), 7056u);
        // The tone's phase counts sample pairs from the start of the timeline, 1764 per frame, so
        // frame 3 begins at pair 5292. A tone restarted at each frame would fail here.
        const std::int64_t first = static_cast<std::int64_t>(f) * 7056 / 4;
        std::vector<std::int16_t> samples(7056 / 2);
        std::memcpy(samples.data(), target->GetData(), 7056);
        // The odd step lands on the left and right channel in turn. Both samples of a pair share
        // one time index, hence i / 2.
        for (std::size_t i = 0; i < samples.size(); i += 97) {
            const std::int64_t n = first + static_cast<std::int64_t>(i / 2);
            const int upperPart = f < 5 ? ToneSample(3000, n) : 0;  // the upper clip ends after frame 4
            ASSERT_EQ(samples[i], ToneSample(1000, n) + upperPart) << "sample " << i;
        }
        render->Advance(1, nullptr);
    }
}
