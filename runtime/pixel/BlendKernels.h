// Row kernels of the premultiplied "source over" blend, one per instruction set, and
// the choice among them at run time. Every variant gives the scalar result exactly.
#pragma once
#include <cstdint>

namespace moxrt {

/// dst[i] = min(255, src + round(dst * (255 - srcAlpha) / 255)) per byte, for count
/// BGRA pixels (alpha in the fourth byte).
using BlendRowFunction = void (*)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);

enum class PixelIsa { kScalar, kSse2, kAvx2 };

void BlendRowScalar(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
#if defined(__x86_64__) || defined(__i386__)
void BlendRowSse2(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
void BlendRowAvx2(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
#endif

/// Whether this processor runs the variant.
bool IsIsaAvailable(PixelIsa isa);
/// The variant's kernel, or null when it is not built or the processor lacks it.
BlendRowFunction BlendRowFor(PixelIsa isa);
/// The fastest variant available (chosen once).
BlendRowFunction BestBlendRow();

/// round(value * factor / 255) for value, factor in 0..255, without a division.
constexpr std::uint32_t MulDiv255(std::uint32_t value, std::uint32_t factor) {
    const std::uint32_t t = value * factor + 128;
    return (t + (t >> 8)) >> 8;
}

/// One pixel of the blend (the reference every kernel matches).
inline std::uint32_t BlendPixel(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t inverse = 255 - (src >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum = ((src >> shift) & 0xFF) + MulDiv255((dst >> shift) & 0xFF, inverse);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

}  // namespace moxrt
