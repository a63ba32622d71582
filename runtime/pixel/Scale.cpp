// Bilinear scaling: a horizontal pass over the two source rows a destination row needs,
// then the vertical mix, in integer arithmetic rounded to nearest.
#include "pixel/Scale.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace moxrt {
namespace {

ScaleAxis MakeAxis(std::int32_t sourceSize, std::int32_t size) {
    ScaleAxis axis;
    axis.first.resize(size);
    axis.second.resize(size);
    axis.weight.resize(size);
    const double ratio = static_cast<double>(sourceSize) / size;
    for (std::int32_t d = 0; d < size; ++d) {
        const double s = std::clamp((d + 0.5) * ratio - 0.5, 0.0, static_cast<double>(sourceSize - 1));
        auto base = static_cast<std::int32_t>(s);
        auto weight = static_cast<std::int32_t>(std::lround((s - base) * 256.0));
        if (weight == 256) ++base, weight = 0;
        axis.first[d] = base;
        axis.second[d] = std::min(base + 1, sourceSize - 1);
        axis.weight[d] = static_cast<std::uint16_t>(weight);
    }
    return axis;
}

// Horizontal pass of one source row: each channel times 256 (0..65280).
void MixRow(const std::uint32_t* source, const ScaleAxis& columns, std::uint16_t* out) {
    const auto count = static_cast<std::int32_t>(columns.first.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
    for (std::int32_t x = 0; x < count; ++x) {
        const std::uint8_t* a = bytes + columns.first[x] * 4;
        const std::uint8_t* b = bytes + columns.second[x] * 4;
        const std::uint32_t w = columns.weight[x];
        for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<std::uint16_t>(a[c] * (256 - w) + b[c] * w);
    }
}

// Vertical mix of two horizontal passes, rounded: (top * (256 - w) + bottom * w) / 65536.
void MixColumns(const std::uint16_t* top, const std::uint16_t* bottom, std::uint32_t w, std::int32_t count,
                std::uint8_t* out) {
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((top[i] * (256 - w) + bottom[i] * w + 32768) >> 16);
}

}  // namespace

ScalePlan MakeScalePlan(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                        std::int32_t height) {
    ScalePlan plan;
    plan.sourceWidth = sourceWidth;
    plan.sourceHeight = sourceHeight;
    plan.width = width;
    plan.height = height;
    plan.columns = MakeAxis(sourceWidth, width);
    plan.rows = MakeAxis(sourceHeight, height);
    return plan;
}

void ScaleBilinear(const PixelView& destination, const PixelView& source, const ScalePlan& plan) {
    if (source.width == destination.width && source.height == destination.height) {
        for (std::int32_t y = 0; y < destination.height; ++y)
            std::memcpy(destination.Row(y), source.Row(y), static_cast<std::size_t>(destination.width) * 4);
        return;
    }
    const std::int32_t channels = destination.width * 4;
    std::vector<std::uint16_t> top(channels), bottom(channels);
    std::int32_t topRow = -1, bottomRow = -1;
    for (std::int32_t y = 0; y < destination.height; ++y) {
        const std::int32_t first = plan.rows.first[y], second = plan.rows.second[y];
        if (first == bottomRow) std::swap(top, bottom), std::swap(topRow, bottomRow);
        if (first != topRow) MixRow(source.Row(first), plan.columns, top.data()), topRow = first;
        if (second != bottomRow) MixRow(source.Row(second), plan.columns, bottom.data()), bottomRow = second;
        MixColumns(top.data(), bottom.data(), plan.rows.weight[y], channels,
                   reinterpret_cast<std::uint8_t*>(destination.Row(y)));
    }
}

}  // namespace moxrt
