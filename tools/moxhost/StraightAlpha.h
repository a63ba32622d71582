// The composition's pictures are premultiplied BGRA (colour already scaled by alpha); files
// written with alpha hold straight colour, divided back here row by row.
#pragma once
#include <cstdint>

namespace moxhost {

/// Whether every pixel of a BGRA row is opaque (alpha 255): such a row is the same straight
/// or premultiplied.
bool RowIsOpaque(const std::uint8_t* bgra, int width);

/// A row of premultiplied BGRA as straight BGRA: colour = premultiplied x 255 / alpha,
/// rounded to the nearest (at most 255, for a colour above its alpha), colour 0 where alpha
/// is 0; alpha kept. `in` and `out` may be the same row.
void StraightenRow(const std::uint8_t* in, int width, std::uint8_t* out);

}  // namespace moxhost
