// A picture's geometry as the file means it: the display rotation (from the display
// matrix beside the pixels, as a container, an H.264/HEVC message or a JPEG's EXIF
// orientation states it) and the upright size it gives.
#pragma once
#include <cstdint>
#include "media/AvUtil.h"
#include "mox/IMoxProperties.h"

namespace moxrt::media {

/// What the reader does with what the file says about its pictures (Source.kSource_AutoRotate,
/// Source.kSource_Deinterlace).
struct PictureSettings {
    bool autoRotate = true;    ///< turn pictures upright (multiples of 90 degrees only)
    bool deinterlace = false;  ///< deinterlace interlaced pictures (Source.kSource_Deinterlace)
};

/// The settings a host left in the reader's property set (absent keys: the defaults).
PictureSettings ReadPictureSettings(IMoxProperties* props);
/// Clockwise degrees in [0, 360) a display matrix asks for, rounded to whole degrees;
/// 0 for a null or degenerate matrix.
std::int32_t RotationOfMatrix(const std::uint8_t* matrix, std::size_t bytes);
/// The rotation a stream states for all its pictures (container side data), or 0.
std::int32_t StreamRotation(const AVStream* st);
/// The rotation a decoded picture carries beside its pixels, or 0.
std::int32_t FrameRotation(const AVFrame* frame);
/// Quarter turns clockwise the reader applies for a stated rotation: a multiple of 90
/// degrees, with auto-rotation on; anything else (a tilt of 45 degrees) is not applied.
int QuarterTurns(std::int32_t rotation, const PictureSettings& settings);
/// Gives a picture the stream's display matrix when it carries none of its own, so the
/// converter finds the rotation with the pixels. Returns false when out of memory.
bool AttachStreamRotation(const AVStream* st, AVFrame* frame);

}  // namespace moxrt::media
