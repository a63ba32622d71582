// Rate and frame arithmetic in one place.
#include "OtioRates.h"
#include <cmath>
#include <numeric>

namespace moxhost::otio {

MoxRational RationalRate(double rate) {
    // Tried first, since 23.976 would otherwise end as 2997/125. The tolerance is far below the
    // 0.024 between 24 and 24000/1001, so whole rates are not caught.
    for (const std::int64_t num : {24000, 30000, 60000})
        if (std::fabs(rate - static_cast<double>(num) / 1001.0) < 1e-3) return {num, 1001};
    const double whole = std::round(rate);
    if (std::fabs(rate - whole) < 1e-6) return {static_cast<std::int64_t>(whole), 1};
    // 12.5 becomes 12500/1000 and, divided by 500, 25/2.
    std::int64_t num = std::llround(rate * 1000.0), den = 1000;
    const std::int64_t divisor = std::gcd(num, den);
    return {num / divisor, den / divisor};
}

bool IsPictureRate(double rate) { return rate >= 1.0 && rate <= 1000.0; }

double RateValue(const MoxRational& rate) { return static_cast<double>(rate.num) / static_cast<double>(rate.den); }

std::int64_t FrameAt(double seconds, const MoxRational& rate) {
    return std::llround(seconds * static_cast<double>(rate.num) / static_cast<double>(rate.den));
}

// 11.9999999 gives 12 and 11.5 gives 11; negative positions also go down, -0.5 to -1.
std::int64_t FrameFloor(double frames) { return static_cast<std::int64_t>(std::floor(frames + 1e-6)); }

}  // namespace moxhost::otio
