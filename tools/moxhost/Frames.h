// Which frames a command renders and in what order (--start, --count, --step, --order,
// --seed), and driving a render through them: Seek where the order jumps, then Prepare,
// Render, Advance.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Component.h"
#include "Options.h"

namespace moxhost {

/// The frame options every frame-producing command takes.
extern const std::vector<OptionSpec> kFrameOptions;

struct FramePlan {
    std::vector<std::int32_t> order;  // frame numbers in render order
};

/// Reads the frame options against a source of total frames: kExitOk, else the exit code
/// after its message (kExitFailure for a file without frames, kExitUsage for the options).
int MakePlan(const char* command, const Options& options, std::int32_t total, FramePlan* plan);

/// Called with each frame number and the rendered target.
using FrameSink = std::function<bool(std::int32_t frame, IMoxFrame* target)>;

/// Judges a frame after its Prepare and Render (`rendered`: the first failure of the two):
/// true when it counts as rendered, else false with the reason. Without one, both must
/// succeed.
using RenderCheck = std::function<bool(std::int32_t frame, HRESULT rendered, std::string* error)>;

/// Renders the plan's video frames into a width x height target.
bool DriveVideo(IMoxRender* render, const FramePlan& plan, std::int32_t width, std::int32_t height,
                const FrameSink& sink, std::string* error, const RenderCheck& check = {});
/// Renders the plan's audio frames, each into a frame of that frame's size.
bool DriveAudio(IMoxRender* render, const FramePlan& plan, const MoxRational& rate, const FrameSink& sink,
                std::string* error);

}  // namespace moxhost
