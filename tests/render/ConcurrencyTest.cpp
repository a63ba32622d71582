// The prepare executor seeks preparing clips on its threads while hosts render: run
// under ThreadSanitizer. Two hosts share the one executor of the process.
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "RenderTestClips.h"

using namespace rendertest;

namespace {
constexpr int kClips = 8;
constexpr std::int32_t kFrames = 340;  // the timeline's whole range

std::uint32_t ColourOf(int i) { return 0xFF000000u | static_cast<std::uint32_t>(0x102030 * (i + 1)); }

// Clip i covers [40 i, 40 i + 60) on level i % 3 + 1: the upper clips start while the
// lower ones play, so there is always a clip within the pre-roll.
struct Staggered {
    Held<CMoxTimelineBase> timeline = MakePlain();
    std::vector<Held<CColourClip>> clips;
    Staggered() {
        for (int i = 0; i < kClips; ++i) {
            clips.push_back(Make<CColourClip>(ColourOf(i), std::int16_t{0}));
            Place(clips.back().props(), i % 3 + 1, 40 * i, 60);
            timeline->AppendClip(clips.back().timeline.Get());
        }
    }
    // The colour of the top-most clip covering the frame (level, then position).
    std::uint32_t Expected(std::int32_t frame) const {
        int best = -1;
        for (int i = 0; i < kClips; ++i) {
            if (frame < 40 * i || frame >= 40 * i + 60) continue;
            if (best < 0 || i % 3 > best % 3 || (i % 3 == best % 3 && i > best)) best = i;
        }
        return best < 0 ? 0xFF000000u : ColourOf(best);
    }
};

void Host(Staggered* family, int* failures) {
    CMoxComPtr<IMoxRender> render = VideoOf(family->timeline.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(32, 24);
    if (render->Seek(0, nullptr) != S_OK) ++*failures;
    for (std::int32_t f = 0; f < kFrames; ++f) {
        if (render->Prepare(target.Get()) != S_OK || render->Render(target.Get()) != S_OK) ++*failures;
        if (PixelAt(target.Get(), 16, 12) != family->Expected(f)) ++*failures;
        render->Advance(1, nullptr);
    }
    render->Close();
}
}  // namespace

TEST(RenderConcurrency, ExecutorSeeksPreparingClipsWhileHostsRender) {
    Staggered first, second;
    VideoOf(first.timeline.timeline.Get());  // the executor exists from here on
    IMoxPrepareExecutor* executor = g_pPrepareExecutor.load();
    ASSERT_NE(executor, nullptr);
    const std::int64_t before = executor->GetCompletedCount();
    int failures[2] = {0, 0};
    std::thread a(Host, &first, &failures[0]);
    std::thread b(Host, &second, &failures[1]);
    a.join();
    b.join();
    DrainExecutor();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    // Every clip but the first was preparing once per host.
    EXPECT_GE(executor->GetCompletedCount() - before, 2 * (kClips - 1));
}
