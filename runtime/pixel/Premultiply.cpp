// The premultiply's scalar and SSE2 kernels, the choice among them, and the row loop.
#include "pixel/Premultiply.h"
#include <algorithm>
#include <initializer_list>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace moxrt {

// Works in place and also finishes the pixels the vector kernels leave over, so a count of zero is
// a normal call that changes nothing.
void PremultiplyRowScalar(std::uint32_t* pixels, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) pixels[i] = PremultiplyPixel(pixels[i]);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// Two pixels in 16-bit lanes times their alpha (the alpha lane times 255, which keeps it).
inline __m128i TimesAlpha(__m128i pixels16) {
    __m128i alpha = _mm_shufflelo_epi16(pixels16, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    // The arguments run from the highest lane down, so the -1 entries select lanes 7 and 3, the
    // alpha of each pixel.
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    alpha = _mm_or_si128(_mm_andnot_si128(alphaLane, alpha), _mm_and_si128(alphaLane, _mm_set1_epi16(255)));
    // Adding 128 and then the sum's own high byte divides by 255 with rounding. Colour 100 at
    // alpha 128 gives 12928, then 12978, then 50. The largest sum, 65025 + 128 + 254, still fits
    // an unsigned 16-bit lane.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(pixels16, alpha), _mm_set1_epi16(128));
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    return _mm_srli_epi16(t, 8);
}
}  // namespace

void PremultiplyRowSse2(std::uint32_t* pixels, std::int32_t count) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i p = _mm_loadu_si128(at);
        const __m128i alpha = _mm_and_si128(p, alphaMask);
        // Both shortcuts need all four pixels to agree; a mixed group takes the full arithmetic,
        // which gives the same result for its opaque and transparent pixels.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) continue;  // opaque: as it is
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) {
            _mm_storeu_si128(at, zero);  // transparent: no colour
            continue;
        }
        const __m128i low = TimesAlpha(_mm_unpacklo_epi8(p, zero));
        const __m128i high = TimesAlpha(_mm_unpackhi_epi8(p, zero));
        // Every lane is at most 255 here, so the saturating pack changes no value.
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
    PremultiplyRowScalar(pixels + i, count - i);
}
#endif

PremultiplyRowFunction PremultiplyRowFor(PixelIsa isa) {
    // A null return lets BestPremultiplyRow move on to the next variant.
    if (!IsIsaAvailable(isa)) return nullptr;
    switch (isa) {
        case PixelIsa::kScalar: return &PremultiplyRowScalar;
#if defined(__x86_64__) || defined(__i386__)
        case PixelIsa::kSse2: return &PremultiplyRowSse2;
        case PixelIsa::kAvx2: return &PremultiplyRowAvx2;
#else
        default: return nullptr;
#endif
    }
    return nullptr;
}

namespace {
PremultiplyRowFunction BestPremultiplyRow() {
    // The choice is made on the first call and kept, widest kernel first.
    static const PremultiplyRowFunction best = [] {
        for (PixelIsa isa : {PixelIsa::kAvx2, PixelIsa::kSse2})
            if (PremultiplyRowFunction f = PremultiplyRowFor(isa)) return f;
        return &PremultiplyRowScalar;
    }();
    return best;
}

void LimitRow(std::uint32_t* pixels, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i], a = p >> 24;
        // Alpha 128 with red 200 gives red 128.
        pixels[i] = (a << 24) | (std::min((p >> 16) & 0xFF, a) << 16) | (std::min((p >> 8) & 0xFF, a) << 8) |
                    std::min(p & 0xFF, a);
    }
}

void OverBlackRow(std::uint32_t* pixels, std::int32_t count) {
    // Must run before alpha is overwritten, as it scales by the original alpha. White at alpha 128
    // ends as opaque grey 128.
    BestPremultiplyRow()(pixels, count);
    for (std::int32_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
}
}  // namespace

void ApplyRowAlpha(std::uint8_t* bits, std::int32_t stride, std::int32_t width, std::int32_t rows, RowAlpha alpha) {
    using RowFunction = void (*)(std::uint32_t*, std::int32_t);
    RowFunction row = nullptr;
    switch (alpha) {
        case RowAlpha::kKeep: return;
        case RowAlpha::kPremultiply: row = BestPremultiplyRow(); break;
        case RowAlpha::kLimit: row = &LimitRow; break;
        case RowAlpha::kOverBlack: row = &OverBlackRow; break;
    }
    // Widening y before the multiplication keeps large offsets from overflowing 32 bits and lets a
    // negative stride step upwards.
    for (std::int32_t y = 0; y < rows; ++y)
        row(reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * stride), width);
}

}  // namespace moxrt
