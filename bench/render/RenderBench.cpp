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

// A 1080p logo with alpha (transparent but for a 400 x 200 opaque block, so the blend's
// short cuts apply as they do to a real logo) over a wrapped 1080p clip, against the clip
// alone: what a picture with alpha adds to a frame. The logo copies its picture in each
// frame, as a source copies a still the reader keeps converted.
class CLogoRender : public CColourVideoRender {
public:
    CLogoRender(IUnknown* outer, std::int32_t width, std::int32_t height) : CColourVideoRender(outer, 0) {
        m_picture = NewVideoFrame(width, height);
        CMoxComPtr<IMoxImage> image = moxshared::ImageOf(m_picture.Get());
        for (std::int32_t y = 80; y < 280 && y < height; ++y)
            for (std::int32_t x = 1400; x < 1800 && x < width; ++x)
                reinterpret_cast<std::uint32_t*>(image->GetBits() +
                                                 static_cast<std::ptrdiff_t>(y) * image->GetStride())[x] = 0xFFFF2828u;
    }
    HRESULT WillRender(IMoxFrame* frame) override {
        CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
        return image ? image->CopyFrom(moxshared::ImageOf(m_picture.Get()).Get()) : E_POINTER;
    }
    std::int64_t OpaqueUntil(std::int32_t frame) override { return frame; }  // never opaque

private:
    CMoxComPtr<IMoxFrame> m_picture;
};

class CLogoClip : public CColourClip {
public:
    CLogoClip() : CColourClip(0, 0) {}

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override {
        if (kind == RenderKind::kVideo) return NewRender<CLogoRender>(GetOwner(), out, 1920, 1080);
        return CColourClip::CreateRender(kind, out);
    }
};

// A clip of the timeline in a plain timeline of its own, as moxhost export wraps each.
void AddWrapped(IMoxTimelineBase* timeline, IMoxTimelineBase* clip, std::int32_t level) {
    Held<CMoxTimelineBase> wrapper = MakePlain();
    wrapper.props()->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, 0});
    Place(moxshared::PropertiesOf(clip).Get(), 1, 0, 1 << 20);
    wrapper->AppendClip(clip);
    wrapper.props()->SetInt(MoxKey::Base::kLevel, level);
    wrapper.props()->SetInt(MoxKey::Render::kRender_Position, 0);
    timeline->AppendClip(wrapper.timeline.Get());
}

void ComposeLogo(benchmark::State& state, bool withLogo) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> base = Make<CColourClip>(0xFF2040C0u, std::int16_t{0});
    Held<CLogoClip> logo = Make<CLogoClip>();
    AddWrapped(timeline.timeline.Get(), base.timeline.Get(), 1);
    if (withLogo) AddWrapped(timeline.timeline.Get(), logo.timeline.Get(), 2);
    CMoxComPtr<IMoxRender> render = VideoOf(timeline.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(1920, 1080);
    render->Seek(0, nullptr);
    for (auto _ : state) {
        render->Prepare(target.Get());
        render->Render(target.Get());
        render->Advance(1, nullptr);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(ComposeLogo, ClipAlone1080p, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ComposeLogo, LogoOverClip1080p, true)->Unit(benchmark::kMillisecond)->UseRealTime();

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
