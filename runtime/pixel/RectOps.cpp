// Row loops of the rectangle operations. A source that overlaps the destination's
// memory is first staged in a buffer of its own, so no pixel is read after it is written.
#include "pixel/RectOps.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace moxrt {
namespace {

bool SharesMemory(const PixelView& a, const PixelView& b) {
    const std::uint8_t* aEnd = a.bits + a.stride * a.height;
    const std::uint8_t* bEnd = b.bits + b.stride * b.height;
    return a.bits < bEnd && b.bits < aEnd;
}

// The source pixels of the span copied into a tightly packed view of their own.
PixelView Stage(const PixelView& source, const ClippedSpan& span, std::vector<std::uint32_t>* storage,
                ClippedSpan* staged) {
    storage->resize(static_cast<std::size_t>(span.width) * span.height);
    PixelView view{reinterpret_cast<std::uint8_t*>(storage->data()), span.width * 4, span.width, span.height};
    for (std::int32_t y = 0; y < span.height; ++y)
        std::memcpy(view.Row(y), source.Row(span.sy + y) + span.sx, static_cast<std::size_t>(span.width) * 4);
    *staged = span;
    staged->sx = staged->sy = 0;
    return view;
}

template <class RowOp>
void ForEachRow(const PixelView& destination, const PixelView& source, const ClippedSpan& span, RowOp op) {
    if (span.Empty()) return;
    std::vector<std::uint32_t> storage;
    ClippedSpan staged = span;
    const PixelView from = SharesMemory(destination, source) ? Stage(source, span, &storage, &staged) : source;
    for (std::int32_t y = 0; y < staged.height; ++y)
        op(destination.Row(staged.dy + y) + staged.dx, from.Row(staged.sy + y) + staged.sx, staged.width);
}

}  // namespace

void CopySpan(const PixelView& destination, const PixelView& source, const ClippedSpan& span) {
    ForEachRow(destination, source, span, [](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
        std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
    });
}

void BlendSpan(const PixelView& destination, const PixelView& source, const ClippedSpan& span,
               BlendRowFunction blendRow) {
    ForEachRow(destination, source, span, blendRow);
}

void FillSpan(const PixelView& image, const ClippedSpan& span, std::uint32_t color) {
    if (span.Empty()) return;
    for (std::int32_t y = 0; y < span.height; ++y) std::fill_n(image.Row(span.dy + y) + span.dx, span.width, color);
}

}  // namespace moxrt
