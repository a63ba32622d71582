// Choosing the reader of an edit by its inputs, and building or loading its timeline.
#include "ExportInputs.h"
#include <algorithm>
#include <cctype>
#include "Document.h"
#include "EditTime.h"
#include "InputGrammar.h"
#include "OtioReader.h"
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

// What the interchange reader learns of a media file: the facts of a source timeline
// opened on it (the reader asks once per file).
bool ProbeMedia(const std::string& path, OtioMediaFacts* facts, std::string* error) {
    // The source is opened only for this call; what the reader keeps is the plain values copied
    // into facts.
    Source source;
    if (!OpenSource(path, {}, &source, error)) return false;
    facts->hasVideo = source.hasVideo;
    facts->hasAudio = source.hasAudio;
    facts->rate = source.rate;
    facts->frames = source.frames;
    facts->width = source.width;
    facts->height = source.height;
    facts->still = source.fileType == kStillImageFileType;
    std::int64_t start = 0;
    // A missing or unreadable timecode is not an error: timecodeFrames then keeps the value the
    // caller gave it.
    if (!source.timecode.empty() && TimecodeFrames(source.timecode, source.rate, &start)) facts->timecodeFrames = start;
    return true;
}

// The size and rate from the command line go to the reader as well as to BuildTimeline later;
// zeros mean they were not given.
bool ReadInterchange(const EditInput& edit, const ExportSettings& settings, EditPlan* plan, std::string* error) {
    OtioOptions options;
    options.probe = &ProbeMedia;
    options.mediaDir = edit.mediaDir;
    options.offlineBlack = edit.offlineBlack;
    options.fps = settings.fps;
    options.width = settings.width;
    options.height = settings.height;
    return ReadOtio(edit.interchange, options, plan, error);
}

}  // namespace

// The top timeline's background made transparent: a key only the top-most timeline reads.
bool MakeTransparent(const ExportSettings& settings, IMoxTimelineBase* top, std::string* error) {
    if (!settings.transparent) return true;
    CMoxComPtr<IMoxProperties> p = PropsOf(top);
    // A missing property interface and a refused SetInt end the same way: the comma expression
    // sets the message and yields false.
    return (p && SUCCEEDED(p->SetInt(MoxKey::Render::kRender_TransparentBackground, 1))) ||
           (*error = "cannot make the timeline's background transparent", false);
}

namespace {

// Picks one of three routes: an interchange file is read into a local plan and built, an edit
// without a document has its own plan built, and a document is loaded. ReadEdit sets at most one
// of the two paths, so the order of the tests does not hide an input.
bool Build(const EditInput& edit, const ExportSettings& settings, ExportTimeline* out, Notes* notes,
           std::string* error) {
    if (!edit.interchange.empty()) {
        EditPlan plan;
        if (!ReadInterchange(edit, settings, &plan, error)) return false;
        return BuildTimeline(plan, settings, out, notes, error);
    }
    if (edit.document.empty()) return BuildTimeline(edit.plan, settings, out, notes, error);
    // These options are noted rather than refused, and the document loads unchanged. The
    // transparent background is not in the list because MakeTimeline applies it to a loaded
    // document too.
    if (settings.width > 0 || settings.fps.num > 0 || settings.highlight || settings.clicks)
        notes->Add("--size, --fps and --filters do not change a saved document", edit.document);
    return LoadDocument(edit.document, out, error);
}

}  // namespace

std::vector<OptionSpec> WithEditOptions(std::vector<OptionSpec> own) {
    // The shared options go after the command's own. The flag says whether an option takes a
    // value, so --quiet alone stands by itself.
    own.insert(own.end(), {{"inputs", true},
                           {"media-dir", true},
                           {"offline", true},
                           {"size", true},
                           {"fps", true},
                           {"filters", true},
                           {"quiet", false}});
    return own;
}

bool ReadExportSettings(const char* command, const Options& options, ExportSettings* settings) {
    // Checked here for each command, so later code can treat the mere presence of --offline as
    // black.
    if (options.Has("offline") && options.Text("offline") != "black")
        return UsageError(command, "--offline must be black, not '" + options.Text("offline") + "'"), false;
    if (!options.Size("size", &settings->width, &settings->height) || !options.Rational("fps", &settings->fps))
        return false;
    if (!options.Has("filters")) return true;
    // The added comma ends the last word like the others: "highlight,clicks" becomes
    // "highlight,clicks," and gives two words, after which the list is empty and find stops the
    // loop. An empty word, as in "highlight,,clicks" or an empty value, is refused as an unknown
    // filter.
    std::string list = options.Text("filters") + ",";
    for (std::size_t at; (at = list.find(',')) != std::string::npos; list.erase(0, at + 1)) {
        const std::string word = list.substr(0, at);
        if (word == "highlight")
            settings->highlight = true;
        else if (word == "clicks")
            settings->clicks = true;
        else
            return UsageError(command, "unknown filter '" + word + "' (highlight, clicks)"), false;
    }
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& ending) {
    // Besides ruling out a bare ".otio", this keeps the start of the comparison below inside the
    // text.
    if (text.size() <= ending.size()) return false;
    return std::equal(
        ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()), [](char a, char b) {
            // tolower is undefined for negative values, which a plain char can hold for bytes
            // outside ASCII, hence the casts.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

bool IsInterchangePath(const std::string& path) { return EndsWithNoCase(path, ".otio"); }

// The usage flag is true while the command line itself is judged and is cleared before the input
// list is read, so a bad list file counts as a failure, not as a usage mistake.
bool ReadEdit(const Options& options, EditInput* edit, bool* usage, std::string* error) {
    const Args& inputs = options.Positional();
    *usage = true;
    if (inputs.empty() && !options.Has("inputs")) return *error = "missing input", false;
    // Only a single input with no --inputs list may be a document or an interchange timeline; in
    // any mix the loop below refuses them by name.
    const bool alone = inputs.size() == 1 && !options.Has("inputs");
    if (alone && IsDocumentPath(inputs[0])) {
        edit->document = inputs[0];
        return !options.Has("media-dir") || (*error = "--media-dir relinks an interchange timeline's media", false);
    }
    if (alone && IsInterchangePath(inputs[0])) {
        edit->interchange = inputs[0];
        edit->mediaDir = options.Text("media-dir");
        edit->offlineBlack = options.Has("offline");
        return true;
    }
    if (options.Has("media-dir")) return *error = "--media-dir relinks an interchange timeline's media", false;
    for (const std::string& text : inputs) {
        if (IsDocumentPath(text)) return *error = "a saved document (" + text + ") is rendered alone", false;
        if (IsInterchangePath(text)) return *error = "an interchange timeline (" + text + ") is rendered alone", false;
        // The clip is added first and parsed in place, so a failed parse leaves a partly filled
        // clip in the plan; callers must drop the edit when this returns false.
        edit->plan.clips.emplace_back();
        if (!ParseInput(text, &edit->plan.clips.back(), error)) return false;
    }
    // The path equals the whole argument only if ParseInput took nothing off it as a position,
    // level, region or trim. Testing alone first also guarantees that there is a clip and an
    // inputs[0] to compare.
    edit->loneFile = alone && edit->plan.clips.back().path == inputs[0];
    *usage = false;
    if (options.Has("inputs") && !ReadInputList(options.Text("inputs"), &edit->plan, error)) return false;
    // The plan can be empty here only when there were no direct inputs, which means --inputs was
    // given and the message can name it.
    if (edit->plan.clips.empty()) return *error = "the input list " + options.Text("inputs") + " names no input", false;
    return true;
}

bool RendersAlone(const EditInput& edit, const ExportSettings& settings) {
    // loneFile is set only for plain inputs, so documents and interchange timelines always answer
    // false. A rate numerator of 0 means --fps was not given.
    return edit.loneFile && settings.fps.num == 0 && !settings.highlight && !settings.clicks;
}

bool MakeTimeline(const EditInput& edit, const ExportSettings& settings, ExportTimeline* out, Notes* notes,
                  std::string* error) {
    // The order matters: out->top exists only after a successful Build, and a failed one skips the
    // second step and keeps its own message.
    return Build(edit, settings, out, notes, error) && MakeTransparent(settings, out->top.Get(), error);
}

}  // namespace moxhost
