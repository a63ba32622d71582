// Building the bench's timelines clip by clip through IMoxTimelineBase and IMoxProperties.
#include "Build.h"
#include <chrono>
#include <cmath>

namespace tlbench {
namespace {

namespace R = MoxKey::Render;

// Turns a TimelinePlan into live timeline objects and can cut a plan down to the clips near a span
// of frames. BuildTimeline makes the top timeline and sets its format, then hands the clips to
// AddClip in plan order. AddClip gets an opened and trimmed source from OpenSource, wraps it in a
// plain timeline that carries position, level and crossfade, and appends that to the top. Errors
// travel through the shared Built: the step that fails writes the text, and the callers only pass
// on null or false.
bool SetFormat(IMoxProperties* p, const TimelinePlan& plan, std::int32_t frames) {
    return SUCCEEDED(p->SetSize(R::kRender_Size, MoxSize{plan.width, plan.height})) &&
           SUCCEEDED(p->SetRational(R::kRender_Framerate, plan.fps)) &&
           SUCCEEDED(p->SetRange(R::kRender_RangFrameNumber, MoxRange{0, frames - 1})) &&
           SUCCEEDED(p->SetInt(R::kRender_SampleRate, 44100)) && SUCCEEDED(p->SetInt(R::kRender_Channels, 2)) &&
           SUCCEEDED(p->SetInt(R::kRender_BitsPerSample, 16));
}

// The crossfade runs over the clip's frames [0, frames - 1]: the transition counts
// milliseconds (truncated to frames), its last frame at start + end.
bool SetCrossfade(IMoxProperties* p, std::int32_t frames, double fps) {
    namespace T = MoxKey::Transition;
    // Rounding up keeps the last frame when the milliseconds are truncated back to frames. 12
    // frames at 30 fps give 366.67, so 367 ms, which is frame 11; 366 ms would fall back to frame
    // 10.
    const auto endMs = static_cast<std::int32_t>(std::ceil((frames - 1) * 1000.0 / fps));
    return SUCCEEDED(p->SetInt(T::kTransition_Enable, 1)) && SUCCEEDED(p->SetString(T::kTransition_ID, L"crossfade")) &&
           SUCCEEDED(p->SetRange(T::kTransition_RangeTime, MoxRange{0, endMs}));
}

// Callers put this on the left of a comma operator, so one return statement both records the
// reason and yields their own null or false.
std::string Fail(Built* out, std::size_t clip, const std::string& why) {
    return out->error = "clip " + std::to_string(clip) + ": " + why;
}

CMoxComPtr<IMoxTimelineBase> OpenSource(const TimelinePlan& plan, const ClipPlan& c, std::size_t k, Built* out) {
    CMoxComPtr<IMoxTimelineBase> source = NewTimeline(CLSID_MoxSourceTimeline);
    CMoxComPtr<IMoxProperties> p = PropsOf(source.Get());
    if (!p) return Fail(out, k, "cannot create a source timeline"), nullptr;
    const std::string& path = plan.files[static_cast<std::size_t>(c.file)];
    // Setting the path is the step that can fail on the file itself, so the reason is read from
    // the same property object before it is released.
    if (FAILED(p->SetString(MoxKey::Base::kStrFileFullPath, MoxCommon::Text::FromUtf8(path).c_str())))
        return Fail(out, k, "cannot open " + path + ": " + TextOf(p.Get(), MoxKey::Source::kSource_LastOpenError)),
               nullptr;
    // The range end is inclusive: start 60 and length 30 trim to frames 60 to 89.
    if (FAILED(p->SetRational(R::kRender_Framerate, plan.fps)) || FAILED(p->SetInt(MoxKey::Base::kLevel, 1)) ||
        FAILED(p->SetInt(R::kRender_Position, 0)) ||
        FAILED(p->SetRange(R::kRender_RangFrameNumber, MoxRange{c.start, c.start + c.length - 1})))
        return Fail(out, k, "cannot trim " + path), nullptr;
    return source;
}

bool AddClip(const TimelinePlan& plan, std::size_t k, Built* out) {
    const ClipPlan& c = plan.clips[k];
    CMoxComPtr<IMoxTimelineBase> source = OpenSource(plan, c, k, out);
    if (!source) return false;
    CMoxComPtr<IMoxTimelineBase> clip = NewTimeline(CLSID_MoxTimeline);
    CMoxComPtr<IMoxProperties> p = PropsOf(clip.Get());
    if (!p) return Fail(out, k, "cannot create a plain timeline"), false;
    if (!SetFormat(p.Get(), plan, c.length) || FAILED(p->SetInt(MoxKey::Base::kLevel, c.level)) ||
        FAILED(p->SetInt(R::kRender_Position, c.position)) ||
        (c.fadeIn > 0 && !SetCrossfade(p.Get(), c.fadeIn, plan.Fps())))
        return Fail(out, k, "cannot place the clip"), false;
    if (FAILED(clip->AppendClip(source.Get())) || FAILED(out->top->AppendClip(clip.Get())))
        return Fail(out, k, "cannot append the clip"), false;
    return true;
}

}  // namespace

TimelinePlan ClipsAround(const TimelinePlan& plan, std::int64_t first, std::int64_t last) {
    TimelinePlan out = plan;
    out.clips.clear();
    // Both ends count: a clip at 12 of length 6 covers 12 to 17, so it is kept for first = 17 and
    // dropped for 18. The sum is widened to 64 bits so that it cannot overflow.
    for (const ClipPlan& c : plan.clips)
        if (c.position <= last && std::int64_t{c.position} + c.length - 1 >= first) out.clips.push_back(c);
    return out;
}

bool BuildTimeline(const TimelinePlan& plan, Built* out) {
    const auto start = std::chrono::steady_clock::now();
    out->top = NewTimeline(CLSID_MoxTimeline);
    out->topProps = PropsOf(out->top.Get());
    if (!out->topProps) return out->error = "cannot create a plain timeline (are the modules built?)", false;
    if (!SetFormat(out->topProps.Get(), plan, plan.frames))
        return out->error = "cannot set the timeline's format", false;
    bool ok = true;
    // Stops at the first clip that fails, so its error is not overwritten by a later one.
    for (std::size_t k = 0; ok && k < plan.clips.size(); ++k) ok = AddClip(plan, k, out);
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

}  // namespace tlbench
