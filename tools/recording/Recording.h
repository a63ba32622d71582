// A sample screen recording: picture size, rate, length, the recorded mouse events, and
// the function that writes it as MKV or MP4 with its mouse track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "mox/MoxTypes.h"

namespace moxrec {

/// One recorded mouse event at a time (100 ns units from the recording's start).
struct RecordedEvent {
    std::int64_t time = 0;
    MoxMouseSample sample{};
};

struct RecordingSpec {
    std::int32_t width = 640, height = 360;
    std::int32_t fps = 30;  ///< frames per second (whole)
    std::int32_t frames = 90;
    bool withSound = true;              ///< a silent stereo 44.1 kHz track
    std::vector<RecordedEvent> events;  ///< sorted by time
};

/// The default recording: 3 s at 30 fps, 640x360, one event per frame on whole
/// milliseconds, presses at frames 20, 50 and 75, the hand cursor while over the
/// button area, and a capture offset of (-40, -20) (x and y are screen coordinates).
RecordingSpec DefaultRecording();

/// Times of the events whose state is 1 (the presses).
std::vector<std::int64_t> PressTimes(const RecordingSpec& plan);

/// The event in force at time (the last one at or before it), or null when none is.
const RecordedEvent* EventAt(const RecordingSpec& plan, std::int64_t time);

/// The desktop picture's colour (0xRRGGBB) at a pixel of frame f: still panels over a
/// gradient, and a progress strip along the bottom that grows with the frame number.
std::uint32_t DesktopColor(const RecordingSpec& plan, std::int32_t f, std::int32_t x, std::int32_t y);

/// Writes the recording to path; the container follows the name (".mkv", ".mp4").
/// It is written under a temporary name next to path and renamed at the end, so path
/// is either the whole recording or untouched. False with *error on failure.
bool MakeRecording(const std::string& path, const RecordingSpec& plan, std::string* error);

}  // namespace moxrec
