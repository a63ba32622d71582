// The inputs of `moxhost export`: PATH[@POSITION][:LEVEL][#REGION] texts, and the
// timeline built from them (one wrapping plain timeline per input, holding its source).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Component.h"

namespace moxhost {

struct InputSpec {
    std::string path;
    std::int32_t position = 0;
    std::int32_t level = 0;  // 0: the input's place in the list, 1, 2 ...
    bool hasRegion = false;
    MoxRectF region{0, 0, 1, 1};
};

/// Parses one input text; false with the reason.
bool ParseInput(const std::string& text, InputSpec* entry, std::string* error);

/// The top timeline of an export and what encoding it needs.
struct ExportTimeline {
    CMoxComPtr<IMoxTimelineBase> top;
    std::vector<Source> sources;
    std::int32_t width = 0, height = 0;
    MoxRational fps{0, 1};
    std::int32_t frames = 0;  // the whole length
    bool audio = false;
};

struct ExportSettings {
    std::int32_t width = 0, height = 0;  // 0: the first input's
    MoxRational fps{0, 1};               // 0/1: the first input's
    bool highlight = false, clicks = false;
};

/// Opens every input and builds the timeline; false with the reason (exit code in *code).
bool BuildExport(const std::vector<InputSpec>& inputs, const ExportSettings& settings, ExportTimeline* out,
                 std::string* error);

}  // namespace moxhost
