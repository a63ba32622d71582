// A plain view of BGRA pixels (rows `stride` bytes apart) and the clipping of a placed
// rectangle against a destination and a source, shared by every pixel operation.
#pragma once
#include <cstddef>
#include <cstdint>
#include "compat/windows.h"

struct IMoxImage;

namespace moxrt {

struct PixelView {
    std::uint8_t* bits = nullptr;
    std::ptrdiff_t stride = 0;  // bytes
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::uint32_t* Row(std::int32_t y) const { return reinterpret_cast<std::uint32_t*>(bits + y * stride); }
};

/// The image's pixels: E_POINTER for a null image, E_INVALIDARG for one that is not BGRA
/// or has no pixels.
HRESULT ViewOf(IMoxImage* image, PixelView* out);

/// The part of a placement that lands on both images: destination pixel (dx + i, dy + j)
/// takes source pixel (sx + i, sy + j) for i < width, j < height.
struct ClippedSpan {
    std::int32_t dx = 0, dy = 0, sx = 0, sy = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

/// Clips the rectangle (left, top, width, height) of the destination, whose top-left
/// takes the source's top-left, to the destination, the source and the rectangle.
ClippedSpan ClipPlacement(const PixelView& destination, const PixelView& source, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height);

/// Clips a rectangle to one image (the source side of the span is unused).
ClippedSpan ClipRect(const PixelView& image, std::int32_t left, std::int32_t top, std::int32_t width,
                     std::int32_t height);

}  // namespace moxrt
