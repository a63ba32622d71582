// Frame number <-> presentation time. Frame n starts at the smallest whole time t
// (100 ns units) with t >= n * 10^7 / fps; a time belongs to the frame whose span
// [start(n), start(n + 1)) holds it. The start is decided by exact integer arithmetic,
// so the two functions are exact inverses wherever a frame lasts at least one unit.
#include "mox/MoxFrmRateCalc.h"
#include <cmath>
#include <cstdint>
#include <limits>

namespace MoxFrmRateCalc {
namespace {

constexpr long double kUnitsPerSecond = 1e7L;
// Within these rates every start time fits int64, the exact test fits __int128, and a
// frame lasts at least one unit (so starts strictly increase).
constexpr double kExactMinFps = 1.0 / 256.0;
constexpr double kExactMaxFps = 1e7;

using Int128 = __int128;

bool UsableRate(double fps) { return std::isfinite(fps) && fps > 0.0; }
bool ExactRange(double fps) { return fps >= kExactMinFps && fps <= kExactMaxFps; }

std::int64_t SaturateToInt64(long double v) {
    constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    if (v >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (v <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// fps = mantissa * 2^-shift exactly (mantissa < 2^53, 0 <= shift <= 60 in the exact range).
struct ExactRate {
    Int128 mantissa;
    int shift;
};

ExactRate Decompose(double fps) {
    int exponent = 0;
    const double fraction = std::frexp(fps, &exponent);  // fps = fraction * 2^exponent
    return {static_cast<Int128>(std::ldexp(fraction, 53)), 53 - exponent};
}

// t * fps >= frame * 10^7, exactly.
bool ReachesFrame(std::int64_t t, const ExactRate& rate, std::int32_t frame) {
    const Int128 lhs = static_cast<Int128>(t) * rate.mantissa;
    const Int128 rhs = static_cast<Int128>(frame) * 10000000 * (static_cast<Int128>(1) << rate.shift);
    return lhs >= rhs;
}

std::int64_t ExactStart(std::int32_t frame, double fps) {
    const ExactRate rate = Decompose(fps);
    std::int64_t t = static_cast<std::int64_t>(std::ceil(frame * kUnitsPerSecond / fps));
    while (!ReachesFrame(t, rate, frame)) ++t;    // the estimate is off by at most one
    while (ReachesFrame(t - 1, rate, frame)) --t;
    return t;
}

}  // namespace

std::int64_t FrameNumberToPTS(std::int32_t frame, double fps) {
    if (!UsableRate(fps)) return 0;
    if (!ExactRange(fps))  // outside every real rate: nearest effort
        return SaturateToInt64(std::ceil(frame * kUnitsPerSecond / fps));
    return ExactStart(frame, fps);
}

std::int32_t PTSToFrameNumber(std::int64_t pts, double fps) {
    if (!UsableRate(fps)) return 0;
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const long double guess = std::floor(static_cast<long double>(pts) * fps / kUnitsPerSecond);
    std::int32_t n = guess <= kMin ? kMin : guess >= kMax ? kMax : static_cast<std::int32_t>(guess);
    if (!ExactRange(fps)) return n;
    // The estimate is within a frame or two; step until start(n) <= pts < start(n + 1).
    while (n > kMin && FrameNumberToPTS(n, fps) > pts) --n;
    while (n < kMax && FrameNumberToPTS(n + 1, fps) <= pts) ++n;
    return n;
}

}  // namespace MoxFrmRateCalc
