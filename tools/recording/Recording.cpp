// The default recording's mouse path and clicks, and the synthetic desktop: a gradient
// with a few window-like panels and a button, so pictures are easy to tell apart.
#include "Recording.h"
#include <algorithm>
#include <cmath>

namespace moxrec {
namespace {

constexpr std::int32_t kOffsetX = -40, kOffsetY = -20;  // screen to recording coordinates
constexpr std::int32_t kPressFrames[] = {20, 50, 75};
constexpr std::int32_t kHeldFrames = 3;

struct Panel {
    std::int32_t x0, y0, x1, y1;
    std::uint32_t color;
};
// Proportions of the picture (per 1000), so every size gets the same layout.
constexpr Panel kPanels[] = {
    {60, 80, 460, 620, 0xE8E8F0},    // a window
    {60, 80, 460, 140, 0x3060C0},    // its title bar
    {520, 200, 940, 900, 0xF4F0E0},  // another window
    {600, 500, 860, 640, 0x40A060},  // the button
};
constexpr Panel kButton = kPanels[3];

bool Inside(const Panel& p, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return x * 1000 >= p.x0 * w && x * 1000 < p.x1 * w && y * 1000 >= p.y0 * h && y * 1000 < p.y1 * h;
}

/// The cursor in recording coordinates at frame f: a slow loop over the picture.
void PathAt(const RecordingSpec& plan, std::int32_t f, std::int32_t* x, std::int32_t* y) {
    double t = static_cast<double>(f) / std::max(1, plan.frames);
    *x = static_cast<std::int32_t>(plan.width * (0.5 + 0.35 * std::sin(6.283185307179586 * t)));
    *y = static_cast<std::int32_t>(plan.height * (0.5 + 0.3 * std::sin(2 * 6.283185307179586 * t + 0.7)));
}

}  // namespace

std::uint32_t DesktopColor(const RecordingSpec& plan, std::int32_t f, std::int32_t x, std::int32_t y) {
    std::int32_t width = plan.width, height = plan.height;
    if (y * 100 >= height * 96 && static_cast<std::int64_t>(x) * plan.frames < static_cast<std::int64_t>(f + 1) * width)
        return 0xF0F0F0;
    for (auto it = std::rbegin(kPanels); it != std::rend(kPanels); ++it)
        if (Inside(*it, x, y, width, height)) return it->color;
    auto r = static_cast<std::uint32_t>(40 + 60 * x / std::max(1, width));
    auto b = static_cast<std::uint32_t>(90 + 80 * y / std::max(1, height));
    return (r << 16) | (70u << 8) | b;
}

RecordingSpec DefaultRecording() {
    RecordingSpec plan;
    for (std::int32_t f = 0; f < plan.frames; ++f) {
        RecordedEvent e;
        e.time = static_cast<std::int64_t>(f) * 10000000 / plan.fps / 10000 * 10000;  // whole milliseconds
        std::int32_t x = 0, y = 0;
        PathAt(plan, f, &x, &y);
        bool press = std::find(std::begin(kPressFrames), std::end(kPressFrames), f) != std::end(kPressFrames);
        bool held = std::any_of(std::begin(kPressFrames), std::end(kPressFrames),
                                [f](std::int32_t p) { return f >= p && f < p + kHeldFrames; });
        e.sample.x = x - kOffsetX;
        e.sample.y = y - kOffsetY;
        e.sample.state = press ? 1 : 0;
        e.sample.cursor = Inside(kButton, x, y, plan.width, plan.height) ? 1 : 0;
        e.sample.buttons = held ? 1 : 0;
        e.sample.offsetX = kOffsetX;
        e.sample.offsetY = kOffsetY;
        plan.events.push_back(e);
    }
    return plan;
}

std::vector<std::int64_t> PressTimes(const RecordingSpec& plan) {
    std::vector<std::int64_t> times;
    for (const RecordedEvent& e : plan.events)
        if (e.sample.state == 1) times.push_back(e.time);
    return times;
}

const RecordedEvent* EventAt(const RecordingSpec& plan, std::int64_t time) {
    auto after = std::upper_bound(plan.events.begin(), plan.events.end(), time,
                                  [](std::int64_t t, const RecordedEvent& e) { return t < e.time; });
    return after == plan.events.begin() ? nullptr : &*(after - 1);
}

}  // namespace moxrec
