// Frames of a source and of the output: points resolved against a source's clock, and a
// span of source frames counted in output frames, by the platform's frame/time rule.
#pragma once
#include <cstdint>
#include <string>
#include "EditPlan.h"

namespace moxhost {

/// The source frame a point names, counted from the source's first picture; false with the
/// reason. `rate` is the source's; `start` its start timecode ("" when it has none).
bool ResolvePoint(const EditPoint& point, const MoxRational& rate, const std::string& start, std::int64_t* frame,
                  std::string* error);

/// Frames from 00:00:00:00 of a timecode at a rate (";" before the frames: drop-frame);
/// false when the text is not a timecode of that rate.
bool TimecodeFrames(const std::string& timecode, const MoxRational& rate, std::int64_t* frames);

/// The first frame at rate `to` whose time shows frame k of rate `from` or a later one:
/// frames [0, k) of `from` last as long as frames [0, result) of `to`.
std::int64_t FramesAtRate(std::int64_t k, const MoxRational& from, const MoxRational& to);

}  // namespace moxhost
