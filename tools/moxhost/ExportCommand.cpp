// moxhost export: builds the timeline of the inputs, renders it through the top
// timeline's video and audio renders and encodes H.264 + AAC, with progress; Ctrl-C
// stops and finishes the file with what was encoded.
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include "EncodeQueue.h"
#include "Encoder.h"
#include "ExportInputs.h"
#include "Options.h"
#include "Png.h"

namespace moxhost {
namespace {

// Turns a checked command line into a finished file, with rendering on the calling thread and
// encoding on the queue's worker. RunExport reads the options and inputs, builds the timeline and
// calls EncodeTo, which opens the encoder, lets Encode push rendered frames into the queue, closes
// the queue and then finishes the file. That order matters, because the worker must be done with
// the encoder before Finish. g_stop links the signal handler to this path: the frame loop polls
// it, and EncodeTo reads it again to choose the message and exit code.
const char kName[] = "export";
std::atomic<bool> g_stop{false};

// Does no more than set the atomic flag, since very little is allowed inside a signal handler. The
// loop in Encode sees it before starting the next frame.
extern "C" void OnInterrupt(int) { g_stop = true; }

class Progress {
public:
    Progress(bool quiet, std::int32_t total) : m_quiet(quiet), m_tty(isatty(STDERR_FILENO) != 0), m_total(total) {}
    void Update(std::int32_t done, bool last = false) {
        if (m_quiet) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // The rate is the average since construction: 50 of 200 frames after 2 s give 25 fps, so
        // 150 / 25 = 6 s are left. The two guards avoid dividing by zero.
        const double fps = seconds > 0 ? done / seconds : 0;
        const double left = fps > 0 ? (m_total - done) / fps : 0;
        if (m_tty) {
            // Integer division rounds the bar down, so 50 of 200 frames fill 30 * 50 / 200 = 7
            // cells. A total of 0 counts as full.
            const int width = 30, filled = m_total ? width * done / m_total : width;
            std::fprintf(stderr, "\r[%-*s] %d/%d frames  %.1f fps  %.0f s left ", width,
                         std::string(static_cast<std::size_t>(filled), '#').c_str(), done, m_total, fps, left);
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
    // Starting at -10 lets the first Update print at once when stderr is not a terminal; later
    // lines wait two seconds, except the last.
    double m_lastLine = -10;
};

bool ReadSettings(const Options& options, ExportSettings* settings) {
    if (!options.Size("size", &settings->width, &settings->height) || !options.Rational("fps", &settings->fps))
        return false;
    if (!options.Has("filters")) return true;
    std::string list = options.Text("filters") + ",";
    // The comma added above ends the last word too, so each pass takes one word and erases it with
    // its comma. "highlight,clicks," yields two words and then an empty string, which ends the
    // loop. An empty word, as in "highlight,,clicks", is refused as unknown.
    for (std::size_t at; (at = list.find(',')) != std::string::npos; list.erase(0, at + 1)) {
        const std::string word = list.substr(0, at);
        if (word == "highlight")
            settings->highlight = true;
        else if (word == "clicks")
            settings->clicks = true;
        else
            return UsageError(kName, "unknown filter '" + word + "' (highlight, clicks)"), false;
    }
    return true;
}

// Renders frame after frame until the end or an interrupt; the queue's worker encodes.
bool Encode(ExportTimeline& timeline, EncodeQueue& queue, Progress& progress, std::int32_t* done, std::string* error) {
    CMoxComPtr<IMoxRender> video = VideoRenderOf(timeline.top.Get());
    CMoxComPtr<IMoxRender> audio = timeline.audio ? AudioRenderOf(timeline.top.Get()) : CMoxComPtr<IMoxRender>();
    if (!video || (timeline.audio && !audio)) return *error = "the timeline has no renders", false;
    // Both renders start at frame 0 and the loop never seeks again, so picture and sound stay in
    // step as long as each is rendered once per pass.
    if (!SeekTo(video.Get(), 0, error) || (audio && !SeekTo(audio.Get(), 0, error))) return false;
    bool ok = true;
    for (std::int32_t f = 0; ok && f < timeline.frames && !g_stop; ++f) {
        CMoxComPtr<IMoxFrame> picture = queue.Target(error);
        ok = picture && RenderOne(video.Get(), picture.Get(), error);
        std::vector<std::uint8_t> sound;
        if (ok && audio) {
            // The size depends on the frame number because a rate need not divide 44100 evenly: at
            // 30000/1001 fps a frame lasts about 1471.47 samples.
            CMoxComPtr<IMoxFrame> frame = NewAudioFrame(AudioFrameBytes(f, timeline.fps));
            ok = frame && RenderOne(audio.Get(), frame.Get(), error);
            if (ok) sound = AudioBytes(frame.Get());
        }
        if (ok) {
            // Counting follows the push, so *done is the number of frames handed to the queue, not
            // the number started.
            queue.Push(std::move(picture), std::move(sound));
            *done = f + 1;
        }
        progress.Update(f + 1, f + 1 == timeline.frames);
    }
    video->Close();
    if (audio) audio->Close();
    return ok;
}

int EncodeTo(const std::string& out, ExportTimeline& timeline, bool quiet) {
    std::string error, encodeError;
    RemoveStaleParts(out);  // what a killed export into the same output left
    Mp4Encoder encoder;
    if (!encoder.Open(out, {timeline.width, timeline.height, timeline.fps, timeline.audio}, &error))
        return Fail(kName, error);
    Progress progress(quiet, timeline.frames);
    // Declared after the encoder it works on, so it is destroyed first on each return path.
    EncodeQueue queue(encoder, timeline.width, timeline.height);
    std::int32_t done = 0;
    const bool rendered = Encode(timeline, queue, progress, &done, &error);
    // The queue is closed even when rendering failed, and an encoding error is reported ahead of a
    // rendering one.
    if (!queue.Close(&encodeError)) return Fail(kName, encodeError);
    if (!rendered) return Fail(kName, error);
    if (g_stop && done == 0) return Fail(kName, "interrupted before the first frame; nothing was written");
    if (!encoder.Finish(&error)) return Fail(kName, error);
    if (g_stop) return Fail(kName, "interrupted; " + out + " holds the " + std::to_string(done) + " frames encoded");
    return kExitOk;
}

}  // namespace

int RunExport(const Args& args) {
    Options options;
    if (!options.Parse(kName, {{"out", true}, {"size", true}, {"fps", true}, {"filters", true}, {"quiet", false}}, args,
                       1, 64))
        return kExitUsage;
    if (!options.Has("out")) return UsageError(kName, "--out OUT.mp4 is required");
    ExportSettings settings;
    if (!ReadSettings(options, &settings)) return kExitUsage;
    std::vector<InputSpec> inputs;
    std::string error;
    for (const std::string& text : options.Positional()) {
        inputs.emplace_back();
        if (!ParseInput(text, &inputs.back(), &error)) return UsageError(kName, error);
    }
    ExportTimeline timeline;
    if (!BuildExport(inputs, settings, &timeline, &error)) return Fail(kName, error);
    // From here on Ctrl-C (or a kill's SIGTERM) stops cleanly: the temporary file is
    // finished or removed.
    g_stop = false;
    // The previous handlers are kept and put back after EncodeTo, so the process reacts to signals
    // as before once the export is over.
    auto previousInt = std::signal(SIGINT, OnInterrupt);
    auto previousTerm = std::signal(SIGTERM, OnInterrupt);
    const int code = EncodeTo(options.Text("out"), timeline, options.Has("quiet"));
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGINT, previousInt);
    return code;
}

}  // namespace moxhost
