// Reading back the identity-coded fixture source/id50.mkv: 50 frames at 30 per second,
// picture n grey with luma 16 + 2n, sample k of the sound k mod 32768 on both channels
// (1470 samples a frame), for 1.66 s.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>
#include "SourceHost.h"

namespace sourcetest {

constexpr std::int32_t kIdFrames = 50;
constexpr std::int32_t kIdSamplesPerFrame = 1470;

/// The file's frame a picture shows: luma 16 + 2n comes back as blue 2n x 255 / 219.
inline std::int32_t PictureNumber(IMoxFrame* frame) {
    const std::vector<std::uint8_t> pixels = Pixels(frame);
    if (pixels.empty()) return -1;
    return static_cast<std::int32_t>(std::lround(pixels[0] * 219.0 / 255.0 / 2.0));
}

/// The file's sample a frame of sound starts with (-1 when the frame is empty or its two
/// channels differ).
inline std::int32_t FirstSample(IMoxFrame* frame) {
    const std::vector<std::uint8_t> bytes = Bytes(frame);
    if (bytes.size() < 4) return -1;
    const auto left = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    const auto right = static_cast<std::int16_t>(bytes[2] | (bytes[3] << 8));
    return left == right ? left : -1;
}

/// The value sample k of the fixture holds.
inline std::int32_t SampleValue(std::int64_t sample) { return static_cast<std::int32_t>(sample % 32768); }

}  // namespace sourcetest
