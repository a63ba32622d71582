// A tiny built-in bitmap font (3 x 5 cells) for the digits and signs of time codes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace moxhost {

/// A packed BGRA picture.
struct Picture {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};

/// Draws text (digits, ':', ';', '.', '-', ' ') at x, y with each font pixel scale x scale,
/// on a dark box, clipped to the picture. Unknown characters draw as blanks.
void DrawLabel(Picture* picture, std::int32_t x, std::int32_t y, std::int32_t scale, const std::string& text);

}  // namespace moxhost
