// What the two mouse filters draw: a soft disc around the cursor, and a ring that grows
// and fades with the click animation's progress. Both blend a colour "source over" on
// premultiplied BGRA with an alpha that depends on the distance from the centre.
#include <algorithm>
#include <cmath>
#include "MouseFilter.h"
#include "mox/MoxGuids.h"

namespace {

/// Blends colour at alpha(distance) * opacity over every pixel within reach of (cx, cy).
template <class Alpha>
void BlendRadial(std::uint8_t* bits, std::int32_t stride, std::int32_t width, std::int32_t height, double cx, double cy,
                 double reach, const MoxColorF& color, double opacity, Alpha alpha) {
    // An infinite reach would make every alpha NaN, which blends as full white.
    if (!bits || !(reach > 0) || !std::isfinite(reach) || !(opacity > 0) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    auto x0 = static_cast<std::int32_t>(std::clamp(std::floor(cx - reach), 0.0, static_cast<double>(width)));
    auto x1 = static_cast<std::int32_t>(std::clamp(std::ceil(cx + reach), 0.0, static_cast<double>(width)));
    auto y0 = static_cast<std::int32_t>(std::clamp(std::floor(cy - reach), 0.0, static_cast<double>(height)));
    auto y1 = static_cast<std::int32_t>(std::clamp(std::ceil(cy + reach), 0.0, static_cast<double>(height)));
    const double rgb[3] = {std::clamp<double>(color.b, 0, 1), std::clamp<double>(color.g, 0, 1),
                           std::clamp<double>(color.r, 0, 1)};
    opacity = std::min(opacity, 1.0);
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x) {
            double a = std::clamp(alpha(std::hypot(x + 0.5 - cx, y + 0.5 - cy)), 0.0, 1.0) * opacity;
            if (a <= 0) continue;
            std::uint8_t* px = bits + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<std::uint8_t>(std::lround(std::min(255.0, 255.0 * rgb[c] * a + px[c] * (1 - a))));
            px[3] = static_cast<std::uint8_t>(std::lround(std::min(255.0, 255.0 * a + px[3] * (1 - a))));
        }
}

/// Full inside 70 % of the radius, fading smoothly to nothing at the radius.
void DrawHighlight(const MouseFilterValues& v, std::uint8_t* bits, std::int32_t stride, std::int32_t width,
                   std::int32_t height) {
    const double r = v.radius;
    BlendRadial(bits, stride, width, height, v.mouse.x, v.mouse.y, r, v.color, v.opacity, [r](double d) {
        double t = std::clamp((r - d) / (0.3 * r), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    });
}

/// While a click animates (clicked set, progress in (0, 1)): a ring 3 px wide whose
/// radius grows from 30 % to 100 % of "Radius" and whose opacity falls to 0.
void DrawClickRing(const MouseFilterValues& v, std::uint8_t* bits, std::int32_t stride, std::int32_t width,
                   std::int32_t height) {
    if (v.clicked < 1.0 || !(v.process > 0) || v.process >= 1.0) return;
    const double ring = v.radius * (0.3 + 0.7 * v.process), fade = 1.0 - v.process;
    BlendRadial(bits, stride, width, height, v.mouse.x, v.mouse.y, ring + 2.0, v.color, v.opacity * fade,
                [ring](double d) { return 2.0 - std::fabs(d - ring); });
}

}  // namespace

const MouseFilterKind kCursorHighlightKind{&CLSID_MoxCursorHighlight,
                                           MoxMouseFilter::kMouseEvent_Move,
                                           40.0,
                                           0.45,
                                           MoxColorF{1.0f, 0.9f, 0.2f},
                                           &DrawHighlight};
const MouseFilterKind kClickAnimationKind{&CLSID_MoxClickAnimation,
                                          MoxMouseFilter::kMouseEvent_Click,
                                          36.0,
                                          0.9,
                                          MoxColorF{1.0f, 0.3f, 0.2f},
                                          &DrawClickRing};
