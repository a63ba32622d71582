// Editing moves on a built timeline: random jumps, a step back across a cut, and the
// cost of a stretch of frames against a timeline holding only the clips around it.
#pragma once
#include <cstdint>
#include <vector>
#include "Play.h"

namespace tlbench {

/// `count` frames in different seconds of [1, frames), in a fixed pseudo-random order.
std::vector<std::int32_t> RandomFrames(std::int32_t frames, double fps, std::int32_t count);
/// Mean milliseconds from Seek to the first frame rendered (video and audio).
double MeanJumpMs(Player& player, const std::vector<std::int32_t>& targets);
/// Mean milliseconds of stepping from each frame to the one before, after playing into it
/// (untimed) from `warm` frames before it, as a user stops at a cut and steps back; with
/// `warm` 0 right after a jump to it.
double MeanStepBackMs(Player& player, const std::vector<std::int32_t>& from, std::int32_t warm);
/// Mean frame time of `count` frames from `first`, after playing the `warm` frames before it.
double MeanStretchMs(Player& player, std::int32_t first, std::int32_t count, std::int32_t warm);

}  // namespace tlbench
