// An edit as moxhost renders it, whatever it was read from (command-line inputs, an
// input list, an interchange timeline): clips on the levels of one plain timeline,
// placed and trimmed in the output's frames. The builder turns it into the component's
// timeline; the readers only fill it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "mox/MoxTypes.h"

namespace moxhost {

/// A point of a source as a user wrote it, resolved by the builder once the source is open
/// (its rate and start timecode are known only then).
struct EditPoint {
    enum class Unit { kNone, kFrames, kSeconds, kTimecode };
    Unit unit = Unit::kNone;  // kNone: not given
    std::int64_t frames = 0;  // kFrames: the source's frame, counted from its first picture
    double seconds = 0;       // kSeconds: a time of the source, from its first picture
    std::string timecode;     // kTimecode: "HH:MM:SS:FF" (";" before FF: drop-frame), the source's own
    bool Given() const { return unit != Unit::kNone; }
};

struct EditClip {
    std::string path;           // a media file or a timelapse folder (UTF-8)
    std::string name;           // what notes and errors call the clip ("" : the path)
    std::int32_t level = 1;     // 1 is the bottom; higher levels lie on top (at most 1,000,000)
    std::int64_t position = 0;  // the output frame it starts at
    // The clip starts where the previous clip of its level ends (less its crossIn);
    // `position` is then ignored. The first clip of a level that follows starts at 0.
    bool follows = false;
    std::int64_t length = -1;  // output frames it lasts; -1: to the end of the source from `in`
    // The first source frame shown, counted from the file's first picture in the source's
    // own frames (at the source's rate); for a still or a frozen clip, the frame held.
    std::int64_t in = 0;
    // In and out points as written (OUT exclusive), in the source's clock; when given they
    // replace `in` and `length`. Readers that know the source's frames set `in`/`length`.
    EditPoint inPoint, outPoint;
    double speed = 1.0;  // source frames advanced per output frame's time; 0 holds `in`
    bool video = true;   // the clip's picture is shown
    bool audio = true;   // the clip's sound is heard
    bool hasRegion = false;
    MoxRectF region{0, 0, 1, 1};
    bool fit = false;  // fitted inside the output, its aspect kept (regions then ignored)
    // A cross-fade from what plays before it on its level over its first frames: the clip
    // starts `crossIn` frames before the cut it fades in at (its position already says so;
    // for a clip that follows, the builder moves it back by crossIn).
    std::int64_t crossIn = 0;
    // Output frames at the clip's start that show `in` held before its picture moves on:
    // an edit that starts a clip before its media's first picture (a cross-fade's early
    // start without handles) holds that picture. `length` counts them.
    std::int64_t holdIn = 0;
    // Output frames at the clip's end that show its source's last picture: an edit that
    // plays a clip past its media's end (a cross-fade's late end without handles). `length`
    // counts them.
    std::int64_t holdOut = 0;
};

struct EditPlan {
    std::vector<EditClip> clips;
    MoxRational fps{0, 1};   // 0/1: the first video clip's rate
    std::int32_t width = 0;  // 0: the first video clip's size
    std::int32_t height = 0;
    std::int64_t frames = -1;        // the output's length; -1: up to the end of the last clip
    std::vector<std::string> notes;  // "export: note: ..." lines for the user, in order
};

}  // namespace moxhost
