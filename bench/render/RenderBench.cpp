// Frames per second of a plain timeline's video render composing two colour clips into a
// 1920 x 1080 target (the framework's own cost plus the runtime's pixels), and into a tiny
// one; and of its audio render over one, two and four tone clips.
#include <benchmark/benchmark.h>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"

using namespace rendertest;

namespace {
void ComposeTwoClips(benchmark::State& state, const MoxRectF upperRegion, std::int32_t width, std::int32_t height) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> lower = Make<CColourClip>(0xFF2040C0u, std::int16_t{0});
    Held<CColourClip> upper = Make<CColourClip>(0xFFC08020u, std::int16_t{0});
    Place(lower.props(), 1, 0, 1 << 20);
    Place(upper.props(), 2, 0, 1 << 20);
    upper.props()->SetRectF(MoxKey::Render::kRender_Region, upperRegion);
    upper.props()->SetInt(MoxKey::Render::kRender_NoCover, 1);  // both clips are drawn
    timeline->AppendClip(lower.timeline.Get());
    timeline->AppendClip(upper.timeline.Get());
    CMoxComPtr<IMoxRender> render = VideoOf(timeline.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(width, height);
    render->Seek(0, nullptr);
    for (auto _ : state) {
        render->Prepare(target.Get());
        render->Render(target.Get());
        render->Advance(1, nullptr);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK_CAPTURE(ComposeTwoClips, Full1080p, MoxRectF{0, 0, 1, 1}, 1920, 1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ComposeTwoClips, QuarterRegion1080p, MoxRectF{0.25f, 0.25f, 0.5f, 0.5f}, 1920, 1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Tiny pictures: what is left is the framework's own cost per frame.
BENCHMARK_CAPTURE(ComposeTwoClips, Tiny16x16, MoxRectF{0, 0, 1, 1}, 16, 16)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Prepare, Render and Advance of the timeline's audio render, frame after frame (25 fps:
// 7056 bytes a frame).
void PlaySound(benchmark::State& state, IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render = AudioOf(timeline);
    CMoxComPtr<IMoxFrame> target = NewAudioFrame(7056);
    render->Seek(0, nullptr);
    for (auto _ : state) {
        render->Prepare(target.Get());
        render->Render(target.Get());
        render->Advance(1, nullptr);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Over tone clips: one audible clip is the path every single-track project takes.
void SoundOfClips(benchmark::State& state) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    std::vector<Held<CColourClip>> clips;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        clips.push_back(Make<CColourClip>(0xFF000000u, static_cast<std::int16_t>(4000 + 1000 * i)));
        Place(clips.back().props(), static_cast<std::int32_t>(i + 1), 0, 1 << 20);
        timeline->AppendClip(clips.back().timeline.Get());
    }
    PlaySound(state, timeline.timeline.Get());
}
BENCHMARK(SoundOfClips)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Over silent clips (plain audio renders without children): what is left is the
// framework's and the post-processor's own cost per frame.
void SilenceOfClips(benchmark::State& state) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    std::vector<Held<CProbeTimeline>> clips;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        clips.push_back(Make<CProbeTimeline>());
        clips.back().props()->SetGuid(MoxKey::Base::kCLSID, CLSID_TestColourClip);  // not plain: keeps its range
        Place(clips.back().props(), static_cast<std::int32_t>(i + 1), 0, 1 << 20);
        clips.back().props()->SetInt(MoxKey::Render::kRender_AudioEnable, 1);
        timeline->AppendClip(clips.back().timeline.Get());
    }
    PlaySound(state, timeline.timeline.Get());
}
BENCHMARK(SilenceOfClips)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
