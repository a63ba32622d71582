// moxhost export: builds the timeline of the inputs, renders it through the top
// timeline's video and audio renders and encodes H.264 + AAC (with --alpha, on a
// transparent background, ProRes 4444 + PCM), with progress; Ctrl-C stops and finishes
// the file with what was encoded.
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include "Document.h"
#include "EncodeQueue.h"
#include "Encoder.h"
#include "ExportInputs.h"
#include "Options.h"
#include "Png.h"
#include "ReadFailure.h"
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

const char kName[] = "export";
// Encode polls this before each frame, so a frame already begun is still rendered and queued
// before the loop ends.
std::atomic<bool> g_stop{false};

// The handler does nothing but set the flag, since very little may be done inside a signal
// handler. Closing the queue and finishing the file are left to EncodeTo, on the normal path.
extern "C" void OnInterrupt(int) { g_stop = true; }

// On a terminal one line is redrawn in place; otherwise plain lines come at least two seconds
// apart, plus the last one. The clock starts at construction, so the rate is the average of the
// whole run, not the current speed.
class Progress {
public:
    Progress(bool quiet, std::int32_t total) : m_quiet(quiet), m_tty(isatty(STDERR_FILENO) != 0), m_total(total) {}
    void Update(std::int32_t done, bool last = false) {
        if (m_quiet) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // Both divisions are guarded: no elapsed time gives rate 0, and rate 0 gives 0 s left.
        // With 50 of 200 frames done after 2 s, the rate is 25 fps and 150 / 25 = 6 s are left.
        const double fps = seconds > 0 ? done / seconds : 0;
        const double left = fps > 0 ? (m_total - done) / fps : 0;
        if (m_tty) {
            // Integer division rounds the bar down: 50 of 200 frames fill 30 * 50 / 200 = 7
            // places, and the format pads the rest to 30 so the text after it stays put. A total
            // of 0 draws a full bar instead of dividing by it.
            const int width = 30, filled = m_total ? width * done / m_total : width;
            std::fprintf(stderr, "\r[%-*s] %d/%d frames  %.1f fps  %.0f s left ", width,
                         std::string(static_cast<std::size_t>(filled), '#').c_str(), done, m_total, fps, left);
            // The carriage return leaves the cursor on the bar, so the last update ends the line
            // for whatever is printed next.
            if (last) std::fputc('\n', stderr);
        } else if (last || seconds - m_lastLine >= 2.0) {
            m_lastLine = seconds;
            std::fprintf(stderr, "export: %d/%d frames, %.1f fps, %.0f s left\n", done, m_total, fps, left);
        }
    }

private:
    bool m_quiet, m_tty;
    std::int32_t m_total;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // Starting at -10 lets the first update print at once, as the difference is then at least 10
    // seconds.
    double m_lastLine = -10;
};

// What one export carries from frame to frame. The pointers in ramps point into timeline.ramps, so
// that vector must not be sorted, grown or shrunk once StepRamps has run.
struct RenderRun {
    ExportTimeline& timeline;
    bool offlineBlack;
    OfflineClips offline;
    std::size_t nextRamp = 0;
    std::vector<const GainRamp*> ramps;  // the fades under way
};

// Prepare, Render, Advance; a frame the top timeline names a failed clip for stops the
// export (or, with --offline black, is kept as rendered: the clip shows its level's fill).
bool RenderChecked(RenderRun& run, IMoxRender* render, IMoxFrame* target, std::int32_t f, std::string* error) {
    const HRESULT prepared = render->Prepare(target);
    // A failed Prepare skips Render and its result stands for the whole frame.
    const HRESULT rendered = SUCCEEDED(prepared) ? render->Render(target) : prepared;
    // Advance runs even after a failure, because a frame kept under --offline black must still
    // move the render on to f + 1.
    render->Advance(1, nullptr);
    return CheckFrame(run.timeline.top.Get(), rendered, f, run.offlineBlack ? &run.offline : nullptr, error);
}

// The cross-fades' gains for frame f, set before the sound of f is rendered.
void StepRamps(RenderRun& run, std::int64_t f) {
    // The index only moves forward. That works because Encode sorts the ramps by first frame and
    // calls this with f rising by one, so a ramp is picked up once, at its first frame.
    std::vector<GainRamp>& all = run.timeline.ramps;
    while (run.nextRamp < all.size() && all[run.nextRamp].first <= f) run.ramps.push_back(&all[run.nextRamp++]);
    for (auto it = run.ramps.begin(); it != run.ramps.end();) {
        const GainRamp& ramp = **it;
        ramp.clip->SetDouble(MoxKey::Render::kRender_AudioGain, ramp.GainAt(f));
        // A ramp is dropped after its last gain is set: with first = 100 and frames = 25 it covers
        // 100 to 124 and goes at f = 124, since 124 >= 100 + 25 - 1. erase returns the next entry,
        // so the iterator is not stepped as well.
        it = f >= ramp.first + ramp.frames - 1 ? run.ramps.erase(it) : it + 1;
    }
}

// Renders frame after frame until the end or an interrupt; the queue's worker encodes.
bool Encode(RenderRun& run, EncodeQueue& queue, Progress& progress, std::int32_t* done, std::string* error) {
    ExportTimeline& timeline = run.timeline;
    CMoxComPtr<IMoxRender> video = VideoRenderOf(timeline.top.Get());
    CMoxComPtr<IMoxRender> audio = timeline.audio ? AudioRenderOf(timeline.top.Get()) : CMoxComPtr<IMoxRender>();
    if (!video || (timeline.audio && !audio)) return *error = "the timeline has no renders", false;
    // Both renders start at frame 0 and from then on move only through the Advance in
    // RenderChecked, one step per pass, which keeps the sound of f beside the picture of f.
    if (!SeekTo(video.Get(), 0, error) || (audio && !SeekTo(audio.Get(), 0, error))) return false;
    // The sort has to come before the loop: StepRamps relies on the order and keeps pointers to
    // the elements.
    std::sort(timeline.ramps.begin(), timeline.ramps.end(),
              [](const GainRamp& a, const GainRamp& b) { return a.first < b.first; });
    bool ok = true;
    for (std::int32_t f = 0; ok && f < timeline.frames && !g_stop; ++f) {
        CMoxComPtr<IMoxFrame> picture = queue.Target(error);
        ok = picture && RenderChecked(run, video.Get(), picture.Get(), f, error);
        // Stays empty when the timeline has no audio, and is then pushed that way with the
        // picture.
        std::vector<std::uint8_t> sound;
        if (ok && audio) {
            StepRamps(run, f);
            // The size is asked for frame by frame because a frame need not last a whole number of
            // samples: at 44100 Hz, 25 fps gives 1764, but 30000/1001 fps gives about 1471.47.
            CMoxComPtr<IMoxFrame> frame = NewAudioFrame(AudioFrameBytes(f, timeline.fps));
            ok = frame && RenderChecked(run, audio.Get(), frame.Get(), f, error);
            if (ok) sound = AudioBytes(frame.Get());
        }
        // A picture is queued only once its sound has rendered too, so a failure in either drops
        // the whole frame. The done count means frames handed to the queue, not yet frames
        // encoded.
        if (ok) {
            queue.Push(std::move(picture), std::move(sound));
            *done = f + 1;
        }
        progress.Update(f + 1, f + 1 == timeline.frames);
    }
    video->Close();
    if (audio) audio->Close();
    // An interrupt alone still returns true; EncodeTo tells it from a full run by g_stop.
    return ok;
}

// The export's own failure lines begin "export: " as its notes do.
int ExportFail(const std::string& message) {
    std::fprintf(stderr, "export: %s\n", message.c_str());
    return kExitFailure;
}

// Runs one export from opening the encoder to renaming the file. The queue is declared after the
// encoder it works on and is therefore destroyed first, on the early returns as well.
int EncodeTo(const std::string& out, ExportTimeline& timeline, bool alpha, bool quiet, bool offlineBlack,
             Notes* notes) {
    std::string error, encodeError;
    RemoveStaleParts(out);  // what a killed export into the same output left
    MovieEncoder encoder;
    if (!encoder.Open(out, {timeline.width, timeline.height, timeline.fps, timeline.audio, alpha}, &error))
        return Fail(kName, error);
    Progress progress(quiet, timeline.frames);
    EncodeQueue queue(encoder, timeline.width, timeline.height);
    std::int32_t done = 0;
    RenderRun run{timeline, offlineBlack, {}, 0, {}};
    const bool rendered = Encode(run, queue, progress, &done, &error);
    // Reported before any of the returns below, so the clips that were offline reach the notes
    // even when the export fails.
    run.offline.Report(notes);
    // The queue is closed whether or not rendering succeeded, and before Finish, which must not
    // run while pictures are still being encoded. The separate string keeps the render's own
    // message intact for the next check.
    if (!queue.Close(&encodeError)) return Fail(kName, encodeError);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (!rendered) return error.rfind("cannot read ", 0) == 0 ? ExportFail(error) : Fail(kName, error);
    // Returning without Finish leaves the encoder unfinished, and its destructor then removes the
    // temporary file.
    if (g_stop && done == 0) return Fail(kName, "interrupted before the first frame; nothing was written");
    if (!encoder.Finish(&error)) return Fail(kName, error);
    // The shortened file is complete and in place by now, yet the run still ends through Fail, so
    // a partial export is not reported as kExitOk.
    if (g_stop) return Fail(kName, "interrupted; " + out + " holds the " + std::to_string(done) + " frames encoded");
    return kExitOk;
}

const std::vector<OptionSpec> kExportOptions = WithEditOptions({{"out", true}, {"alpha", false}});
const std::vector<OptionSpec> kSaveOptions = WithEditOptions({{"out", true}});

// ProRes 4444 with PCM sound is a QuickTime movie: --alpha writes only .mov files.
bool CheckAlphaOutput(const Options& options) {
    const std::string out = options.Text("out");
    if (!options.Has("alpha") || EndsWithNoCase(out, ".mov")) return true;
    // The comma drops UsageError's own result and returns false; RunExport turns that into
    // kExitUsage.
    return UsageError(kName,
                      "--alpha writes ProRes 4444 with PCM sound in a QuickTime movie: name the output "
                      "OUT.mov, not '" +
                          out + "'"),
           false;
}

}  // namespace

// Options are checked before the edit is read, and the timeline is built before the signal
// handlers go in, so Ctrl-C during those steps still has its earlier effect.
int RunExport(const Args& args) {
    Options options;
    if (!options.Parse(kName, kExportOptions, args, 0, args.size())) return kExitUsage;
    if (!options.Has("out")) return UsageError(kName, "--out OUT.mp4 is required");
    ExportSettings settings;
    if (!CheckAlphaOutput(options) || !ReadExportSettings(kName, options, &settings)) return kExitUsage;
    settings.transparent = options.Has("alpha");
    EditInput edit;
    std::string error;
    bool usage = false;
    if (!ReadEdit(options, &edit, &usage, &error)) return usage ? UsageError(kName, error) : Fail(kName, error);
    const bool quiet = options.Has("quiet");
    Notes notes;
    ExportTimeline timeline;
    if (!MakeTimeline(edit, settings, &timeline, &notes, &error)) {
        // Notes gathered before the failure are printed ahead of the error.
        notes.Print(quiet);
        return Fail(kName, error);
    }
    // From here on Ctrl-C (or a kill's SIGTERM) stops cleanly: the temporary file is
    // finished or removed.
    g_stop = false;
    // The earlier handlers are kept and put back after EncodeTo, whatever code it returns.
    auto previousInt = std::signal(SIGINT, OnInterrupt);
    auto previousTerm = std::signal(SIGTERM, OnInterrupt);
    // Has is enough for --offline here, since ReadExportSettings has refused any value but black.
    const int code = EncodeTo(options.Text("out"), timeline, settings.transparent, quiet, options.Has("offline"),
                              &notes);
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGINT, previousInt);
    notes.Print(quiet);
    return code;
}

// Reads and builds an edit as RunExport does, but writes the timeline as a document instead of
// rendering it. There is no --alpha here, so the background is left as built.
int RunSave(const Args& args) {
    const char* name = "save";
    Options options;
    if (!options.Parse(name, kSaveOptions, args, 0, args.size())) return kExitUsage;
    if (!options.Has("out")) return UsageError(name, "--out PROJECT.xml is required");
    ExportSettings settings;
    if (!ReadExportSettings(name, options, &settings)) return kExitUsage;
    EditInput edit;
    std::string error;
    bool usage = false;
    if (!ReadEdit(options, &edit, &usage, &error)) return usage ? UsageError(name, error) : Fail(name, error);
    // This has to follow ReadEdit, which is what fills in the interchange path.
    if (options.Has("offline") && edit.interchange.empty())
        return UsageError(name, "--offline black saves an interchange timeline's missing media as gaps");
    Notes notes;
    ExportTimeline timeline;
    const bool built = MakeTimeline(edit, settings, &timeline, &notes, &error);
    if (built && !timeline.ramps.empty())
        notes.Add("a cross-fade's sound is saved as a plain mix (moxhost export fades the gains of inputs only)",
                  timeline.ramps.front().name);
    // A failed build skips SaveDocument and leaves its reason in error, so the single Fail below
    // serves both steps.
    const bool saved = built && SaveDocument(timeline.top.Get(), options.Text("out"), &error);
    notes.Print(options.Has("quiet"));
    return saved ? kExitOk : Fail(name, error);
}

}  // namespace moxhost
