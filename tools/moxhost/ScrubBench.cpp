// The scrub patterns: forward play, stepping back one frame at a time, random jumps, the
// same frame again, and stepping back with the render told so (kRender_BackplayEnable),
// where the platform reads the pictures before ahead.
// Each pattern starts on a freshly opened render from the middle of the file; what the
// platform keeps for the process (decoded pictures) helps the patterns that follow, so a
// comparison of patterns runs each in a process of its own (--pattern).
#include "ScrubBench.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kForward = 120, kStepsBack = 30, kJumps = 40, kAgain = 40, kBackwards = 90;

struct Scrub {
    IMoxRender* render;
    IMoxFrame* target;
    std::string* error;
    MoxRational rate;  // the file's frames per second
    // Shows frame n as a host scrubbing does; milliseconds it took.
    bool Show(std::int32_t n, double* ms) {
        const auto start = Clock::now();
        const bool ok = SeekTo(render, n, error) && RenderOne(render, target, error);
        *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return ok;
    }
    // Plays on from where the render stands (no seek).
    bool Next(double* ms) {
        const auto start = Clock::now();
        const bool ok = RenderOne(render, target, error);
        *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return ok;
    }
};

using Pattern = bool (*)(Scrub&, std::int32_t frames, std::vector<double>* ms);

bool Forward(Scrub& s, std::int32_t frames, std::vector<double>* ms) {
    double t = 0;
    if (!s.Show(frames / 2, &t)) return false;
    for (std::int32_t i = 0; i < kForward && frames / 2 + 1 + i < frames; ++i)
        if (!s.Next(&t))
            return false;
        else
            ms->push_back(t);
    return true;
}

// The playhead stands in the middle; then 30 steps back, the first one included.
bool StepBack(Scrub& s, std::int32_t frames, std::vector<double>* ms) {
    double t = 0;
    if (!s.Show(frames / 2, &t)) return false;
    for (std::int32_t i = 1; i <= kStepsBack && frames / 2 - i >= 0; ++i)
        if (!s.Show(frames / 2 - i, &t))
            return false;
        else
            ms->push_back(t);
    return true;
}

bool RandomJump(Scrub& s, std::int32_t frames, std::vector<double>* ms) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::int32_t i = 0; i < kJumps; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        double t = 0;
        if (!s.Show(static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(frames)), &t)) return false;
        ms->push_back(t);
    }
    return true;
}

bool SameAgain(Scrub& s, std::int32_t frames, std::vector<double>* ms) {
    double t = 0;
    if (!s.Show(frames / 2, &t)) return false;
    for (std::int32_t i = 0; i < kAgain; ++i)
        if (!s.Show(frames / 2, &t))
            return false;
        else
            ms->push_back(t);
    return true;
}

// As step-back, with the render told that frames fall, and on through more than one
// group of pictures: the first 30 steps are the figure step-back is judged by.
bool Backwards(Scrub& s, std::int32_t frames, std::vector<double>* ms) {
    double t = 0;
    if (!s.Show(frames / 2, &t)) return false;
    for (std::int32_t i = 1; i <= kBackwards && frames / 2 - i >= 0; ++i)
        if (!s.Show(frames / 2 - i, &t))
            return false;
        else
            ms->push_back(t);
    return true;
}

// As reverse-play, at the file's frame rate (each step waits out the rest of a frame's
// time, as a player does): what is judged is whether a step ever stalls (its max).
bool BackwardsInTime(Scrub& s, std::int32_t frames, std::vector<double>* ms) {
    double t = 0;
    if (!s.Show(frames / 2, &t)) return false;
    const auto period = std::chrono::duration<double>(
        s.rate.num > 0 && s.rate.den > 0 ? static_cast<double>(s.rate.den) / s.rate.num : 0.04);
    auto next = Clock::now();
    for (std::int32_t i = 1; i <= kBackwards && frames / 2 - i >= 0; ++i) {
        next += std::chrono::duration_cast<Clock::duration>(period);
        std::this_thread::sleep_until(next);
        if (!s.Show(frames / 2 - i, &t)) return false;
        ms->push_back(t);
    }
    return true;
}

struct Row {
    const char* name;
    Pattern run;
    bool backplay;  // kRender_BackplayEnable set to 1 for this pattern
};
constexpr Row kPatterns[] = {{"forward", Forward, false},        {"step-back", StepBack, false},
                             {"random-jump", RandomJump, false}, {"same-frame", SameAgain, false},
                             {"reverse-play", Backwards, true},  {"reverse-in-time", BackwardsInTime, true}};

double Mean(const std::vector<double>& ms) {
    double sum = 0;
    for (double m : ms) sum += m;
    return ms.empty() ? 0 : sum / static_cast<double>(ms.size());
}

}  // namespace

std::string ScrubPatternNames() {
    std::string names;
    for (const Row& row : kPatterns) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

bool IsScrubPattern(const std::string& name) {
    return std::any_of(std::begin(kPatterns), std::end(kPatterns), [&](const Row& row) { return name == row.name; });
}

bool BenchScrub(Source& source, const std::string& pattern, std::string* error) {
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(source.width, source.height);
    if (!target) return *error = "cannot create a frame", false;
    double means[std::size(kPatterns)] = {};
    for (std::size_t p = 0; p < std::size(kPatterns); ++p) {
        if (!pattern.empty() && pattern != kPatterns[p].name) continue;
        CMoxComPtr<IMoxRender> render = VideoRenderOf(source.timeline.Get());
        if (!render) return *error = "the file has no video render", false;
        PropsOf(render.Get())->SetInt(MoxKey::Render::kRender_BackplayEnable, kPatterns[p].backplay ? 1 : 0);
        Scrub scrub{render.Get(), target.Get(), error, source.rate};
        std::vector<double> ms;
        const bool ok = kPatterns[p].run(scrub, source.frames, &ms);
        render->Close();
        if (!ok) return false;
        means[p] = Mean(ms);
        const bool judgedByFirst = kPatterns[p].run == Backwards;  // by its first 30 steps, as step-back
        const std::size_t counted = judgedByFirst ? std::min(ms.size(), static_cast<std::size_t>(kStepsBack))
                                                  : ms.size();
        if (judgedByFirst)
            means[p] = Mean(std::vector<double>(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(counted)));
        const double all = Mean(ms);
        const double laterMax = ms.size() > 1 ? *std::max_element(ms.begin() + 1, ms.end()) : 0;
        std::sort(ms.begin(), ms.end());
        std::printf("scrub %-12s %4zu frames, mean %7.2f ms, median %7.2f ms, max %7.2f ms", kPatterns[p].name, counted,
                    means[p], ms.empty() ? 0 : ms[ms.size() / 2], ms.empty() ? 0 : ms.back());
        if (judgedByFirst) std::printf(" (median and max of all %zu; their mean %.2f ms)", ms.size(), all);
        if (kPatterns[p].run == BackwardsInTime) std::printf(" (max after the first step %.2f ms)", laterMax);
        std::printf("\n");
    }
    if (!pattern.empty()) return true;
    const double forward = means[0], jump = means[2];
    std::printf(
        "ratio step-back/forward %.2f, same-frame/random-jump %.3f (goal <= 0.05), "
        "reverse-play/forward %.2f (goal <= 3; patterns in one process)\n",
        forward > 0 ? means[1] / forward : 0, jump > 0 ? means[3] / jump : 0, forward > 0 ? means[4] / forward : 0);
    return true;
}

}  // namespace moxhost
