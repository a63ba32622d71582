// Alpha of converted BGRA rows: straight alpha premultiplied (each colour channel times
// alpha / 255, rounded to nearest), premultiplied rows kept within their alpha, and
// rows shown over opaque black. The premultiply runs in SSE2 or AVX2 where the processor
// has it; every variant gives the scalar result exactly.
#pragma once
#include <cstdint>
#include "pixel/BlendKernels.h"

namespace moxrt {

/// What becomes of a converted row's alpha.
enum class RowAlpha : std::uint8_t {
    kKeep,         ///< nothing: the row is used as converted
    kPremultiply,  ///< straight alpha: colour = round(colour x alpha / 255), alpha kept
    kLimit,        ///< already premultiplied: colour limited to alpha (bad input cannot pass it)
    kOverBlack,    ///< premultiplied, then alpha 255: the picture as it shows over opaque black
};

/// One pixel of the premultiply (the rule every kernel matches): B, G, R rounded with
/// MulDiv255 ((c x a + 127) / 255, the same as round(c x a / 255)), alpha unchanged.
inline std::uint32_t PremultiplyPixel(std::uint32_t pixel) {
    const std::uint32_t a = pixel >> 24;
    return (a << 24) | (MulDiv255((pixel >> 16) & 0xFF, a) << 16) | (MulDiv255((pixel >> 8) & 0xFF, a) << 8) |
           MulDiv255(pixel & 0xFF, a);
}

using PremultiplyRowFunction = void (*)(std::uint32_t* pixels, std::int32_t count);

void PremultiplyRowScalar(std::uint32_t* pixels, std::int32_t count);
#if defined(__x86_64__) || defined(__i386__)
void PremultiplyRowSse2(std::uint32_t* pixels, std::int32_t count);
void PremultiplyRowAvx2(std::uint32_t* pixels, std::int32_t count);
#endif
/// The variant's kernel, or null when it is not built or the processor lacks it.
PremultiplyRowFunction PremultiplyRowFor(PixelIsa isa);

/// Applies `alpha` to `rows` rows of `width` BGRA pixels, `stride` bytes apart.
void ApplyRowAlpha(std::uint8_t* bits, std::int32_t stride, std::int32_t width, std::int32_t rows, RowAlpha alpha);

}  // namespace moxrt
