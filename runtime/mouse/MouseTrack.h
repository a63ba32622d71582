// A mouse track held in memory: the events of a mouse stream sorted by time, the press
// times as sample indexes, and the recorded picture size the coordinates refer to.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "compat/windows.h"
#include "mox/MoxTypes.h"

struct IMoxMediaStream;

namespace moxrt::mouse {

/// At most this many events are read from a stream (32 bytes each).
constexpr std::size_t kMaxTrackEvents = 4u * 1000u * 1000u;

struct MouseTrack {
    struct Event {
        std::int64_t time;  ///< 100 ns units
        MoxMouseSample sample;
    };
    std::vector<Event> events;           ///< sorted by time
    std::vector<std::int64_t> clicks;    ///< 44.1 kHz sample indexes of the presses, sorted
    std::int32_t width = 0, height = 0;  ///< the recorded picture (0 when unknown)

    /// The event in force at time (the last at or before it), or null.
    const Event* At(std::int64_t time) const;
};

/// Reads every event of a mouse stream from its start (it is left at its end).
HRESULT ReadMouseTrack(IMoxMediaStream* stream, std::shared_ptr<const MouseTrack>* out);

}  // namespace moxrt::mouse
