// Reference kinds that carry no local file become gaps with a note; an external file is
// looked for where the timeline names it, then (relinking) by its name in the media folder.
#include "OtioMedia.h"
#include <filesystem>
#include <system_error>
#include "OtioMediaPath.h"
#include "compat/path.h"

namespace moxhost::otio {
namespace {

// The error_code overload reports a failed lookup as false instead of throwing, so an unreadable
// place counts as not found.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(compat::PathFromUtf8(path), ec);
}

// Why a clip whose reference is not an external file renders as a gap.
const char* GapReason(MediaKind kind) {
    switch (kind) {
        case MediaKind::Missing: return "clip with a MissingReference rendered as a gap";
        case MediaKind::Generator: return "clip with a GeneratorReference rendered as a gap";
        case MediaKind::ImageSequence: return "clip with an ImageSequenceReference (not read) rendered as a gap";
        case MediaKind::None: return "clip without media rendered as a gap";
        // ResolveClip asks about an external reference only when its URL is empty.
        case MediaKind::External: return "clip with an empty target_url rendered as a gap";
    }
    return "";
}

}  // namespace

std::string NameOf(const Item& item) { return item.name.empty() ? std::string("(unnamed)") : item.name; }

// Stops at the first clip that fails. The options and notes are kept as pointers for the calls
// below, while the folder is copied.
bool MediaTable::Resolve(const Timeline& timeline, const OtioOptions& options, const std::string& folder,
                         NoteList* notes, std::string* error) {
    options_ = &options;
    folder_ = folder;
    notes_ = notes;
    return ResolveItem(timeline.tracks, error);
}

// Clips are keyed by address, so the timeline's items must not be copied or moved between Resolve
// and the lookups. Null means the clip renders as a gap.
const ClipMedia* MediaTable::Find(const Item* clip) const {
    const auto it = clips_.find(clip);
    return it == clips_.end() ? nullptr : &it->second;
}

bool MediaTable::ResolveItem(const Item& item, std::string* error) {
    // Nothing under a disabled item is looked up, so a missing file there cannot fail the
    // timeline.
    if (!item.enabled) return true;
    if (item.kind == ItemKind::Clip) return ResolveClip(item, error);
    for (const Item& child : item.children)
        if (!ResolveItem(child, error)) return false;
    return true;
}

// Any result but Yes leaves a message in *error, and the caller decides whether it stands.
MediaTable::Found MediaTable::Locate(const Item& clip, std::string* path, std::string* error) {
    std::string why;
    if (!LocalPathOf(clip.url, folder_, path, &why)) {
        *error = "clip \"" + NameOf(clip) + "\": media \"" + clip.url + "\" " + why;
        return Found::Refused;
    }
    // The place the timeline names wins over a file of the same name in the media folder.
    if (Exists(*path)) return Found::Yes;
    if (!options_->mediaDir.empty()) {
        // Only the file name is carried over: media "shots/a.mov" is looked for as a.mov directly
        // in the media folder.
        const std::string relinked = compat::Utf8FromPath(compat::PathFromUtf8(options_->mediaDir) /
                                                          compat::PathFromUtf8(FileNameOf(clip.url)));
        if (Exists(relinked)) {
            *path = relinked;
            return Found::Yes;
        }
        *error = "clip \"" + NameOf(clip) + "\": media \"" + clip.url + "\" not found (looked for " + *path + " and " +
                 relinked + ")";
    } else {
        *error = "clip \"" + NameOf(clip) + "\": media \"" + clip.url + "\" not found (looked for " + *path + ")";
    }
    return Found::No;
}

bool MediaTable::ResolveClip(const Item& clip, std::string* error) {
    if (clip.media != MediaKind::External || clip.url.empty()) {
        notes_->Add(GapReason(clip.media), "clip", NameOf(clip));
        // Success without an entry in clips_: Find then returns null, and the layout leaves the
        // clip's time empty.
        return true;
    }
    std::string path;
    const Found found = Locate(clip, &path, error);
    // A refused URL is never offline media: it stays an error.
    if (found == Found::No && options_->offlineBlack) {
        notes_->Add("media offline, rendered as black: \"" + clip.url + "\"", "clip", NameOf(clip));
        // Locate has already written its "not found" message, which must not survive a successful
        // return.
        error->clear();
        return true;
    }
    if (found != Found::Yes) return false;
    // Probed once per path, however many clips use the file. A failed probe is not stored, as it
    // ends the whole resolve.
    auto probed = probed_.find(path);
    if (probed == probed_.end()) {
        OtioMediaFacts facts;
        std::string why;
        if (!options_->probe(path, &facts, &why)) {
            *error = "clip \"" + NameOf(clip) + "\": cannot open " + path + ": " + why;
            return false;
        }
        probed = probed_.emplace(path, facts).first;
    }
    // Each clip gets its own copy of the path and facts.
    clips_[&clip] = {path, probed->second};
    return true;
}

}  // namespace moxhost::otio
