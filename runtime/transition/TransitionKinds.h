// The named transitions: each mixes, within an area at the target's top-left, the
// picture already in the target (the one going) with the region picture (the one coming).
#pragma once
#include <cstdint>
#include "pixel/PixelView.h"

namespace moxrt {

/// Draws the coming picture `to` into target over the area's width x height at the given
/// progress (0: the target unchanged; 1: `to` wherever it reaches). Pixels of the area
/// beyond `to`'s size stay as they are.
using TransitionFunction = void (*)(const PixelView& target, const PixelView& to, std::int32_t width,
                                    std::int32_t height, double progress);

struct TransitionKind {
    const wchar_t* id;
    TransitionFunction compose;
};

/// The transition named id (compared exactly), or null.
const TransitionKind* FindTransition(const wchar_t* id);

/// Position of a wipe's edge: round(progress * extent), within 0..extent.
std::int32_t WipeEdge(double progress, std::int32_t extent);

}  // namespace moxrt
