// Small helpers of the render framework: truncating conversions, clip placement and
// frame creation, beside the general helpers of MoxHelpers.h.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include "MoxHelpers.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

namespace moxshared {

/// Truncation toward zero, clamped into int32 (NaN gives 0).
inline std::int32_t TruncInt32(double v) { return SatInt32(TruncInt64(v)); }

/// Frames per second of kRender_Framerate (0/1 when missing), single precision widened.
double ReadFps(IMoxProperties* props);
/// trunc(ms x fps / 1000) in double precision: a duration in frames.
inline std::int32_t MsToFrames(std::int32_t ms, double fps) {
    return TruncInt32(static_cast<double>(ms) * fps / 1000.0);
}

/// Where a clip sits on its parent: kRender_Position and the length of its
/// kRender_RangFrameNumber. The end is 64-bit: position + length can pass int32.
struct MoxClipPlace {
    std::int32_t position = 0;
    std::int64_t length = 0;
    std::int64_t End() const { return static_cast<std::int64_t>(position) + length; }
    bool Covers(std::int64_t frame) const { return position <= frame && frame < End(); }
};
MoxClipPlace ReadClipPlace(IMoxProperties* props);

/// The frame's image, or null.
CMoxComPtr<IMoxImage> ImageOf(IMoxFrame* frame);
/// The frame's data, or null.
CMoxComPtr<IMoxFrameData> FrameDataOf(IUnknown* frame);

/// Frames made by a media factory created for this one use; null on any failure.
CMoxComPtr<IMoxFrame> CreateVideoFrame(std::int32_t width, std::int32_t height);
/// An audio frame of bytes / 4 samples (44100 Hz, 2 channels, signed 16-bit).
CMoxComPtr<IMoxFrame> CreateAudioFrame(std::int32_t bytes);

}  // namespace moxshared
