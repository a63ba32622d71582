// Points and spans in frames. A frame of rate r starts at FrameNumberToPTS(n, r), the
// platform's exact rule that the renders count with too.
#include "EditTime.h"
#include <algorithm>
#include <cmath>
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"

namespace moxhost {
namespace {

double Fps(const MoxRational& rate) { return MoxFps(rate); }

bool Usable(const MoxRational& rate) { return rate.num > 0 && rate.den > 0; }

// The frame shown at a time: the last frame starting at or before it.
std::int64_t FrameAt(double seconds, const MoxRational& rate) {
    return PTSToFrameNumber(std::llround(seconds * 1e7), Fps(rate));
}

}  // namespace

bool TimecodeFrames(const std::string& timecode, const MoxRational& rate, std::int64_t* frames) {
    if (timecode.size() < 11 || !Usable(rate)) return false;
    const long nominal = std::lround(static_cast<double>(rate.num) / static_cast<double>(rate.den));
    const long hh = std::stol(timecode.substr(0, 2)), mm = std::stol(timecode.substr(3, 2)),
               ss = std::stol(timecode.substr(6, 2)), ff = std::stol(timecode.substr(9));
    const bool drop = timecode[8] == ';';
    if (nominal < 1 || mm > 59 || ss > 59 || ff >= nominal) return false;
    std::int64_t count = ((hh * 60 + mm) * 60 + ss) * std::int64_t{nominal} + ff;
    if (drop) {
        // Drop-frame numbering skips the first frames of every minute but each tenth: two a
        // minute at 30 (29.97), four at 60 (59.94).
        if (nominal % 30 != 0) return false;
        const std::int64_t dropped = 2 * (nominal / 30), minutes = hh * 60 + mm;
        if (ss == 0 && ff < dropped && mm % 10 != 0) return false;  // a number that does not exist
        count -= dropped * (minutes - minutes / 10);
    }
    *frames = count;
    return true;
}

bool ResolvePoint(const EditPoint& point, const MoxRational& rate, const std::string& start, std::int64_t* frame,
                  std::string* error) {
    switch (point.unit) {
        case EditPoint::Unit::kNone: *frame = 0; return true;
        case EditPoint::Unit::kFrames: *frame = point.frames; return true;
        case EditPoint::Unit::kSeconds:
            if (!(point.seconds >= 0) || point.seconds > 1e7) return *error = "a time past any source", false;
            *frame = FrameAt(point.seconds, rate);
            return true;
        case EditPoint::Unit::kTimecode: {
            std::int64_t at = 0, first = 0;
            if (!TimecodeFrames(point.timecode, rate, &at))
                return *error = "timecode " + point.timecode + " is not one of the source's rate", false;
            if (!start.empty() && !TimecodeFrames(start, rate, &first)) first = 0;
            if (at < first)
                return *error = "timecode " + point.timecode + " lies before the source's start " + start, false;
            *frame = at - first;
            return true;
        }
    }
    return false;
}

std::int64_t FramesAtRate(std::int64_t k, const MoxRational& from, const MoxRational& to) {
    if (!Usable(from) || !Usable(to)) return k;
    const double f = Fps(from), t = Fps(to);
    // Rates this close count as one, as a source clip counts them (30000/1001 and the
    // 2997003/100000 a file may publish).
    if (std::fabs(f - t) <= 1e-4 * std::max(f, t)) return k;
    if (k <= 0 || k >= INT32_MAX) return k <= 0 ? k : INT32_MAX;
    auto shows = [&](std::int64_t n) {  // the frame of `from` shown at frame n of `to`
        return std::int64_t{PTSToFrameNumber(FrameNumberToPTS(static_cast<std::int32_t>(n), t), f)};
    };
    std::int64_t n = static_cast<std::int64_t>(std::ceil(static_cast<double>(k) * t / f));
    for (int step = 0; step < 64 && n > 0 && shows(n - 1) >= k; ++step) --n;
    for (int step = 0; step < 64 && n < INT32_MAX && shows(n) < k; ++step) ++n;
    return n;
}

}  // namespace moxhost
