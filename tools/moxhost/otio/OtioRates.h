// Frame rates as the files write them (doubles) turned into the rationals the output
// uses, and output seconds turned into output frames.
#pragma once
#include <cstdint>
#include "mox/MoxTypes.h"

namespace moxhost::otio {

/// The rational a file's double rate stands for: within 1e-3 of 24000/1001, 30000/1001
/// or 60000/1001 that rate; a whole number that number; else thousandths, reduced.
MoxRational RationalRate(double rate);
/// A rate a picture is shown at (1 to 1000 frames a second), as opposed to a sample rate.
bool IsPictureRate(double rate);
double RateValue(const MoxRational& rate);
/// The output frame nearest a time in seconds.
std::int64_t FrameAt(double seconds, const MoxRational& rate);
/// The frame shown at a position counted in frames (a whole number within a millionth
/// of one counts as that number, against rounding).
std::int64_t FrameFloor(double frames);

}  // namespace moxhost::otio
