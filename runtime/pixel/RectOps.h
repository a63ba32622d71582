// Copy, blend and fill of placed rectangles on pixel views, clipped to the images and
// to the rectangle. These are what the image processor and the post-processors run.
#pragma once
#include <cstdint>
#include "pixel/BlendKernels.h"
#include "pixel/PixelView.h"

namespace moxrt {

/// Destination pixels of the span take the source's (a source that shares the
/// destination's memory is read before anything is written).
void CopySpan(const PixelView& destination, const PixelView& source, const ClippedSpan& span);

/// Blends the source over the destination within the span with the given row kernel.
void BlendSpan(const PixelView& destination, const PixelView& source, const ClippedSpan& span,
               BlendRowFunction blendRow);

/// Sets the span's destination pixels to color (0xAARRGGBB).
void FillSpan(const PixelView& image, const ClippedSpan& span, std::uint32_t color);

}  // namespace moxrt
