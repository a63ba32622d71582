// Jumps, steps back and stretches of play on a built timeline.
#include "Probes.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace tlbench {
namespace {

using Clock = std::chrono::steady_clock;

// An empty list gives 0 instead of a division by zero, so without targets the mean reads 0.
double Mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

}  // namespace

// Each second of the timeline gives at most one frame. The order is a Fisher-Yates shuffle driven
// by a fixed-seed generator, so runs with equal arguments get equal targets. The result can hold
// fewer than `count` frames.
std::vector<std::int32_t> RandomFrames(std::int32_t frames, double fps, std::int32_t count) {
    const auto perSecond = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(fps)));
    // Rounded up so a partial last second counts: 100 frames at 30 per second give 4.
    const std::int32_t seconds = (frames + perSecond - 1) / perSecond;
    std::vector<std::int32_t> order(static_cast<std::size_t>(seconds));
    std::iota(order.begin(), order.end(), 0);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] { return (state = state * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[next() % i]);
    std::vector<std::int32_t> out;
    for (std::int32_t second : order) {
        if (static_cast<std::int32_t>(out.size()) == count) break;
        const std::int32_t frame = second * perSecond + static_cast<std::int32_t>(next() % perSecond);
        // Frame 0 is dropped because stepping back needs a frame before it; the partial last
        // second can also draw a frame past the end.
        if (frame >= 1 && frame < frames) out.push_back(frame);
    }
    return out;
}

double MeanJumpMs(Player& player, const std::vector<std::int32_t>& targets) {
    std::vector<double> ms;
    for (std::int32_t t : targets) {
        const auto start = Clock::now();
        // The flag is not read here; failures are followed through the player's own count.
        bool failed = false;
        player.Seek(t);
        player.Frame(t, &failed);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Mean(ms);
}

// Frames in `from` must be at least 1. With f = 300 and `warm` = 30, frames 270 to 300 play
// untimed, then the seek to 299 and its render are timed.
double MeanStepBackMs(Player& player, const std::vector<std::int32_t>& from, std::int32_t warm) {
    std::vector<double> ms;
    for (std::int32_t f : from) {
        bool failed = false;
        player.Seek(std::max(0, f - warm));
        for (std::int32_t g = std::max(0, f - warm); g <= f; ++g) player.Frame(g, &failed);
        const auto start = Clock::now();
        player.Seek(f - 1);
        player.Frame(f - 1, &failed);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Mean(ms);
}

// The single seek stays outside the mean, which takes the times Frame returns from `first` on.
// Near the start the warm-up is cut short at frame 0.
double MeanStretchMs(Player& player, std::int32_t first, std::int32_t count, std::int32_t warm) {
    const std::int32_t from = std::max(0, first - warm);
    player.Seek(from);
    std::vector<double> ms;
    for (std::int32_t f = from; f < first + count; ++f) {
        bool failed = false;
        const double one = player.Frame(f, &failed);
        if (f >= first) ms.push_back(one);
    }
    return Mean(ms);
}

}  // namespace tlbench
