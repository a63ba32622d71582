// moxhost bench --scrub: the ways an editor's user moves the playhead, each driven through
// the video render as a host does (seek, prepare, render into one frame), in one run.
#pragma once
#include <string>
#include "Component.h"

namespace moxhost {

/// Prints milliseconds per frame for each pattern and the ratios between them.
bool BenchScrub(Source& source, std::string* error);

}  // namespace moxhost
