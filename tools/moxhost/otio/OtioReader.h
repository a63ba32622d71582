// Reads an interchange timeline (a JSON `.otio` file) into moxhost's edit plan: its tracks
// flattened into levels, its clips placed and trimmed in the output's frames.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "EditPlan.h"
#include "mox/MoxTypes.h"

namespace moxhost {

/// What the reader needs to know of a media file: the facts moxhost's source timeline
/// reports once it has opened the file.
struct OtioMediaFacts {
    bool hasVideo = false;
    bool hasAudio = false;
    MoxRational rate{25, 1};  // the source's own frame rate (what EditClip::in counts in)
    std::int64_t frames = 0;  // its length in those frames
    std::int32_t width = 0;   // its picture's size (0 without video)
    std::int32_t height = 0;
    bool still = false;  // a single picture: it shows for as long as a clip lasts
    // The file's start timecode in its own frames from 00:00:00:00; -1 when it has none.
    std::int64_t timecodeFrames = -1;
};

/// Opens a media file (a UTF-8 path) and reports its facts; false with the reason in *error.
using OtioProbe = std::function<bool(const std::string& path, OtioMediaFacts* facts, std::string* error)>;

struct OtioOptions {
    OtioProbe probe;         // required: how media files are looked at
    std::string mediaDir;    // "": no relinking; else missing media is looked for here by file name
    MoxRational fps{0, 1};   // 0/1: the timeline's rate (see docs/otio.md)
    std::int32_t width = 0;  // 0: the first video clip's size
    std::int32_t height = 0;
    bool offlineBlack = false;  // media still missing renders as a gap (with a note), not an error
};

/// Reads the timeline at path into *plan (replaced whole). False with a message naming
/// the file, the object and the cause in *error; *plan is then left empty.
bool ReadOtio(const std::string& path, const OtioOptions& options, EditPlan* plan, std::string* error);

}  // namespace moxhost
