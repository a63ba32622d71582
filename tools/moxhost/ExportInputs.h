// What `moxhost export`, `moxhost save` and `moxhost frames` render: an edit read from the
// command line, an input list, a saved document or an interchange timeline, and the
// component's timeline built from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Component.h"
#include "EditPlan.h"
#include "Notes.h"
#include "Options.h"

namespace moxhost {

/// A clip's sound faded linearly over output frames [first, first + frames): moxhost sets
/// the clip's kRender_AudioGain before each of those frames, since a gain is one value.
struct GainRamp {
    CMoxComPtr<IMoxProperties> clip;
    std::int64_t first = 0, frames = 1;
    bool in = true;    // rising from 0 to 1 (else falling from 1 to 0)
    std::string name;  // the clip, for notes
    double GainAt(std::int64_t frame) const;
};

/// The top timeline of an export and what encoding it needs.
struct ExportTimeline {
    CMoxComPtr<IMoxTimelineBase> top;
    std::vector<Source> sources;
    std::int32_t width = 0, height = 0;
    MoxRational fps{0, 1};
    std::int32_t frames = 0;  // the whole length
    bool audio = false;
    std::vector<GainRamp> ramps;
};

struct ExportSettings {
    std::int32_t width = 0, height = 0;  // 0: the plan's, else the first video input's
    MoxRational fps{0, 1};               // 0/1: the plan's, else the first video input's
    bool highlight = false, clicks = false;
    bool transparent = false;  // the top timeline's background is transparent (kRender_TransparentBackground)
};

/// With settings.transparent, makes the top-most timeline's background transparent (its
/// frames then carry the composition's premultiplied alpha); false with the reason.
bool MakeTransparent(const ExportSettings& settings, IMoxTimelineBase* top, std::string* error);

/// The options that name and shape an edit, shared by every command that reads one:
/// --inputs, --media-dir, --offline, --size, --fps, --filters, --quiet.
/// A command's own options followed by those (a function, since commands make their
/// tables during static initialisation).
std::vector<OptionSpec> WithEditOptions(std::vector<OptionSpec> own);

/// Reads --offline, --size, --fps and --filters; false after a usage message.
bool ReadExportSettings(const char* command, const Options& options, ExportSettings* settings);

/// Whether text ends with ending, ASCII letters compared without case (the whole text
/// never counts as its own ending).
bool EndsWithNoCase(const std::string& text, const std::string& ending);

/// Opens every clip's source and builds the timeline; false with the reason. Fallbacks go
/// to notes.
bool BuildTimeline(const EditPlan& plan, const ExportSettings& settings, ExportTimeline* out, Notes* notes,
                   std::string* error);

/// An edit to render: a plan to build, a saved document to load, or an interchange
/// timeline to read into a plan.
struct EditInput {
    EditPlan plan;
    std::string document;       // a document's path: the timeline is loaded from it, plan unused
    std::string interchange;    // a `.otio` file's path: the plan is read from it
    std::string mediaDir;       // --media-dir: where an interchange timeline's missing media is looked for
    bool offlineBlack = false;  // --offline black: missing interchange media renders as a gap
    // One input that names a file as it stands (no position, level, region or trim) and no
    // --inputs: a command may render it through its own source timeline.
    bool loneFile = false;
};

/// Whether a path names an interchange timeline (by its ".otio" ending).
bool IsInterchangePath(const std::string& path);

/// Picks the reader by the inputs: one saved document (.xml) or one interchange timeline
/// (.otio), else inputs and --inputs lists. False with the reason (usage mistakes set
/// *usage).
bool ReadEdit(const Options& options, EditInput* edit, bool* usage, std::string* error);

/// Whether the edit is a lone file and the settings ask nothing of a timeline (no rate, no
/// filters): its source timeline alone can render it, at its own size, rate and length
/// (its pictures' alpha is its own, as a transparent background would leave it).
bool RendersAlone(const EditInput& edit, const ExportSettings& settings);

/// Builds or loads what the edit names, with the settings applied to a plan (and the
/// transparent background to any top timeline).
bool MakeTimeline(const EditInput& edit, const ExportSettings& settings, ExportTimeline* out, Notes* notes,
                  std::string* error);

}  // namespace moxhost
