// What a frame of a long timeline costs the framework: N colour clips of 6 frames cut one
// after another, each wrapped in a plain timeline of its own (as a host wraps its inputs),
// played frame by frame (Prepare, Render, Advance) into a tiny target, and random jumps
// into it. With 20 and 2,000 clips: a frame whose clips did not change should cost the
// same whatever the number of clips in the timeline.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"

using namespace rendertest;

namespace {
constexpr std::int32_t kClipFrames = 6;

struct WrappedTimeline {
    Held<CMoxTimelineBase> top = MakePlain();
    std::vector<Held<CMoxTimelineBase>> wrappers;
    std::vector<Held<CColourClip>> clips;
    std::int32_t frames = 0;

    explicit WrappedTimeline(int count) {
        top.props()->SetRational(MoxKey::Render::kRender_Framerate, MoxRational{30, 1});
        top.props()->SetSize(MoxKey::Render::kRender_Size, MoxSize{64, 36});
        for (int i = 0; i < count; ++i) {
            clips.push_back(
                Make<CColourClip>(0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8), std::int16_t{0}));
            wrappers.push_back(MakePlain());
            IMoxProperties* wrapper = wrappers.back().props();
            wrapper->SetRational(MoxKey::Render::kRender_Framerate, MoxRational{30, 1});
            Place(wrapper, 1, i * kClipFrames, kClipFrames);
            Place(clips.back().props(), 1, 0, kClipFrames);
            wrappers.back()->AppendClip(clips.back().timeline.Get());
            top->AppendClip(wrappers.back().timeline.Get());
        }
        frames = count * kClipFrames;
    }
};

void PlayStraight(benchmark::State& state) {
    WrappedTimeline timeline(static_cast<int>(state.range(0)));
    CMoxComPtr<IMoxRender> render = VideoOf(timeline.top.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 36);
    render->Seek(0, nullptr);
    std::int32_t frame = 0;
    for (auto _ : state) {
        render->Prepare(target.Get());
        render->Render(target.Get());
        render->Advance(1, nullptr);
        if (++frame == timeline.frames) {
            state.PauseTiming();
            render->Seek(0, nullptr);
            frame = 0;
            state.ResumeTiming();
        }
    }
    render->Close();
    DrainExecutor();
}

void JumpAround(benchmark::State& state) {
    WrappedTimeline timeline(static_cast<int>(state.range(0)));
    CMoxComPtr<IMoxRender> render = VideoOf(timeline.top.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 36);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> anywhere(0, timeline.frames - 1);
    for (auto _ : state) {
        render->Seek(anywhere(random), nullptr);
        render->Prepare(target.Get());
        render->Render(target.Get());
    }
    render->Close();
    DrainExecutor();
}
}  // namespace

BENCHMARK(PlayStraight)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(JumpAround)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
