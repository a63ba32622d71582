// moxhost frames and framemd5: pictures (or sound) of a source, or for frames of any edit
// export renders, rendered frame by frame, written as PNG files or summed up one line per
// frame.
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include "ExportInputs.h"
#include "Frames.h"
#include "Png.h"
#include "ReadFailure.h"
#include "compat/path.h"
extern "C" {
#include <libavutil/md5.h>
}

namespace moxhost {
namespace {

// Both commands parse their options, open the input, let MakePlan fix the frame order and then
// have DriveVideo or DriveAudio render each planned frame into a sink. The sink writes a PNG for
// one command and stores a text line for the other. Opening comes before planning because the plan
// needs the frame total. One error string is shared by the opening and the driver, and in
// RunFrames by the sink as well, so a failure is reported once, at the end.
std::vector<OptionSpec> With(std::vector<OptionSpec> extra) {
    extra.insert(extra.end(), kFrameOptions.begin(), kFrameOptions.end());
    return extra;
}

// Each byte becomes two lower-case hex digits at offset 2 * i. The size of 3 makes room for the
// terminator snprintf adds; the next round overwrites it, and the last one lands in text[32].
std::string Md5(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t sum[16];
    av_md5_sum(sum, bytes.data(), static_cast<int>(bytes.size()));
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", sum[i]);
    return text;
}

// The error_code overload makes a failed lookup count as "not a folder" instead of throwing.
bool IsDirectory(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(compat::PathFromUtf8(path), ignored);
}

// What `frames` renders: a lone file through its own source timeline (its own size and
// frames, scaled to --size), else the edit's top timeline, built as export builds it.
struct FramesInput {
    // Only one of source and timeline is filled, and edit says which. Rendered() relies on that
    // flag and lends a plain pointer, so this struct has to stay alive while the render runs.
    Source source;
    ExportTimeline timeline;
    bool edit = false;
    std::int32_t width = 0, height = 0, frames = 0;
    IMoxTimelineBase* Rendered() const { return edit ? timeline.top.Get() : source.timeline.Get(); }
};

// On false, *usage tells the caller whether the command line or the input itself is at fault,
// which decides the exit code.
bool OpenFramesInput(const Options& options, FramesInput* in, Notes* notes, bool* usage, std::string* error) {
    ExportSettings settings;
    EditInput edit;
    // error stays empty here, so RunFrames returns kExitUsage without a further message.
    if (!ReadExportSettings("frames", options, &settings)) return *usage = true, false;
    settings.transparent = options.Has("alpha");
    if (!ReadEdit(options, &edit, usage, error)) return false;
    *usage = false;
    in->edit = !RendersAlone(edit, settings);
    if (in->edit) {
        if (!MakeTimeline(edit, settings, &in->timeline, notes, error)) return false;
        in->width = in->timeline.width;
        in->height = in->timeline.height;
        in->frames = in->timeline.frames;
        return true;
    }
    const std::string& path = edit.plan.clips.front().path;
    if (!OpenSource(path, {}, &in->source, error)) return false;
    if (!in->source.hasVideo) return *error = path + " has no video stream", false;
    if (!MakeTransparent(settings, in->source.timeline.Get(), error)) return false;
    // The width decides for both sizes: when it is 0, the height comes from the source too, so a
    // 1280 x 720 file without a set size renders at 1280 x 720.
    in->width = settings.width > 0 ? settings.width : in->source.width;
    in->height = settings.width > 0 ? settings.height : in->source.height;
    in->frames = in->source.frames;
    return true;
}

}  // namespace

int RunFrames(const Args& args) {
    const char* name = "frames";
    Options options;
    // There can never be more positionals than args.size(), so the parser takes any number of
    // inputs.
    if (!options.Parse(name, WithEditOptions(With({{"out", true}, {"alpha", false}})), args, 0, args.size()))
        return kExitUsage;
    if (!options.Has("out")) return UsageError(name, "--out DIR is required");
    const std::string dir = options.Text("out");
    if (!IsDirectory(dir)) return Fail(name, "output folder " + dir + " does not exist or is not a folder");
    FramesInput input;
    Notes notes;
    std::string error;
    bool usage = false;
    const bool opened = OpenFramesInput(options, &input, &notes, &usage, &error);
    // Printed before the result is looked at, so that notes gathered ahead of a failure still
    // reach the user.
    notes.Print(options.Has("quiet"));
    if (!opened) return usage ? (error.empty() ? kExitUsage : UsageError(name, error)) : Fail(name, error);
    FramePlan plan;
    if (const int code = MakePlan(name, options, input.frames, &plan); code != kExitOk) return code;
    const PngAlpha alpha = options.Has("alpha") ? PngAlpha::kStraight : PngAlpha::kOpaque;
    // Declared outside the check because the check keeps its address for the whole run and the
    // report reads it afterwards.
    OfflineClips offline;
    // An edit's frame that names a failed clip stops, or with --offline black shows its fill.
    const RenderCheck check = [&](std::int32_t frame, HRESULT rendered, std::string* why) {
        // The null pointer tells CheckFrame that --offline was not given.
        return CheckFrame(input.timeline.top.Get(), rendered, frame, options.Has("offline") ? &offline : nullptr, why);
    };
    const bool ok = DriveVideo(
        VideoRenderOf(input.Rendered()).Get(), plan, input.width, input.height,
        [&](std::int32_t frame, IMoxFrame* target) {
            char file[32];
            // %06d is a least width: frame 42 becomes /frame-000042.png, while frame 1234567 takes
            // seven digits. Even ten digits need only 22 bytes with the terminator.
            std::snprintf(file, sizeof file, "/frame-%06d.png", frame);
            return WritePng(dir + file, PackedPixels(target), target->GetWidth(), target->GetHeight(), &error, alpha);
        },
        &error, input.edit ? check : RenderCheck());
    // Reported even when the drive stopped early, so the clips met up to then are still named.
    Notes offlineNotes;
    offline.Report(&offlineNotes);
    offlineNotes.Print(options.Has("quiet"));
    return ok ? kExitOk : Fail(name, error);
}

int RunFrameMd5(const Args& args) {
    const char* name = "framemd5";
    Options options;
    if (!options.Parse(name, With({{"video", false}, {"audio", false}}), args, 1, 1)) return kExitUsage;
    if (options.Has("video") && options.Has("audio")) return UsageError(name, "--video and --audio exclude each other");
    const bool audio = options.Has("audio");
    Source source;
    std::string error;
    if (!OpenSource(options.Positional()[0], {}, &source, &error)) return Fail(name, error);
    if (!audio && !source.hasVideo) return Fail(name, options.Positional()[0] + " has no video stream");
    if (audio && !source.hasAudio) return Fail(name, options.Positional()[0] + " has no audio stream");
    FramePlan plan;
    if (const int code = MakePlan(name, options, source.frames, &plan); code != kExitOk) return code;
    // Sorting by frame number makes a random run print the same order of lines as a sequential
    // one.
    std::map<std::int32_t, std::string> lines;  // frame order whatever the render order
    const FrameSink sink = [&](std::int32_t frame, IMoxFrame* target) {
        const std::vector<std::uint8_t> bytes = audio ? AudioBytes(target) : PackedPixels(target);
        std::int64_t start = 0, duration = 0;
        target->GetTime(&start, &duration);
        // The fields are frame number, start, duration, byte count and MD5 of the bytes.
        lines[frame] = std::to_string(frame) + "," + std::to_string(start) + "," + std::to_string(duration) + "," +
                       std::to_string(bytes.size()) + "," + Md5(bytes);
        return true;
    };
    const bool ok = audio ? DriveAudio(AudioRenderOf(source.timeline.Get()).Get(), plan, source.rate, sink, &error)
                          : DriveVideo(VideoRenderOf(source.timeline.Get()).Get(), plan, source.width, source.height,
                                       sink, &error);
    // Lines are printed before the result is judged: if frame 5 of a sequential run fails, frames
    // 0 to 4 still come out.
    for (const auto& [frame, line] : lines) std::printf("%s\n", line.c_str());
    return ok ? kExitOk : Fail(name, error);
}

}  // namespace moxhost
