// A frame of a timeline that could not be read: the top timeline names the failed clip
// after the frame (kRender_FailedClipPath and its reason and frame), and the commands that
// render edits stop on it or, with --offline black, keep the frame as rendered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Component.h"
#include "Notes.h"

namespace moxhost {

struct ReadFailure {
    std::string path, reason;
    std::int32_t frame = -1;  // the clip's own frame
};

/// What the top timeline says of the clip that could not be read for the last frame;
/// false when every clip was read.
bool FailedClip(IMoxTimelineBase* top, ReadFailure* failure);

/// "cannot read PATH at output frame F (clip frame C): REASON".
std::string FailureText(const ReadFailure& failure, std::int32_t outputFrame);

/// The clips rendered as their level's fill with --offline black, each once.
class OfflineClips {
public:
    void Add(const ReadFailure& failure, std::int32_t frame);
    /// A note per clip: "offline, rendered as its level's fill: PATH (N frames from output
    /// frame F): REASON".
    void Report(Notes* notes) const;

private:
    struct Entry {
        std::string path, reason;
        std::int32_t first;
        std::int64_t frames;
    };
    std::vector<Entry> m_entries;
};

/// Judges output frame `frame` of an edit after its Prepare and Render (`rendered`: the
/// first failure of the two). A clip the top timeline names as failed stops the run (its
/// FailureText in *error), or with --offline black (offline not null) is counted there and
/// the frame kept: the clip shows its level's fill. A render that failed otherwise stops it.
bool CheckFrame(IMoxTimelineBase* top, HRESULT rendered, std::int32_t frame, OfflineClips* offline, std::string* error);

}  // namespace moxhost
