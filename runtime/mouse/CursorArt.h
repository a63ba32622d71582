// The built-in cursors (an arrow and a pointing hand, outlined, with alpha) and their
// drawing into a premultiplied BGRA picture at any scale and opacity.
#pragma once
#include <cstdint>

namespace moxrt::mouse {

/// Cursor shapes of MoxMouseSample::cursor.
namespace CursorShape {
constexpr std::int32_t kArrow = 0;
constexpr std::int32_t kHand = 1;
}  // namespace CursorShape

/// A BGRA picture to draw into (premultiplied, rows stride bytes apart).
struct CursorTarget {
    std::uint8_t* bits;
    std::int32_t stride, width, height;
};

/// The hot spot (the pixel the pointer stands on) of a shape, in unscaled cursor pixels.
void CursorHotSpot(std::int32_t shape, std::int32_t* x, std::int32_t* y);

/// Draws shape (unknown shapes draw the arrow) with its hot spot at (x, y), each cursor
/// pixel scale picture pixels wide, blended "source over" at opacity (0-1); whatever
/// falls outside the picture is clipped.
void DrawCursor(const CursorTarget& target, std::int32_t shape, double x, double y, double scale, double opacity);

}  // namespace moxrt::mouse
