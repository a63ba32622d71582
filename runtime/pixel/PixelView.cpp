// Views of images and the clipping of placed rectangles, in 64-bit arithmetic so no
// placement, however far off, overflows.
#include "pixel/PixelView.h"
#include <algorithm>
#include <cstdint>
#include "frames/MoxImage.h"

namespace moxrt {

HRESULT ViewOf(IMoxImage* image, PixelView* out) {
    if (!image) return E_POINTER;
    PixelView view;
    view.bits = image->GetBits();
    view.stride = image->GetStride();
    view.width = image->GetWidth();
    view.height = image->GetHeight();
    if (image->GetFormat() != kFormatBGRA || !view.bits || view.width <= 0 || view.height <= 0 ||
        view.stride < static_cast<std::ptrdiff_t>(view.width) * 4)
        return E_INVALIDARG;
    *out = view;
    return S_OK;
}

namespace {

// The range [begin, end) of destination coordinates the placement covers on one axis.
void ClipAxis(std::int64_t origin, std::int64_t extent, std::int64_t destinationSize, std::int64_t sourceSize,
              std::int32_t* destination, std::int32_t* source, std::int32_t* count) {
    const std::int64_t begin = std::max<std::int64_t>(origin, 0);
    const std::int64_t end = std::min({origin + extent, destinationSize, origin + sourceSize});
    *destination = static_cast<std::int32_t>(begin);
    *source = static_cast<std::int32_t>(begin - origin);
    *count = end > begin ? static_cast<std::int32_t>(end - begin) : 0;
}

}  // namespace

ClippedSpan ClipPlacement(const PixelView& destination, const PixelView& source, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height) {
    ClippedSpan span;
    if (width <= 0 || height <= 0) return span;
    ClipAxis(left, width, destination.width, source.width, &span.dx, &span.sx, &span.width);
    ClipAxis(top, height, destination.height, source.height, &span.dy, &span.sy, &span.height);
    if (span.Empty()) span.width = span.height = 0;
    return span;
}

ClippedSpan ClipRect(const PixelView& image, std::int32_t left, std::int32_t top, std::int32_t width,
                     std::int32_t height) {
    // No source limits a plain rectangle: give it one larger than any image.
    PixelView unbounded;
    unbounded.width = unbounded.height = INT32_MAX;
    return ClipPlacement(image, unbounded, left, top, width, height);
}

}  // namespace moxrt
