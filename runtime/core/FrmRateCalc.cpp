// Frame number <-> presentation time. Frame n starts at the smallest whole time t
// (100 ns units) with t >= n * 10^7 / fps; a time belongs to the frame whose span
// [start(n), start(n + 1)) holds it. Both directions are decided by exact integer
// comparisons, so they are exact inverses wherever a frame lasts at least one unit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include "mox/MoxFrmRateCalc.h"

namespace MoxFrmRateCalc {
namespace {

using Int128 = __int128;
constexpr std::int32_t kMinFrame = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxFrame = std::numeric_limits<std::int32_t>::max();
constexpr double kUnitsPerSecond = 1e7;
// Within these rates every start time fits int64, the exact products fit __int128,
// and a frame lasts at least one unit (so starts strictly increase).
constexpr double kExactMinFps = 1.0 / 256.0;
constexpr double kExactMaxFps = 1e7;

bool UsableRate(double fps) { return std::isfinite(fps) && fps > 0.0; }
bool ExactRange(double fps) { return fps >= kExactMinFps && fps <= kExactMaxFps; }

// fps = mantissa / 2^shift exactly: a normal double's 53-bit significand and exponent.
struct ExactRate {
    std::int64_t mantissa;
    int shift;
};

ExactRate Decompose(double fps) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &fps, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    return {static_cast<std::int64_t>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)),
            1075 - exponent};
}

// frame * 10^7 * 2^shift: a time t reaches the frame's start when t * mantissa >= this.
Int128 Threshold(std::int32_t frame, const ExactRate& rate) {
    return static_cast<Int128>(frame) * 10000000 * (static_cast<Int128>(1) << rate.shift);
}

Int128 Scaled(std::int64_t t, const ExactRate& rate) { return static_cast<Int128>(t) * rate.mantissa; }

std::int64_t SaturateToInt64(long double v) {
    constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    if (v >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (v <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// The estimate is within a few units (long double below one frame a second, where
// times grow past double's exact integers); the loops make it exact.
std::int64_t ExactStart(std::int32_t frame, double fps) {
    const ExactRate rate = Decompose(fps);
    const Int128 threshold = Threshold(frame, rate);
    std::int64_t t = fps >= 1.0 ? static_cast<std::int64_t>(std::ceil(frame * kUnitsPerSecond / fps))
                                : static_cast<std::int64_t>(std::ceil(frame * 1e7L / fps));
    while (Scaled(t, rate) < threshold) ++t;
    while (Scaled(t - 1, rate) >= threshold) --t;
    return t;
}

std::int32_t ClampToFrame(double v) {
    if (!(v > kMinFrame)) return kMinFrame;
    if (v >= kMaxFrame) return kMaxFrame;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int64_t FrameNumberToPTS(std::int32_t frame, double fps) {
    if (!UsableRate(fps)) return 0;
    if (!ExactRange(fps))  // outside every real rate: nearest effort
        return SaturateToInt64(std::ceil(frame * 1e7L / fps));
    return ExactStart(frame, fps);
}

std::int32_t PTSToFrameNumber(std::int64_t pts, double fps) {
    if (!UsableRate(fps)) return 0;
    std::int32_t n = ClampToFrame(std::floor(static_cast<double>(pts) * fps / kUnitsPerSecond));
    if (!ExactRange(fps)) return n;
    // start(n) <= pts  <=>  n * 10^7 / fps <= pts, exactly: step the estimate until
    // start(n) <= pts < start(n + 1).
    const ExactRate rate = Decompose(fps);
    const Int128 scaled = Scaled(pts, rate);
    while (n > kMinFrame && Threshold(n, rate) > scaled) --n;
    while (n < kMaxFrame && Threshold(n + 1, rate) <= scaled) ++n;
    return n;
}

}  // namespace MoxFrmRateCalc
