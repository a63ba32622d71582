// moxhost bench --scrub: the ways an editor's user moves the playhead, each driven through
// the video render as a host does (seek, prepare, render into one frame), in one run.
#pragma once
#include <string>
#include "Component.h"

namespace moxhost {

/// The pattern names, in the order --scrub runs them, and whether name is one of them.
std::string ScrubPatternNames();
bool IsScrubPattern(const std::string& name);
/// Prints milliseconds per frame for the pattern named (empty: each in turn, then the
/// ratios between them). False with the reason.
bool BenchScrub(Source& source, const std::string& pattern, std::string* error);

}  // namespace moxhost
