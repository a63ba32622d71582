// The phases of a case: build the timeline, then play it, pace it or probe it.
#include "Run.h"
#include <algorithm>
#include <cstdio>
#include "Cases.h"
#include "Probes.h"

namespace tlbench {
namespace {

// One line per figure, in the form CaseResult::Take reads. Six significant digits are kept; large
// values may come out with an exponent, which strtod reads back.
void Put(const char* key, double value) { std::printf("R %s %.6g\n", key, value); }
void Note(const char* key, const std::string& text) {
    // The reader works line by line, so a line break inside the text would cut the note short.
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::printf("N %s %s\n", key, line.c_str());
}

// The prefix tells the two moments apart: "at2s" and "end" give the keys the resident-memory goals
// subtract and compare.
void PutUsage(const char* prefix, const Usage& u) {
    const std::string p = prefix;
    Put((p + "_rss_mib").c_str(), u.rssMiB);
    Put((p + "_hwm_mib").c_str(), u.hwmMiB);
}

// The count carries the phase's name so that the counts of several phases can be added up. The
// texts are numbered from 1 without it, so the reader keeps those of the first phase that logged.
void PutLog(const std::string& phase) {
    const LogTally log = TakeLog();
    Put(("log_errors_" + phase).c_str(), static_cast<double>(log.count));
    for (std::size_t i = 0; i < log.first.size(); ++i) Note(("log" + std::to_string(i + 1)).c_str(), log.first[i]);
}

void Play(const TimelinePlan& plan, Player& player) {
    const PlayStats s = PlayUnpaced(player, plan);
    const Summary t = Summarise(s.ms);
    Put("frames", plan.frames);
    // "mean_ms" also serves as the sign that the case played: the tables and goals take a case
    // without it as not run.
    Put("mean_ms", t.mean), Put("p99_ms", t.p99), Put("max_ms", t.max);
    Put("failed_frames", static_cast<double>(s.failedFrames));
    Put("wrong_clips", s.wrongClips), Put("checked_clips", s.checkedClips), Put("wrong_frames", s.wrongFrames);
    Put("wrong_mixes", s.wrongMixes), Put("checked_mixes", s.checkedMixes);
    PutUsage("at2s", s.afterTwoSeconds), PutUsage("end", s.atEnd);
    Put("threads_peak", s.peakThreads), Put("fds_peak", s.peakDescriptors);
}

void Paced(const TimelinePlan& plan, Player& player, const RunOptions& o) {
    // The product is cut to whole frames. The number printed below is the one PlayPaced reports.
    const PacedStats s = PlayPaced(player, plan, static_cast<std::int32_t>(o.pacedSeconds * plan.Fps()));
    Put("paced_frames", s.frames), Put("late", s.late), Put("max_late_ms", s.maxLateMs);
    Put("paced_mean_ms", s.ms.mean), Put("paced_p99_ms", s.ms.p99), Put("paced_failed", s.failedFrames);
}

// The frames steps back start from: a clip's first frame for a timeline of clips, any
// frame of the file for one file.
std::vector<std::int32_t> StepStarts(const TimelinePlan& plan, std::int32_t count) {
    // A single clip has no cut to step across, so frames spread over the file give the base
    // figure.
    if (plan.clips.size() < 2) return RandomFrames(plan.frames, plan.Fps(), count);
    std::vector<std::int32_t> out;
    // At a rate of 1.0 every clip index is a "second" of its own, so the draw gives distinct
    // clips. Index 0 is never drawn, which leaves a clip before each start.
    for (std::int32_t k : RandomFrames(static_cast<std::int32_t>(plan.clips.size()), 1.0, count))
        out.push_back(plan.clips[static_cast<std::size_t>(k)].position);
    return out;
}

// The middle of the timeline played in both: after five seconds of play (the pre-roll),
// two seconds timed; the small timeline holds the clips from three seconds (the
// post-roll) before the first frame played to five seconds after the last.
void Stretch(const TimelinePlan& plan, Player& player) {
    const auto fps = plan.Fps();
    const auto warm = static_cast<std::int32_t>(5 * fps), count = static_cast<std::int32_t>(2 * fps);
    // Centred on the middle, but never so early that the pre-roll is cut. With 3600 frames at 30
    // fps, `first` is 1800 - 30 = 1770.
    const std::int32_t first = std::max(warm, plan.frames / 2 - count / 2);
    // At 30 fps this needs at least 210 frames; below that no figure is printed and the goal has
    // nothing to judge.
    if (first + count > plan.frames) return;
    // For `first` = 1770 at 30 fps the range runs from 1530 to 1980. Both timelines are played at
    // the same frame numbers, so the clips must keep their positions.
    const TimelinePlan around = ClipsAround(plan, first - warm - static_cast<std::int32_t>(3 * fps),
                                            first + count + static_cast<std::int32_t>(5 * fps));
    Built small;
    if (!BuildTimeline(around, &small)) return Note("stretch_error", small.error);
    // Declared after `small`, so the player goes before the timeline it plays.
    Player near(around, small);
    std::vector<double> whole, few;
    for (int round = 0; round < 3; ++round) {  // alternating: the machine's load falls on both
        whole.push_back(MeanStretchMs(player, first, count, warm));
        few.push_back(MeanStretchMs(near, first, count, warm));
    }
    // Sorting three rounds puts the median at index 1, so one disturbed round does not count: 5.0,
    // 9.0 and 5.2 give 5.2.
    std::sort(whole.begin(), whole.end()), std::sort(few.begin(), few.end());
    Put("stretch_whole_ms", whole[1]), Put("stretch_around_ms", few[1]);
    Put("stretch_clips", static_cast<double>(around.clips.size()));
}

void Probe(const TimelinePlan& plan, Player& player, const RunOptions& o) {
    // The player counts failures over its whole life. In an "all" run the earlier phases have
    // already added theirs, so only the difference belongs to the probes.
    const std::int64_t failedBefore = player.FailedFrames();
    Put("jump_ms", MeanJumpMs(player, RandomFrames(plan.frames, plan.Fps(), o.jumps)));
    // Both step figures use the same starts, so they differ only in the second of play before the
    // step.
    const std::vector<std::int32_t> steps = StepStarts(plan, o.jumps);
    Put("step_ms", MeanStepBackMs(player, steps, static_cast<std::int32_t>(plan.Fps())));
    Put("step_after_jump_ms", MeanStepBackMs(player, steps, 0));
    if (plan.clips.size() > 1) Stretch(plan, player);
    Put("probe_failed", static_cast<double>(player.FailedFrames() - failedBefore));
}

}  // namespace

// Prints its results to stdout as it goes. Only an unknown case returns 2; a plan or build that
// fails returns 0 with an "error" note, so the case still appears in the tables with its reason.
int RunPhase(const std::string& caseName, const std::string& phase, const RunOptions& options) {
    const BenchCase* c = FindCase(caseName, options.quick);
    TimelinePlan plan;
    std::string error;
    if (!c) return std::fprintf(stderr, "timeline_bench: no case %s\n", caseName.c_str()), 2;
    if (!PlanOf(*c, options.cache, options.offset, options.varyStarts, &plan, &error)) return Note("error", error), 0;
    // A limit of 0 leaves the process as it is. A limit that cannot be set is noted and the run
    // goes on; the figure printed next is read back from the process.
    if (c->fdLimit > 0 && !LimitDescriptors(c->fdLimit, &error)) Note("fd_limit_error", error);
    Put("fd_limit", static_cast<double>(DescriptorLimit()));
    UseBuildModules(options.cache);
    // Called before building so that errors logged during the build are in the tally too.
    CatchLog();
    Built built;
    const bool ok = BuildTimeline(plan, &built);
    // Printed before the result is looked at, because the report gives the build time of failed
    // builds as well.
    Put("build_s", built.seconds);
    if (!ok) {
        Note("error", "cannot be built: " + built.error);
        const std::int32_t descriptors = ReadUsage().descriptors;
        if (descriptors >= 0) Put("build_fds", descriptors);  // else none was left to list them with
        PutLog(phase);
        return 0;
    }
    {
        // The inner block ends the player before PutLog and before `built`, so errors logged while
        // it shuts down are still counted.
        Player player(plan, built);
        if (!player.Ok()) return Note("error", "the timeline has no renders"), 0;
        // In an "all" run the three share one player, in this order.
        if (phase == "play" || phase == "all") Play(plan, player);
        if (phase == "paced" || phase == "all") Paced(plan, player, options);
        if (phase == "probe" || phase == "all") Probe(plan, player, options);
        if (!player.FirstFailure().empty()) Note(("failure_" + phase).c_str(), player.FirstFailure());
    }
    PutLog(phase);
    std::fflush(stdout);
    return 0;
}

}  // namespace tlbench
