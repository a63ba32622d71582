// Bilinear scaling of a whole BGRA picture into another: source taps and 8-bit weights
// worked out once per size pair (a plan), then applied row by row.
#pragma once
#include <cstdint>
#include <vector>
#include "pixel/PixelView.h"

namespace moxrt {

/// For each destination column (row): the two source columns (rows) and the weight of
/// the second one in 1/256. Pixel centres map onto pixel centres:
/// s = (d + 0.5) * sourceSize / destinationSize - 0.5, held inside the source.
struct ScaleAxis {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> second;
    std::vector<std::uint16_t> weight;
};

struct ScalePlan {
    std::int32_t sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    ScaleAxis columns;
    ScaleAxis rows;

    bool Fits(const PixelView& destination, const PixelView& source) const {
        return sourceWidth == source.width && sourceHeight == source.height && width == destination.width &&
               height == destination.height;
    }
};

/// The horizontal pass of one destination row over a vertical mix of two source rows
/// (channels times 128): out[x] = (mixed[first] * (256 - w) + mixed[second] * w) / 32768,
/// rounded. The SSE2 variant (every x86-64 processor has it) gives the scalar result
/// exactly; ScaleColumns runs the one built for this machine.
void ScaleColumnsScalar(const std::uint16_t* mixed, const ScaleAxis& columns, std::uint32_t* out);
#if defined(__SSE2__)
void ScaleColumnsSse2(const std::uint16_t* mixed, const ScaleAxis& columns, std::uint32_t* out);
#endif
void ScaleColumns(const std::uint16_t* mixed, const ScaleAxis& columns, std::uint32_t* out);

/// The plan for scaling a source of the given size to a destination of the given size.
ScalePlan MakeScalePlan(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width, std::int32_t height);

/// Scales source into destination with a plan that fits them; equal sizes copy rows.
/// Premultiplied pixels scale without colour fringes at transparent edges.
void ScaleBilinear(const PixelView& destination, const PixelView& source, const ScalePlan& plan);

}  // namespace moxrt
