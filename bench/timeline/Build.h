// A timeline as a host builds it through the public interfaces: a top plain timeline
// (its format set first) whose clips are plain timelines, each holding one source
// timeline trimmed to its frames, as `moxhost export` wraps its inputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Host.h"

namespace tlbench {

/// One clip of the top timeline: which file, where it sits, what of the file it shows.
struct ClipPlan {
    std::int32_t file;      // index into TimelinePlan::files
    std::int32_t position;  // on the top timeline
    std::int32_t start;     // first frame of the file (the source's range start)
    std::int32_t length;    // frames
    std::int32_t level;
    std::int32_t fadeIn;  // frames of a crossfade from what is beneath at the clip's start; 0: a cut
};

struct TimelinePlan {
    std::vector<std::string> files;
    std::int32_t width = 0, height = 0;
    MoxRational fps{30, 1};
    std::int32_t frames = 0;  // of the top timeline
    std::vector<ClipPlan> clips;

    double Fps() const { return static_cast<double>(fps.num) / static_cast<double>(fps.den); }
};

/// The clips of `plan` whose spans meet the frames [first, last] (both inclusive).
TimelinePlan ClipsAround(const TimelinePlan& plan, std::int64_t first, std::int64_t last);

struct Built {
    CMoxComPtr<IMoxTimelineBase> top;
    CMoxComPtr<IMoxProperties> topProps;
    double seconds = 0;  // building, opening the files included
    std::string error;   // why it could not be built
};

/// Builds `plan`; on failure `error` names the clip and the reason.
bool BuildTimeline(const TimelinePlan& plan, Built* out);

}  // namespace tlbench
