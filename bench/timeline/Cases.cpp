// The case tables and the plans made from them.
#include "Cases.h"

namespace tlbench {

// Holds the tables of bench cases and turns one row into a concrete TimelinePlan. FindCase looks a
// name up in the table that Cases picks, and PlanOf combines the row with its media kind to lay
// out files, clip positions and file ranges. The tables are function statics, so the pointers
// FindCase returns stay valid while the program runs.
const std::vector<BenchCase>& Cases(bool quick) {
    static const std::vector<BenchCase> full = {
        {"one-file", "h264-1080p-14s", 1, 420, 1, 0, 0, "one 14-s file played straight"},
        {"24x6", "h264-1080p-2s", 24, 6, 24, 0, 0, "24 clips x 6 frames"},
        {"200x30", "h264-1080p-2s", 200, 30, 24, 0, 0, "200 clips x 30 frames"},
        {"1000x6", "h264-1080p-2s", 1000, 6, 24, 0, 0, "1,000 clips x 6 frames"},
        {"2000x6", "h264-1080p-2s", 2000, 6, 24, 0, 1024, "2,000 clips x 6 frames, 1024 descriptors"},
        {"2000x6-xfade", "h264-1080p-2s", 2000, 6, 24, 12, 1024, "2,000 clips x 6 frames, 12-frame crossfades"},
        {"200x30-hevc4k", "hevc10-4k-2s", 200, 30, 8, 0, 0, "200 clips x 30 frames of 4K 10-bit HEVC"},
    };
    static const std::vector<BenchCase> smoke = {
        {"one-file", "h264-360p-14s", 1, 420, 1, 0, 0, "one 14-s 360p file played straight"},
        {"24x6", "h264-360p-2s", 24, 6, 4, 0, 0, "24 clips x 6 frames, 360p"},
        {"120x6", "h264-360p-2s", 120, 6, 4, 0, 1024, "120 clips x 6 frames, 360p, 1024 descriptors"},
        {"120x6-xfade", "h264-360p-2s", 120, 6, 4, 12, 1024, "120 clips x 6 frames, 360p, crossfades"},
    };
    return quick ? smoke : full;
}

const BenchCase* FindCase(const std::string& name, bool quick) {
    for (const BenchCase& c : Cases(quick))
        if (name == c.name) return &c;
    return nullptr;
}

bool PlanOf(const BenchCase& c, const std::string& cache, std::int32_t offset, bool varyStarts, TimelinePlan* plan,
            std::string* error) {
    const MediaKind* kind = FindKind(c.kind);
    if (!kind) return *error = std::string("unknown media kind ") + c.kind, false;
    const std::int32_t fileFrames = kind->seconds * 30;
    if (c.clips == 1) offset = 0;  // the one-file run plays its file straight
    // With length 6 and fade 12 a clip spans 30 frames and the next one starts 18 later, so the
    // two overlap on exactly the 12 fade frames.
    const std::int32_t span = c.length + 2 * c.fade, step = c.length + c.fade;
    // Passing this check also guarantees that starts below is at least 1, so the modulo never
    // divides by zero.
    if (offset < 0 || offset + span > fileFrames)
        return *error = "a clip of " + std::to_string(span) + " frames from frame " + std::to_string(offset) +
                        " does not fit in the " + std::to_string(fileFrames) + " frames of a file",
               false;
    *plan = TimelinePlan();
    for (std::int32_t i = 0; i < c.files; ++i) plan->files.push_back(MediaPath(cache, *kind, i));
    plan->width = kind->width;
    plan->height = kind->height;
    const std::int32_t starts = fileFrames - offset - span + 1;  // first frames that fit
    for (std::int32_t k = 0; k < c.clips; ++k) {
        // For 24 files of 60 frames, length 6 and span 30, there are 31 possible starts; clip 144
        // is in pass 6, and 36 % 31 puts it 5 frames past the offset.
        const std::int32_t start = offset + (varyStarts ? (k / c.files) * c.length % starts : 0);
        plan->clips.push_back(ClipPlan{k % c.files, k * step, start, span, 1, k > 0 ? c.fade : 0});
    }
    // The last clip's position plus its span.
    plan->frames = (c.clips - 1) * step + span;
    return true;
}

}  // namespace tlbench
