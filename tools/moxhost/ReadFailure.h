// A frame of a timeline that could not be read: the top timeline names the failed clip
// after the frame (kRender_FailedClipPath and its reason and frame), and the commands that
// render edits stop on it or, with --offline black, keep the frame as rendered.
#pragma once
#include <cstdint>
#include <string>
#include "Component.h"

namespace moxhost {

struct ReadFailure {
    std::string path, reason;
    std::int32_t frame = -1;  // the clip's own frame
};

/// What the top timeline says of the clip that could not be read for the last frame;
/// false when every clip was read.
bool FailedClip(IMoxTimelineBase* top, ReadFailure* failure);

/// "cannot read PATH at output frame F (clip frame C): REASON".
std::string FailureText(const ReadFailure& failure, std::int32_t outputFrame);

}  // namespace moxhost
