// One clip of a track turned into the plan's clips: its output frames, its first source
// frame, its picture's edge frames held (or its sound cut) where the edit reaches past
// its media.
#pragma once
#include <cstdint>
#include <vector>
#include "EditPlan.h"
#include "OtioMedia.h"
#include "OtioModel.h"
#include "OtioNotes.h"

namespace moxhost::otio {

/// A clip where its track puts it, in output seconds.
struct ClipShot {
    const Item* item = nullptr;
    const ClipMedia* media = nullptr;
    double start = 0;         // where its own range begins
    double duration = 0;      // how long its own range lasts
    double headExtra = 0;     // shown before start (a transition's in_offset)
    double tailExtra = 0;     // shown after its end (a transition's out_offset)
    double crossSeconds = 0;  // a cross-fade over its first seconds from start - headExtra
    double from = 0, to = 0;  // the window its parents show
    std::int32_t level = 1;
    bool sound = false;  // on an audio track: its sound, else its picture
};

/// Appends the plan's clips for the shot (none when the window hides it).
void PlaceClip(const ClipShot& shot, const MoxRational& rate, NoteList* notes, std::vector<EditClip>* out);

}  // namespace moxhost::otio
