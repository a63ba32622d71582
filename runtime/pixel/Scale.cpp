// Bilinear scaling: a vertical mix of the two source rows a destination row needs, then
// the horizontal mix, in integer arithmetic rounded to nearest.
#include "pixel/Scale.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moxrt {
namespace {

// Runs once for the widths and once for the heights. sourceSize must be at least 1, since
// std::clamp needs its bounds in order. Going from 4 to 2, ratio is 2 and d = 0 gives s = 0.5:
// taps 0 and 1, weight 128. Going from 2 to 4, d = 1 gives s = 0.25: taps 0 and 1, weight 64.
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
        // A fraction just under 1 rounds up to 256: s = 2.999 becomes base 3 with weight 0.
        // Weights thus stay in 0..255, and base cannot pass the last source index because s is
        // held at or below it.
        if (weight == 256) ++base, weight = 0;
        axis.first[d] = base;
        // At the last source pixel both taps are the same one, so nothing past the end is read.
        axis.second[d] = std::min(base + 1, sourceSize - 1);
        axis.weight[d] = static_cast<std::uint16_t>(weight);
    }
    return axis;
}

// Vertical pass: two source rows mixed, each channel times 128 (0..32640, so the
// horizontal pass can multiply in signed 16-bit lanes). A plain loop over bytes, which
// the compiler vectorises.
void MixRows(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom, std::uint32_t w,
             std::int32_t count, std::uint16_t* __restrict out) {
    // The sum stays below 65536, so it is formed in 16 bits: the compiler then keeps
    // eight channels per 128-bit lane instead of four.
    const auto v = static_cast<std::uint16_t>(256 - w), u = static_cast<std::uint16_t>(w);
    // Two bytes of 255 sum to 65280 whatever the weight, and the shift makes that 32640, the
    // largest value the horizontal pass sees.
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint16_t>(static_cast<std::uint16_t>(top[i] * v + bottom[i] * u) >> 1);
}

}  // namespace

void ScaleColumnsScalar(const std::uint16_t* mixed, const ScaleAxis& columns, std::uint32_t* out) {
    const auto count = static_cast<std::int32_t>(columns.first.size());
    const std::int32_t* first = columns.first.data();
    const std::int32_t* second = columns.second.data();
    const std::uint16_t* weight = columns.weight.data();
    for (std::int32_t x = 0; x < count; ++x) {
        const std::uint16_t* a = mixed + first[x] * 4;
        const std::uint16_t* b = mixed + second[x] * 4;
        const std::uint32_t w = weight[x], v = 256 - w;
        std::uint32_t pixel = 0;
        // 32768 is 128 from the vertical pass times 256 from the weights, and 16384 is half of it.
        // The largest case, 32640 * 256 + 16384, still shifts down to 255, so no channel spills
        // into the next one.
        for (int c = 0; c < 4; ++c) pixel |= ((a[c] * v + b[c] * w + 16384) >> 15) << (8 * c);
        out[x] = pixel;
    }
}

#if defined(__SSE2__)
namespace {
// One pixel's four channels: a * (256 - w) + b * w in 32-bit lanes, rounded to 8 bits.
inline __m128i ColumnPixel(const std::uint16_t* mixed, std::int32_t first, std::int32_t second, std::uint32_t w) {
    // Loads just 8 bytes, the four channels of one pixel, so the last pixel of the row is not
    // overrun.
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + first * 4));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + second * 4));
    // Each 32-bit lane holds 256 - w low and w high, matching the interleaved a, b pairs that the
    // madd multiplies and adds.
    const __m128i weights = _mm_set1_epi32(static_cast<int>((256 - w) | (w << 16)));
    const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(16384)), 15);
}
}  // namespace

void ScaleColumnsSse2(const std::uint16_t* mixed, const ScaleAxis& columns, std::uint32_t* out) {
    const auto count = static_cast<std::int32_t>(columns.first.size());
    const std::int32_t* first = columns.first.data();
    const std::int32_t* second = columns.second.data();
    const std::uint16_t* weight = columns.weight.data();
    std::int32_t x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m128i p0 = ColumnPixel(mixed, first[x], second[x], weight[x]);
        const __m128i p1 = ColumnPixel(mixed, first[x + 1], second[x + 1], weight[x + 1]);
        // Every lane is at most 255 here, so neither pack saturates; they only narrow, with p0
        // landing in the lower half.
        const __m128i words = _mm_packs_epi32(p0, p1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
    }
    // An odd count leaves one pixel, stored as 4 bytes because an 8-byte store would run past the
    // row.
    if (x < count) {
        const __m128i p = ColumnPixel(mixed, first[x], second[x], weight[x]);
        const __m128i words = _mm_packs_epi32(p, p);
        out[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
}
#endif

void ScaleColumns(const std::uint16_t* mixed, const ScaleAxis& columns, std::uint32_t* out) {
#if defined(__SSE2__)
    ScaleColumnsSse2(mixed, columns, out);
#else
    ScaleColumnsScalar(mixed, columns, out);
#endif
}

ScalePlan MakeScalePlan(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width, std::int32_t height) {
    ScalePlan plan;
    // The sizes are kept so that Fits can tell whether the plan may be reused.
    plan.sourceWidth = sourceWidth;
    plan.sourceHeight = sourceHeight;
    plan.width = width;
    plan.height = height;
    plan.columns = MakeAxis(sourceWidth, width);
    plan.rows = MakeAxis(sourceHeight, height);
    return plan;
}

// The plan must fit both views, which is not checked here: the row taps index source rows, and
// ScaleColumns writes as many pixels as the plan has columns, whatever the destination's width.
void ScaleBilinear(const PixelView& destination, const PixelView& source, const ScalePlan& plan) {
    if (source.width == destination.width && source.height == destination.height) {
        for (std::int32_t y = 0; y < destination.height; ++y)
            std::memcpy(destination.Row(y), source.Row(y), static_cast<std::size_t>(destination.width) * 4);
        return;
    }
    // One row of 16-bit channels at source width, overwritten for each destination row.
    std::vector<std::uint16_t> mixed(static_cast<std::size_t>(source.width) * 4);
    for (std::int32_t y = 0; y < destination.height; ++y) {
        MixRows(reinterpret_cast<const std::uint8_t*>(source.Row(plan.rows.first[y])),
                reinterpret_cast<const std::uint8_t*>(source.Row(plan.rows.second[y])), plan.rows.weight[y],
                source.width * 4, mixed.data());
        ScaleColumns(mixed.data(), plan.columns, destination.Row(y));
    }
}

}  // namespace moxrt
