// A timeline as a host cuts it: 2,000 short clips one after another, each wrapped in a
// plain timeline of its own. The prepare executor seeks the wrappers on its threads while
// the host plays the timeline straight through and then jumps around in it; every frame
// shows its own clip's colour. Run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"

using namespace rendertest;

namespace {
constexpr int kClips = 2000;
constexpr std::int32_t kClipFrames = 3;

std::uint32_t ColourOf(int i) { return 0xFF000000u | static_cast<std::uint32_t>((i + 1) * 2654435761u >> 8); }

struct Wrapped {
    Held<CMoxTimelineBase> top = MakePlain();
    std::vector<Held<CMoxTimelineBase>> wrappers;
    std::vector<Held<CColourClip>> clips;
    Wrapped() {
        top.props()->SetRational(MoxKey::Render::kRender_Framerate, MoxRational{30, 1});
        for (int i = 0; i < kClips; ++i) {
            clips.push_back(Make<CColourClip>(ColourOf(i), std::int16_t{0}));
            wrappers.push_back(MakePlain());
            // At the top's rate before it is placed: a new rate rescales the position.
            wrappers.back().props()->SetRational(MoxKey::Render::kRender_Framerate, MoxRational{30, 1});
            Place(clips.back().props(), 1, 0, kClipFrames);
            Place(wrappers.back().props(), 1, i * kClipFrames, kClipFrames);
            wrappers.back()->AppendClip(clips.back().timeline.Get());
            top->AppendClip(wrappers.back().timeline.Get());
        }
    }
};

// Prepare and Render of one frame; the number of wrong results and pictures.
int ShowFrame(IMoxRender* render, IMoxFrame* target, std::int32_t frame) {
    int wrong = 0;
    if (render->Prepare(target) != S_OK || render->Render(target) != S_OK) ++wrong;
    if (PixelAt(target, 8, 6) != ColourOf(frame / kClipFrames)) ++wrong;
    return wrong;
}
}  // namespace

TEST(RenderConcurrency, LongWrappedTimelinePlaysStraightAndWithJumps) {
    Wrapped timeline;
    CMoxComPtr<IMoxRender> render = VideoOf(timeline.top.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(16, 12);
    int wrong = 0;
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    for (std::int32_t f = 0; f < kClips * kClipFrames; ++f) {
        wrong += ShowFrame(render.Get(), target.Get(), f);
        render->Advance(1, nullptr);
    }
    EXPECT_EQ(wrong, 0) << "played straight";
    std::mt19937 random(2000);
    std::uniform_int_distribution<std::int32_t> anywhere(0, kClips * kClipFrames - 8);
    for (int jump = 0; jump < 200; ++jump) {
        std::int32_t f = anywhere(random);
        ASSERT_EQ(render->Seek(f, nullptr), S_OK);
        for (int step = 0; step < 6; ++step, ++f) {
            wrong += ShowFrame(render.Get(), target.Get(), f);
            render->Advance(1, nullptr);
        }
    }
    EXPECT_EQ(wrong, 0) << "with jumps";
    EXPECT_EQ(render->Close(), S_OK);
    DrainExecutor();
}
