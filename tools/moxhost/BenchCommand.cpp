// moxhost bench: drives the renders as framemd5 does, keeps nothing, and prints frames
// per second of sequential video and of audio, the latency of random seeks, and with
// --scrub the scrub patterns of an editor's user (ScrubBench.cpp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include "Frames.h"
#include "ScrubBench.h"

namespace moxhost {
namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time as a fraction of a second since the given point, read from a steady clock so that a
// change of the system time cannot distort a measurement.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Plans frames 0 to count - 1 in ascending order, so 3 gives 0, 1, 2; a count of zero gives an
// empty plan.
FramePlan Sequential(std::int32_t count) {
    FramePlan plan;
    for (std::int32_t f = 0; f < count; ++f) plan.order.push_back(f);
    return plan;
}

bool BenchVideo(Source& source, std::int32_t count, std::string* error) {
    // The clock starts before the render is obtained, so the rate includes that setup as well as
    // the frames; it weighs more when count is small.
    const auto start = Clock::now();
    if (!DriveVideo(
            VideoRenderOf(source.timeline.Get()).Get(), Sequential(count), source.width, source.height,
            [](std::int32_t, IMoxFrame*) { return true; }, error))
        return false;
    std::printf("video: %d frames, %.1f frames/s\n", count, count / Seconds(start));
    return true;
}

bool BenchAudio(Source& source, std::int32_t count, std::string* error) {
    const auto start = Clock::now();
    if (!DriveAudio(
            AudioRenderOf(source.timeline.Get()).Get(), Sequential(count), source.rate,
            [](std::int32_t, IMoxFrame*) { return true; }, error))
        return false;
    std::printf("audio: %d frames, %.1f frames/s\n", count, count / Seconds(start));
    return true;
}

// Each seek is timed until the frame sought has been rendered.
bool BenchSeek(Source& source, std::int32_t count, std::string* error) {
    CMoxComPtr<IMoxRender> render = VideoRenderOf(source.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(source.width, source.height);
    // The fixed start value makes every run seek to the same frames of a given file, which keeps
    // results comparable.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<double> ms;
    for (std::int32_t i = 0; i < count; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the upper 31 bits, whose low end varies better than that of the raw
        // state, and the remainder fits an int32. A source.frames of zero would divide by zero,
        // which RunBench rules out beforehand.
        const auto frame = static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(source.frames));
        const auto start = Clock::now();
        if (!SeekTo(render.Get(), frame, error) || !RenderOne(render.Get(), target.Get(), error)) return false;
        ms.push_back(Seconds(start) * 1000.0);
    }
    render->Close();
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    // Needs at least one measurement, as does the mean above. With 200 sorted times the index is
    // 180, the 181st smallest; with one it is 0.
    std::printf("seek: %d random seeks, mean %.2f ms, p90 %.2f ms\n", count, mean, ms[ms.size() * 9 / 10]);
    return true;
}

}  // namespace

int RunBench(const Args& args) {
    const char* name = "bench";
    Options options;
    if (!options.Parse(
            name,
            {{"video", false}, {"audio", false}, {"seek", false}, {"scrub", false}, {"pattern", true}, {"count", true}},
            args, 1, 1))
        return kExitUsage;
    if (options.Has("pattern") && (!options.Has("scrub") || !IsScrubPattern(options.Text("pattern"))))
        return UsageError(name, "--pattern goes with --scrub and is one of " + ScrubPatternNames());
    Source source;
    std::string error;
    if (!OpenSource(options.Positional()[0], {}, &source, &error)) return Fail(name, error);
    // Has to precede the count option, whose range runs from 1 to this number, and the modulo in
    // BenchSeek.
    if (source.frames < 1) return Fail(name, "the file has no frames");
    std::int64_t count = 0;
    if (!options.Int("count", 1, source.frames, source.frames, &count)) return kExitUsage;
    // True only when no kind of test was named. Scrubbing is never part of this default, yet
    // asking for it alone switches the other three off.
    const bool all = !options.Has("video") && !options.Has("audio") && !options.Has("seek") && !options.Has("scrub");
    const std::string& path = options.Positional()[0];
    if ((options.Has("video") || options.Has("seek") || options.Has("scrub")) && !source.hasVideo)
        return Fail(name, path + " has no video stream");
    if (options.Has("audio") && !source.hasAudio) return Fail(name, path + " has no audio stream");
    const auto n = static_cast<std::int32_t>(count);
    bool ok = true;
    // Each step runs only while ok holds, so the first failure skips the rest and its message is
    // the one reported.
    if ((all || options.Has("video")) && source.hasVideo) ok = ok && BenchVideo(source, n, &error);
    if ((all || options.Has("audio")) && source.hasAudio) ok = ok && BenchAudio(source, n, &error);
    if ((all || options.Has("seek")) && source.hasVideo) ok = ok && BenchSeek(source, std::min(n, 200), &error);
    if (options.Has("scrub") && source.hasVideo) ok = ok && BenchScrub(source, options.Text("pattern"), &error);
    if (!source.hasVideo && !source.hasAudio) return Fail(name, "the file has neither video nor audio");
    return ok ? kExitOk : Fail(name, error);
}

}  // namespace moxhost
