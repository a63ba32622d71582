// Small helpers of the render framework: saturating conversions, typed property reads
// with defaults, clip placement, and frame creation.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

namespace moxrender {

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

/// Truncation toward zero, clamped into int32 (NaN gives 0).
inline std::int32_t TruncInt32(double v) { return SatInt32(TruncInt64(v)); }

/// Frames in a range: end - start + 1, or 0 when end is below start.
constexpr std::int64_t RangeLength(const MoxRange& r) {
    return r.end < r.start ? 0 : static_cast<std::int64_t>(r.end) - r.start + 1;
}

/// Typed reads that leave the default in place when the key is missing or the
/// properties are null.
std::int32_t ReadInt(IMoxProperties* props, const wchar_t* key, std::int32_t fallback = 0);
/// A missing range reads as the empty range [0, -1].
MoxRange ReadRange(IMoxProperties* props, const wchar_t* key);
/// A missing rate reads as 0/1.
MoxRational ReadRational(IMoxProperties* props, const wchar_t* key);
MoxRectF ReadRectF(IMoxProperties* props, const wchar_t* key, const MoxRectF& fallback);
/// Frames per second of kRender_Framerate (0/1 when missing), single precision widened.
double ReadFps(IMoxProperties* props);
/// trunc(ms x fps / 1000) in double precision: a duration in frames.
inline std::int32_t MsToFrames(std::int32_t ms, double fps) { return TruncInt32(static_cast<double>(ms) * fps / 1000.0); }

/// Where a clip sits on its parent: kRender_Position and the length of its
/// kRender_RangFrameNumber. The end is 64-bit: position + length can pass int32.
struct MoxClipPlace {
    std::int32_t position = 0;
    std::int64_t length = 0;
    std::int64_t End() const { return static_cast<std::int64_t>(position) + length; }
    bool Covers(std::int64_t frame) const { return position <= frame && frame < End(); }
};
MoxClipPlace ReadClipPlace(IMoxProperties* props);

/// The properties of the object behind any interface (a render lands on its owner).
CMoxComPtr<IMoxProperties> PropertiesOf(IUnknown* object);
/// The frame's image, or null.
CMoxComPtr<IMoxImage> ImageOf(IMoxFrame* frame);
/// The frame's data, or null.
CMoxComPtr<IMoxFrameData> FrameDataOf(IUnknown* frame);

/// Frames made by a media factory created for this one use; null on any failure.
CMoxComPtr<IMoxFrame> CreateVideoFrame(std::int32_t width, std::int32_t height);
/// An audio frame of bytes / 4 samples (44100 Hz, 2 channels, signed 16-bit).
CMoxComPtr<IMoxFrame> CreateAudioFrame(std::int32_t bytes);

}  // namespace moxrender
