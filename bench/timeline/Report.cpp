// Tables of the bench's figures and the goals they are judged against.
#include "Report.h"
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tlbench {
namespace {

std::string Num(double v, int digits = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// A missing figure shows as "-", which At alone would turn into a measured-looking 0.
std::string Figure(const CaseResult& r, const std::string& key, int digits = 1) {
    return r.Has(key) ? Num(r.At(key), digits) : "-";
}

// The pointer goes into `results` and holds only while that vector is unchanged; null when no case
// has the name.
const CaseResult* Find(const std::vector<CaseResult>& results, const std::string& name) {
    for (const CaseResult& r : results)
        if (r.name == name) return &r;
    return nullptr;
}

// The factor is left out where it would say nothing: no base, a base figure of zero or less, or
// the base's own row, known by its address. For 12 ms against 10 ms the cell reads "12.0 ms
// (1.20x)".
std::string Ratio(const CaseResult& r, const CaseResult* base, const std::string& key) {
    if (!r.Has(key)) return "-";
    if (!base || !base->Has(key) || base->At(key) <= 0 || base == &r) return Num(r.At(key)) + " ms";
    return Num(r.At(key)) + " ms (" + Num(r.At(key) / base->At(key), 2) + "x)";
}

// Clips showing another picture, and those showing their file but at another frame.
std::string Wrong(const CaseResult& r) {
    // At gives 0 for a missing key, so the suffix appears only when such clips were counted, as in
    // "3 (+ 2 at a wrong frame)".
    const std::string frames = r.At("wrong_frames") > 0 ? " (+ " + Figure(r, "wrong_frames", 0) + " at a wrong frame)"
                                                        : "";
    return Figure(r, "wrong_clips", 0) + frames;
}

void PrintPlayTable(const std::vector<CaseResult>& results) {
    std::printf(
        "| timeline | build | frame mean / p99 / max | paced: late frames (worst) | failed frames / clips "
        "not their file's | resident after 2 s / at end / peak | threads | descriptors (limit) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const CaseResult& r : results) {
        const std::string error = r.NoteOf("error");
        // The mean comes from the play phase, so its absence means nothing was played. The row
        // then carries the error in the third column and the descriptors open after a failed build
        // in the last, with empty cells between to keep all eight columns.
        if (!r.Has("mean_ms")) {
            std::printf("| %s | %s s | %s | | | | | %s (%s) |\n", r.label.c_str(), Figure(r, "build_s", 2).c_str(),
                        error.empty() ? "did not run" : error.c_str(), Figure(r, "build_fds", 0).c_str(),
                        Figure(r, "fd_limit", 0).c_str());
            continue;
        }
        // Only cases with checked crossfades get this addition; the others would read "0 of 0".
        const std::string mixes = r.At("checked_mixes") > 0 ? " (crossfades: " + Figure(r, "wrong_mixes", 0) + " of " +
                                                                  Figure(r, "checked_mixes", 0) + " wrong)"
                                                            : "";
        std::printf(
            "| %s | %s s | %s / %s / %s ms | %s of %s (%s ms) | %s / %s of %s%s | %s / %s / %s MB | %s | %s (%s) |\n",
            r.label.c_str(), Figure(r, "build_s", 2).c_str(), Figure(r, "mean_ms", 2).c_str(),
            Figure(r, "p99_ms", 2).c_str(), Figure(r, "max_ms").c_str(), Figure(r, "late", 0).c_str(),
            Figure(r, "paced_frames", 0).c_str(), Figure(r, "max_late_ms").c_str(),
            Figure(r, "failed_frames", 0).c_str(), Wrong(r).c_str(), Figure(r, "checked_clips", 0).c_str(),
            mixes.c_str(), Figure(r, "at2s_rss_mib", 0).c_str(), Figure(r, "end_rss_mib", 0).c_str(),
            Figure(r, "end_hwm_mib", 0).c_str(), Figure(r, "threads_peak", 0).c_str(), Figure(r, "fds_peak", 0).c_str(),
            Figure(r, "fd_limit", 0).c_str());
    }
}

// PutLog writes one count per phase under these suffixes. Phases that did not run add 0, so the
// sum works for separate phases and for a single "all" run alike.
double LoggedErrors(const CaseResult& r) {
    double sum = 0;
    for (const char* phase : {"play", "paced", "probe", "all"}) sum += r.At(std::string("log_errors_") + phase);
    return sum;
}

void PrintProbeTable(const std::vector<CaseResult>& results) {
    // The rows are compared with the one-file case; when it was not run, Ratio prints plain
    // milliseconds.
    const CaseResult* base = Find(results, "one-file");
    std::printf(
        "\n| timeline | random jump (against one file) | step back across a cut, played into (against one file) | "
        "the same right after a jump | 2 s mid-timeline: all clips / only the clips around it (clips) | "
        "failed frames in these / errors logged (all phases) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const CaseResult& r : results) {
        // The stretch has no figures for a single clip, a timeline too short for it or a small
        // timeline that could not be built; the last leaves a "stretch_error" note, printed below
        // the table.
        const std::string stretch = r.Has("stretch_whole_ms")
                                        ? Figure(r, "stretch_whole_ms", 2) + " / " + Figure(r, "stretch_around_ms", 2) +
                                              " ms (" + Figure(r, "stretch_clips", 0) + ")"
                                        : "-";
        std::printf("| %s | %s | %s | %s | %s | %s |\n", r.label.c_str(), Ratio(r, base, "jump_ms").c_str(),
                    Ratio(r, base, "step_ms").c_str(), Ratio(r, base, "step_after_jump_ms").c_str(), stretch.c_str(),
                    (Figure(r, "probe_failed", 0) + " / " + Num(LoggedErrors(r), 0)).c_str());
    }
    // Notes are free text of unknown length, so they follow the table as a list, each with its
    // case and key.
    for (const CaseResult& r : results) {
        for (const char* key :
             {"failure_play", "failure_paced", "failure_probe", "failure_all", "log1", "log2", "stretch_error"})
            if (!r.NoteOf(key).empty()) std::printf("- %s, %s: %s\n", r.name.c_str(), key, r.NoteOf(key).c_str());
    }
}

// One goal: what it asks, the figure, whether it holds (unset: cannot be judged).
struct Goal {
    // Both are finished text for printing; the judgement is made on the unrounded values and kept
    // in `holds`.
    std::string what, figure;
    int holds;  // 1 met, 0 not met, -1 no figure
};

using Judge = std::function<Goal(const CaseResult&, const CaseResult&)>;

// The limit itself still passes. The value is compared before rounding, so 33.04 against 33 prints
// as "33.0" and is not met.
Goal Bound(const std::string& what, const CaseResult& r, const std::string& key, double limit, int digits = 1) {
    if (!r.Has(key)) return {what, "-", -1};
    return {what, Num(r.At(key), digits), r.At(key) <= limit ? 1 : 0};
}

// Both runs need the figure, and the base's must be above zero, or there is no ratio to judge. For
// 12 against 10 and a factor of 1.5, the ratio of 1.2 is met.
Goal Relative(const std::string& what, const CaseResult& r, const CaseResult& base, const std::string& key,
              double factor) {
    if (!r.Has(key) || !base.Has(key) || base.At(key) <= 0) return {what, "-", -1};
    const double ratio = r.At(key) / base.At(key);
    return {what, Num(r.At(key), 2) + " against " + Num(base.At(key), 2) + " (" + Num(ratio, 2) + "x)",
            ratio <= factor ? 1 : 0};
}

// Each judge gets the case and the one-file run and builds its own text, figure and result, so one
// list can serve several cases. Judges with absolute limits ignore the second argument.
std::vector<Judge> ClipGoals() {
    return {
        [](const CaseResult& r, const CaseResult&) -> Goal {
            const std::string what = "every clip shows its own file's picture, 0 failed frames";
            if (!r.Has("checked_clips")) return {what, "-", -1};
            // Failures of unpaced and paced play count together; without a paced run its share is
            // 0.
            const double failed = r.At("failed_frames") + r.At("paced_failed");
            // The checked clips must reach the number of clips in the case. Otherwise clips that
            // were never looked at would pass as right.
            const bool ok = failed == 0 && r.At("wrong_clips") == 0 && r.At("wrong_frames") == 0 &&
                            r.At("checked_clips") >= r.clips && r.At("wrong_mixes") == 0;
            return {what,
                    Num(failed, 0) + " failed frames, " + Wrong(r) + " of " + Num(r.At("checked_clips"), 0) +
                        " clips wrong, " + Num(r.At("wrong_mixes"), 0) + " of " + Num(r.At("checked_mixes"), 0) +
                        " crossfades wrong",
                    ok ? 1 : 0};
        },
        [](const CaseResult& r, const CaseResult&) { return Bound("building <= 1 s", r, "build_s", 1.0, 2); },
        [](const CaseResult& r, const CaseResult& base) -> Goal {
            const std::string what = "peak resident <= the one-file run's + 1 GiB picture cache + 512 MB";
            if (!r.Has("end_hwm_mib") || !base.Has("end_hwm_mib")) return {what, "-", -1};
            // The allowance follows the one-file run, so what the process needs anyway is not held
            // against the clips. A base of 700 MB gives a limit of 2236.
            const double limit = base.At("end_hwm_mib") + 1024 + 512;
            return {what, Num(r.At("end_hwm_mib"), 0) + " MB (limit " + Num(limit, 0) + ")",
                    r.At("end_hwm_mib") <= limit ? 1 : 0};
        },
        [](const CaseResult& r, const CaseResult&) -> Goal {
            const std::string what = "resident at the end within 64 MB of after the first 2 s";
            if (!r.Has("end_rss_mib")) return {what, "-", -1};
            // Only growth counts against the goal; a smaller resident size at the end gives a
            // negative figure and passes.
            const double grew = r.At("end_rss_mib") - r.At("at2s_rss_mib");
            return {what, Num(grew, 0) + " MB", grew <= 64 ? 1 : 0};
        },
        [](const CaseResult& r, const CaseResult&) { return Bound("descriptors <= 64", r, "fds_peak", 64, 0); },
        [](const CaseResult& r, const CaseResult&) { return Bound("threads <= 96", r, "threads_peak", 96, 0); },
        [](const CaseResult& r, const CaseResult& base) {
            return Relative("mean frame (video + audio) <= 1.5x the one-file run", r, base, "mean_ms", 1.5);
        },
        [](const CaseResult& r, const CaseResult&) { return Bound("p99 <= 33 ms", r, "p99_ms", 33); },
        [](const CaseResult& r, const CaseResult&) { return Bound("no frame over 67 ms unpaced", r, "max_ms", 67); },
        [](const CaseResult& r, const CaseResult&) {
            // The figure is a number of late frames, so with a limit of 0 a single one fails the
            // goal.
            return Bound("paced at 30 fps, no frame late by more than one frame", r, "late", 0, 0);
        },
        [](const CaseResult& r, const CaseResult&) -> Goal {
            const std::string what = "a frame's cost within 10% of the timeline of only the clips around it";
            // The check for zero or less also catches a missing figure, which At reads as 0, and
            // keeps it out of the division. For 5.4 ms against 5.0 ms the ratio is 1.08 and the
            // goal is met.
            if (!r.Has("stretch_whole_ms") || r.At("stretch_around_ms") <= 0) return {what, "-", -1};
            const double ratio = r.At("stretch_whole_ms") / r.At("stretch_around_ms");
            return {what, Num(ratio, 2) + "x", ratio <= 1.10 ? 1 : 0};
        },
    };
}

// These goals need the probe phase's figures. PrintGoals adds them to the clip goals for one case
// only.
std::vector<Judge> EditGoals() {
    return {
        [](const CaseResult& r, const CaseResult& base) {
            return Relative("random jump (ms) within 1.2x a jump into one file", r, base, "jump_ms", 1.2);
        },
        [](const CaseResult& r, const CaseResult& base) {
            return Relative("step back across a cut (ms) within 1.2x a step back inside one file", r, base, "step_ms",
                            1.2);
        },
    };
}

std::vector<Judge> HevcGoals() {
    return {[](const CaseResult& r, const CaseResult&) { return Bound("p99 <= 33 ms", r, "p99_ms", 33); }};
}

// A case that is not among the results prints nothing, so a partial set of cases gets a shorter
// list and no failures.
void PrintGoalGroup(const std::vector<CaseResult>& results, const std::string& name, const std::vector<Judge>& goals,
                    std::int32_t cores) {
    const CaseResult* r = Find(results, name);
    const CaseResult* base = Find(results, "one-file");
    if (!r) return;
    std::printf("\n%s:\n", r->label.c_str());
    const std::string error = r->NoteOf("error");
    // A case that stopped before playing gets one line for all its goals, with the build time,
    // which is printed even when building fails.
    if (!error.empty() && !r->Has("mean_ms")) {
        std::printf("- every goal: not met (%s; building took %s s)\n", error.c_str(),
                    Figure(*r, "build_s", 2).c_str());
        return;
    }
    // Stands in for a missing one-file run: it has no figures, so goals relative to it come out as
    // -1 and not as a comparison with zero.
    CaseResult none;
    for (const Judge& judge : goals) {
        const Goal g = judge(*r, base ? *base : none);
        // A goal without a figure counts as not met when the case reported an error, since the
        // error may be why it is missing; without an error it stays open.
        std::string verdict = g.holds < 0 ? (error.empty() ? "no figure" : "not met (" + error + ")")
                                          : (g.holds ? "met" : "not met");
        // Too few cores replace both "met" and "not met", as the timings depend on the machine. A
        // goal without a figure keeps its verdict.
        if (cores < 15 && g.holds >= 0) verdict = "unverified (" + std::to_string(cores) + " cores)";
        std::printf("- %s: %s: %s\n", g.what.c_str(), g.figure.c_str(), verdict.c_str());
    }
}

}  // namespace

// A missing key reads as 0, so callers that must tell it from a measured zero ask Has first.
double CaseResult::At(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? 0 : it->second;
}

std::string CaseResult::NoteOf(const std::string& key) const {
    const auto it = notes.find(key);
    return it == notes.end() ? std::string() : it->second;
}

// Reads what Put and Note print. In "R mean_ms 3.25" the second space ends the key "mean_ms" and
// the rest is the value. Lines of another shape are skipped, so other output may stand between
// them.
void CaseResult::Take(const std::string& line) {
    if (line.size() < 4 || line[1] != ' ') return;
    const std::size_t space = line.find(' ', 2);
    if (space == std::string::npos) return;
    const std::string key = line.substr(2, space - 2), rest = line.substr(space + 1);
    // A later figure replaces an earlier one under the same key.
    if (line[0] == 'R') values[key] = std::strtod(rest.c_str(), nullptr);
    // The first text is kept, so when several phases are taken into one result the earliest error
    // or log line remains. The tag is tested first, which keeps figure lines from creating empty
    // notes.
    if (line[0] == 'N' && notes[key].empty()) notes[key] = rest;
}

void PrintTables(const std::vector<CaseResult>& results) {
    PrintPlayTable(results);
    PrintProbeTable(results);
}

void PrintGoals(const std::vector<CaseResult>& results, std::int32_t cores) {
    std::printf("\nGoals (on %d cores%s):\n", cores, cores < 15 ? ": below 15, every goal is unverified" : "");
    std::vector<Judge> plain = ClipGoals();
    // The edit goals go to the hard-cut case alone; the crossfade case is judged by the clip goals
    // only.
    for (Judge& judge : EditGoals()) plain.push_back(std::move(judge));
    // The names must match those of the cases exactly, or the group is left out without a message.
    PrintGoalGroup(results, "2000x6", plain, cores);
    PrintGoalGroup(results, "2000x6-xfade", ClipGoals(), cores);
    PrintGoalGroup(results, "200x30-hevc4k", HevcGoals(), cores);
    std::printf(
        "\nNothing slower for one file (sequential decode, jumps, stepping back, export within 5%%): the other "
        "sections of bench/compare.sh, against their figures in bench/README.md.\n");
}

}  // namespace tlbench
