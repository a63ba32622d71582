// The SSE2 blend kernel (part of every x86-64 processor): four pixels per step in
// 16-bit lanes, the exact division by 255 done with shifts.
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include "pixel/BlendKernels.h"

namespace moxrt {
namespace {

// Two pixels widened to 16-bit lanes: dst * (255 - alpha) / 255, rounded.
inline __m128i ScaleByInverseAlpha(__m128i dst16, __m128i src16) {
    // Spreads each pixel's fourth lane, its alpha, over all four lanes, so alpha is scaled like
    // the colours.
    __m128i alpha = _mm_shufflelo_epi16(src16, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    // With dst 200 and inverse 200, t is 40128, then 40284 after adding t >> 8, giving 157. The
    // largest t, 65407, still fits an unsigned lane, hence the logical shifts.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(dst16, inverse), _mm_set1_epi16(128));
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    return _mm_srli_epi16(t, 8);
}

inline __m128i BlendFour(__m128i dst, __m128i src) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = ScaleByInverseAlpha(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
    const __m128i high = ScaleByInverseAlpha(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
    // Scaled lanes are at most 255, so packing loses nothing; the saturating add matches the
    // scalar clamp.
    return _mm_adds_epu8(src, _mm_packus_epi16(low, high));
}

}  // namespace

void BlendRowSse2(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), alphaMask));
        // One mask bit per byte: all four pixels must be opaque. Mixed groups are blended, where
        // alpha 255 still replaces and zero still keeps dst.
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), BlendFour(d, s));
    }
    // The last zero to three pixels: count 10 leaves two, from i = 8.
    BlendRowScalar(dst + i, src + i, count - i);
}

}  // namespace moxrt
#endif
