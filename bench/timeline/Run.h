// One phase of one case, run in a process of its own so that memory, threads and
// descriptors are the case's alone: it prints its figures as "R key value" lines and
// its notes as "N key text" lines on standard output.
#pragma once
#include <cstdint>
#include <string>

namespace tlbench {

struct RunOptions {
    std::string cache;
    bool quick = false;
    std::int32_t offset = 0;         // first frame of each clip in its file
    bool varyStarts = false;         // each pass over the files starts its clips further in
    std::int32_t pacedSeconds = 20;  // of paced play from the start
    std::int32_t jumps = 20;         // random jumps, and as many steps back
};

/// `phase`: "play" (unpaced, every frame), "paced", "probe" (jumps, steps back, the
/// stretch against the clips around it) or "all". Returns the process's exit code.
int RunPhase(const std::string& caseName, const std::string& phase, const RunOptions& options);

}  // namespace tlbench
