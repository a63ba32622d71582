// The timeline's tracks flattened into the levels of one plain timeline: the bottom video
// track is level 1, each track above one higher (a nested stack's tracks in between, in
// order), the audio tracks on levels of their own above; clips placed in output frames.
#pragma once
#include <string>
#include "EditPlan.h"
#include "OtioMedia.h"
#include "OtioModel.h"
#include "OtioNotes.h"

namespace moxhost::otio {

/// Fills plan->clips and plan->frames at the output rate plan->fps. False with *error when
/// the timeline needs more levels than a timeline holds.
bool Flatten(const Timeline& timeline, const MediaTable& media, NoteList* notes, EditPlan* plan, std::string* error);

/// The media of the first clip with a picture on a video track, in reading order (tracks
/// bottom first, each track's items in time): what gives the output its rate and size.
const ClipMedia* FirstVideoMedia(const Timeline& timeline, const MediaTable& media);

}  // namespace moxhost::otio
