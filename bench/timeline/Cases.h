// The bench's cases: N clips of L frames from K files of one kind, cut one after another
// on level 1 (or crossfading into each other), and the one-file run they are judged by.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Build.h"
#include "Media.h"

namespace tlbench {

struct BenchCase {
    const char* name;
    const char* kind;  // MediaKind name
    std::int32_t clips, length, files;
    std::int32_t fade;     // frames of crossfade at every cut; 0: plain cuts
    std::int64_t fdLimit;  // the soft descriptor limit the case runs under; 0: as inherited
    const char* label;
};

/// The full set (`quick` false) or the smoke set on small pictures.
const std::vector<BenchCase>& Cases(bool quick);
const BenchCase* FindCase(const std::string& name, bool quick);

/// The plan of `c` over the files in `cache`, each clip starting `offset` frames into
/// its file (the one-file run always from its first). With a crossfade of X frames each clip shows L frames alone and spans
/// L + 2X: X crossfading in over the clip before, X under the next one's crossfade.
/// With `varyStarts` the clips of the n-th pass over the K files start n x L frames
/// further in (wrapping within what fits), so that clips of one file show different
/// pictures and the process-wide picture cache cannot serve one clip from another.
bool PlanOf(const BenchCase& c, const std::string& cache, std::int32_t offset, bool varyStarts, TimelinePlan* plan,
            std::string* error);

}  // namespace tlbench
