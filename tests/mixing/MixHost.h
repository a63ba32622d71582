// What the rate and mixing tests share: a 25 fps host timeline built the way a host (and
// moxhost export) builds one, one wrapping plain clip per source, and frame readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "SourceHost.h"

namespace mixtest {

using namespace sourcetest;

/// A source clip in its wrapping plain clip, placed on the host timeline.
struct Placed {
    CMoxComPtr<IMoxTimelineBase> source, clip;
    CMoxComPtr<IMoxProperties> sourceProps, clipProps;
};

/// A plain timeline at the rate, 64x16, 44.1 kHz stereo 16-bit, with clips added.
class HostTimeline {
public:
    explicit HostTimeline(MoxRational rate = MoxRational{25, 1});
    /// Opens the fixture, trims it (a range of the file's own frames; none when it is
    /// empty), lets the wrapping clip (at the host's rate) take it and puts the clip at the
    /// position and level; the clip covers the source's range.
    Placed Add(const std::string& fixture, std::int32_t position, std::int32_t level, MoxRange trim = MoxRange{0, -1});
    /// The host's range: frame 0 to the end of the last clip.
    void Cover(std::int32_t frames);
    std::vector<std::vector<std::uint8_t>> Pictures(std::int32_t frames);
    /// frames x 7056 bytes (25 fps) of sound, frame after frame, rendered into frames of
    /// `buffer` bytes (at least a frame's size at the host's rate).
    std::vector<std::int16_t> Sound(std::int32_t frames, std::uint32_t buffer = 7056);

    CMoxComPtr<IMoxTimelineBase> top;
    CMoxComPtr<IMoxProperties> props;
    MoxRational rate;
};

/// The frame number an identity picture carries (eight stripes, bit b in stripe b).
std::int32_t NumberOf(const std::vector<std::uint8_t>& bgra);

}  // namespace mixtest
