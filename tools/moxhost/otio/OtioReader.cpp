// Reading a timeline file: the JSON parsed and checked whole before any media is looked
// at, then its media resolved, the output's rate and size chosen, its tracks flattened.
#include "OtioReader.h"
#include <fstream>
#include <sstream>
#include "OtioFlatten.h"
#include "OtioJson.h"
#include "OtioMedia.h"
#include "OtioParse.h"
#include "OtioRates.h"
#include "compat/path.h"

namespace moxhost {
namespace {

using otio::Item;
using otio::ItemKind;

// Far beyond what tens of thousands of clips take; a bigger file is no timeline.
constexpr std::uintmax_t kLargestFile = 512u << 20;

bool ReadText(const std::string& path, std::string* text, std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(compat::PathFromUtf8(path), ec);
    if (ec) {
        *error = "cannot read: " + ec.message();
        return false;
    }
    // Tested before reading, since the whole file is held in memory, for a moment twice (buffer
    // and text).
    if (size > kLargestFile) {
        *error = "is " + std::to_string(size) + " bytes, more than a timeline file holds";
        return false;
    }
    std::ifstream in(compat::PathFromUtf8(path), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // in has failed when the file could not be opened. An empty file marks only buffer as failed,
    // so it goes on as empty text for ParseJson to judge.
    if (!in) {
        *error = "cannot read";
        return false;
    }
    *text = buffer.str();
    return true;
}

// Notes for what the timeline holds that the render leaves out.
void NoteIgnored(const Item& item, otio::NoteList* notes) {
    const std::string name = otio::NameOf(item);
    if (item.markers > 0) notes->Add("markers ignored", "marker", name, item.markers);
    for (const std::string& kind : item.ignoredEffects) notes->Add("effect \"" + kind + "\" ignored", "effect", name);
    // ReadEffects also changes the speed of gaps, tracks and stacks, so a value other than 1 there
    // is reported.
    if (item.kind != ItemKind::Clip && item.speed != 1.0)
        notes->Add("time effect outside a clip ignored", "item", name);
    // The recursion is bounded by the nesting limit that ReadTimeline has enforced. Parents come
    // before children, which decides whose name a note gives as the first.
    for (const Item& child : item.children) NoteIgnored(child, notes);
}

// The caller's rate wins, then the global start's, then the first video clip's, then 25. A global
// start counted in samples, say at 48000, is passed over, and an fps with a zero num or den counts
// as not given.
MoxRational OutputRate(const otio::Timeline& timeline, const otio::ClipMedia* first, const OtioOptions& options) {
    if (options.fps.num > 0 && options.fps.den > 0) return options.fps;
    if (timeline.globalStart && otio::IsPictureRate(timeline.globalStart->rate))
        return otio::RationalRate(timeline.globalStart->rate);
    if (first && first->facts.rate.num > 0 && first->facts.rate.den > 0) return first->facts.rate;
    return {25, 1};
}

void OutputSize(const otio::ClipMedia* first, const OtioOptions& options, EditPlan* plan) {
    plan->width = 1920;
    plan->height = 1080;
    if (first && first->facts.width > 0 && first->facts.height > 0) {
        plan->width = first->facts.width;
        plan->height = first->facts.height;
    }
    // Both must be set: width 1280 with height 0 leaves the clip's size, or 1920x1080 without one.
    if (options.width > 0 && options.height > 0) {
        plan->width = options.width;
        plan->height = options.height;
    }
}

bool Read(const std::string& path, const OtioOptions& options, EditPlan* plan, std::string* error) {
    std::string text;
    rapidjson::Document doc;
    otio::Timeline timeline;
    if (!ReadText(path, &text, error) || !otio::ParseJson(text, &doc, error) ||
        !otio::ReadTimeline(doc, &timeline, error))
        return false;
    otio::NoteList notes;
    NoteIgnored(timeline.tracks, &notes);
    if (timeline.metadataObjects > 0)
        notes.Add("metadata ignored", "object", timeline.firstMetadata, timeline.metadataObjects);
    otio::MediaTable media;
    const std::string folder = compat::Utf8FromPath(compat::PathFromUtf8(path).parent_path());
    // MediaTable keeps its results by Item address, so timeline must not be moved or changed from
    // here until Flatten is done. Rate and size are chosen after this call because they may come
    // from the first clip's resolved media.
    if (!media.Resolve(timeline, options, folder, &notes, error)) return false;
    const otio::ClipMedia* first = otio::FirstVideoMedia(timeline, media);
    plan->fps = OutputRate(timeline, first, options);
    OutputSize(first, options, plan);
    if (!otio::Flatten(timeline, media, &notes, plan, error)) return false;
    // Taken last, as Resolve and Flatten are handed the same list to add to.
    plan->notes = notes.Lines();
    return true;
}

}  // namespace

bool ReadOtio(const std::string& path, const OtioOptions& options, EditPlan* plan, std::string* error) {
    std::string ignored;
    // A caller may pass a null error; the local string then takes the text, so the code below can
    // write without testing.
    if (!error) error = &ignored;
    if (!plan) {
        *error = "no plan to fill";
        return false;
    }
    *plan = EditPlan{};
    if (!options.probe) {
        *error = path + ": no way of opening media was given";
        return false;
    }
    // On failure the plan is emptied again, so nothing half filled reaches the caller, and the
    // cause gets the path in front, as in "cut.otio: cannot read".
    if (Read(path, options, plan, error)) return true;
    *plan = EditPlan{};
    *error = path + ": " + *error;
    return false;
}

}  // namespace moxhost
