// Frame plans and the render loops over them.
#include "Frames.h"
#include <algorithm>
#include <random>

namespace moxhost {

// MakePlan turns the options into a checked list of frame numbers, and DriveVideo and DriveAudio
// walk that list through the shared loop in Drive. For each frame the loop seeks if needed, gets a
// target, renders into it and passes it to the sink. The first failure ends the walk, and the
// render is closed either way.
const std::vector<OptionSpec> kFrameOptions = {
    {"start", true}, {"count", true}, {"step", true}, {"order", true}, {"seed", true}};

// This is 16,777,216 frames, or 64 MiB of four-byte frame numbers.
constexpr std::int64_t kMaxPlanFrames = std::int64_t{1} << 24;

int MakePlan(const char* command, const Options& options, std::int32_t total, FramePlan* plan) {
    if (total < 1) return Fail(command, "the file has no frames");
    std::int64_t start = 0, count = 0, step = 1, seed = 1;
    std::string order;
    if (!options.Int("start", 0, total - 1, 0, &start) || !options.Int("step", 1, total, 1, &step) ||
        !options.Int("count", 1, INT32_MAX, total, &count) || !options.Int("seed", 0, INT64_MAX / 2, 1, &seed) ||
        !options.Choice("order", {"sequential", "random"}, &order))
        return kExitUsage;
    // A damaged file can claim 2^31 - 1 frames: its whole plan would take gigabytes.
    const std::int64_t planned = std::min(count, (total - start + step - 1) / step);
    if (planned > kMaxPlanFrames)
        return UsageError(command, std::to_string(planned) + " frames are more than one run renders (" +
                                       std::to_string(kMaxPlanFrames) +
                                       "); choose fewer with --start, --count or --step");
    // With total 10, start 1 and step 3 the formula above gives (10 - 1 + 3 - 1) / 3 = 3, and this
    // loop picks 1, 4 and 7. The 64-bit counter keeps f += step from overflowing near the end of
    // the 32-bit range.
    for (std::int64_t f = start, n = 0; f < total && n < count; f += step, ++n)
        plan->order.push_back(static_cast<std::int32_t>(f));
    // A count past the end renders what there is: the frames up to the last one.
    if (options.Has("count") && static_cast<std::int64_t>(plan->order.size()) < count)
        Note(command, "--count " + std::to_string(count) + " goes past the end (" + std::to_string(total) +
                          " frames): " + std::to_string(plan->order.size()) + " frames are rendered");
    // Shuffled only after the frames are chosen, so the order changes but not the set. The seed
    // defaults to 1, which makes a plain random run repeatable.
    if (order == "random")
        std::shuffle(plan->order.begin(), plan->order.end(), std::mt19937_64(static_cast<std::uint64_t>(seed)));
    return kExitOk;
}

namespace {

bool RenderChecked(IMoxRender* render, IMoxFrame* target, std::int32_t frame, const RenderCheck& check,
                   std::string* error) {
    if (!check) return RenderOne(render, target, error);
    const HRESULT prepared = render->Prepare(target);
    const HRESULT rendered = SUCCEEDED(prepared) ? render->Render(target) : prepared;
    // Advances even after a failed frame, because Drive counts on the render standing at frame + 1
    // if the check lets the frame pass.
    render->Advance(1, nullptr);
    return check(frame, rendered, error);
}

bool Drive(IMoxRender* render, const FramePlan& plan, const std::function<CMoxComPtr<IMoxFrame>(std::int32_t)>& target,
           const FrameSink& sink, std::string* error, const RenderCheck& check = {}) {
    std::int32_t next = -1;  // where the render stands after the last Advance
    for (std::int32_t frame : plan.order) {
        // No frame is -1, so the first one always seeks, even frame 0. After that, step 1 in
        // sequence needs no seek, while step 2 seeks for each frame.
        if (frame != next && !SeekTo(render, frame, error)) return false;
        CMoxComPtr<IMoxFrame> into = target(frame);
        if (!into) return *error = "cannot create a frame", false;
        if (!RenderChecked(render, into.Get(), frame, check, error)) return false;
        // The sink sets its own error text; nothing is filled in here.
        if (!sink(frame, into.Get())) return false;
        next = frame + 1;
    }
    return true;
}

}  // namespace

bool DriveVideo(IMoxRender* render, const FramePlan& plan, std::int32_t width, std::int32_t height,
                const FrameSink& sink, std::string* error, const RenderCheck& check) {
    // One target serves all frames, so a sink must take what it needs before it returns. A null
    // target is reported by Drive.
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(width, height);
    const bool ok = Drive(
        render, plan, [&](std::int32_t) { return target; }, sink, error, check);
    render->Close();
    return ok;
}

bool DriveAudio(IMoxRender* render, const FramePlan& plan, const MoxRational& rate, const FrameSink& sink,
                std::string* error) {
    // Each frame gets a new target because the byte count is worked out per frame.
    const bool ok = Drive(
        render, plan, [&](std::int32_t frame) { return NewAudioFrame(AudioFrameBytes(render, frame, rate)); }, sink,
        error);
    render->Close();
    return ok;
}

}  // namespace moxhost
