// The bytes of the render's sound that belong to each video frame: the one formula of
// every audio render, for a host that sizes its own audio frames too. Header-only.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace mox::detail {

/// The 64-bit value clamped into int32.
constexpr std::int32_t SatInt32(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

/// Truncation toward zero, clamped into int64 (NaN gives 0): frame rates of 0 or
/// absurd settings must not turn into undefined conversions.
inline std::int64_t TruncInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace mox::detail

namespace MoxAudioBytes {

/// Byte offset of frame `frame` at `bytesPerSecond` and `fps` frames per second, rounded
/// to the nearest byte and down to a multiple of 4 (one sample pair). 64-bit, so the
/// offsets of any int32 frame number are exact. A rate that is not a positive number of
/// frames a second (0, negative, NaN, infinite) holds no sound: every offset is 0, so no
/// frame asks for bytes (rather than one frame for all the sound there is).
inline std::int64_t FrameOffset(std::int64_t frame, std::int32_t bytesPerSecond, double fps) {
    if (!(fps > 0) || std::isinf(fps)) return 0;
    const std::int64_t offset = ::mox::detail::TruncInt64(static_cast<double>(frame * bytesPerSecond) / fps + 0.5);
    return offset & ~static_cast<std::int64_t>(3);
}

/// Bytes of frame `frame`: the span between its offset and the next one, clamped into
/// int32. A run of frames sized so holds each sample exactly once, none lost or repeated.
inline std::int32_t FrameBytes(std::int64_t frame, std::int32_t bytesPerSecond, double fps) {
    return ::mox::detail::SatInt32(FrameOffset(frame + 1, bytesPerSecond, fps) -
                                   FrameOffset(frame, bytesPerSecond, fps));
}

}  // namespace MoxAudioBytes
