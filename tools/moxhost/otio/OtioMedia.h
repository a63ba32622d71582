// The media each clip of a timeline plays: its reference resolved to a local file (relinked
// by file name when asked), looked at once per file through the caller's probe.
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include "OtioModel.h"
#include "OtioNotes.h"
#include "OtioReader.h"

namespace moxhost::otio {

struct ClipMedia {
    std::string path;  // UTF-8
    OtioMediaFacts facts;
};

class MediaTable {
public:
    /// Resolves every enabled clip of the timeline; clips that render as gaps get a note.
    /// folder is the timeline file's folder. False with the error naming the clip.
    bool Resolve(const Timeline& timeline, const OtioOptions& options, const std::string& folder, NoteList* notes,
                 std::string* error);
    /// The clip's media, null when the clip renders as a gap.
    const ClipMedia* Find(const Item* clip) const;

private:
    bool ResolveItem(const Item& item, std::string* error);
    bool ResolveClip(const Item& clip, std::string* error);
    enum class Found { Yes, No, Refused };
    Found Locate(const Item& clip, std::string* path, std::string* error);

    const OtioOptions* options_ = nullptr;
    std::string folder_;
    NoteList* notes_ = nullptr;
    std::unordered_map<const Item*, ClipMedia> clips_;
    std::map<std::string, OtioMediaFacts> probed_;  // each file looked at once
};

/// What notes and errors call an item.
std::string NameOf(const Item& item);

}  // namespace moxhost::otio
