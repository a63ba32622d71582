// Frame numbers across two rates, decided through the platform's exact frame/time
// conversion so that a render frame and the file's picture agree on one clock.
#include "MoxSourceRates.h"
#include <algorithm>
#include <cmath>
#include "MoxRenderUtil.h"
#include "mox/MoxFrmRateCalc.h"

namespace moxsource {
namespace {
bool Usable(const MoxRational& r) { return r.den > 0 && r.num > 0; }
double Exact(const MoxRational& r) { return static_cast<double>(r.num) / static_cast<double>(r.den); }
}  // namespace

bool RatesDiffer(const MoxRational& a, const MoxRational& b) {
    if (!Usable(a) || !Usable(b)) return false;
    const double x = Exact(a), y = Exact(b);
    return std::fabs(x - y) > 1e-4 * std::max(x, y);
}

std::int32_t FrameAtTimeOf(std::int32_t n, double from, double to) {
    return PTSToFrameNumber(FrameNumberToPTS(n, from), to);
}

std::int32_t FirstFrameShowing(std::int32_t k, double from, double to) {
    if (!(from > 0) || !(to > 0) || !std::isfinite(from) || !std::isfinite(to)) return k;
    // The estimate is within a frame or two; the steps make it exact.
    std::int32_t n = moxshared::TruncInt32(std::ceil(static_cast<double>(k) * to / from));
    for (int step = 0; step < 64 && n > INT32_MIN && FrameAtTimeOf(n - 1, to, from) >= k; ++step) --n;
    for (int step = 0; step < 64 && n < INT32_MAX && FrameAtTimeOf(n, to, from) < k; ++step) ++n;
    return n;
}

MoxRange RangeAtRate(const MoxRange& range, double from, double to) {
    if (range.end < range.start) return range;
    const std::int32_t start = FirstFrameShowing(range.start, from, to);
    const std::int64_t next = static_cast<std::int64_t>(range.end) + 1;
    const std::int32_t end = next > INT32_MAX ? INT32_MAX
                                              : FirstFrameShowing(static_cast<std::int32_t>(next), from, to) - 1;
    return MoxRange{start, std::max(end, start - 1)};
}

}  // namespace moxsource
