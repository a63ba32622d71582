// The AVX2 premultiply kernel: eight pixels per step, compiled for AVX2 in this file
// only and chosen at run time when the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include "pixel/Premultiply.h"

namespace moxrt {
namespace {

// Four pixels in 16-bit lanes times their alpha (the alpha lane times 255, which keeps it).
__attribute__((target("avx2"))) inline __m256i TimesAlpha(__m256i pixels16) {
    __m256i alpha = _mm256_shufflelo_epi16(pixels16, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm256_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i alphaLane = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    alpha = _mm256_blendv_epi8(alpha, _mm256_set1_epi16(255), alphaLane);
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(pixels16, alpha), _mm256_set1_epi16(128));
    t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
    return _mm256_srli_epi16(t, 8);
}

}  // namespace

// Unpack and pack both work within 128-bit lanes, so the pixel order comes back as it was.
__attribute__((target("avx2"))) void PremultiplyRowAvx2(std::uint32_t* pixels, std::int32_t count) {
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(pixels + i);
        const __m256i p = _mm256_loadu_si256(at);
        const __m256i alpha = _mm256_and_si256(p, alphaMask);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask)) == -1) continue;  // opaque: as it is
        if (_mm256_testz_si256(alpha, alpha)) {
            _mm256_storeu_si256(at, zero);  // transparent: no colour
            continue;
        }
        const __m256i low = TimesAlpha(_mm256_unpacklo_epi8(p, zero));
        const __m256i high = TimesAlpha(_mm256_unpackhi_epi8(p, zero));
        _mm256_storeu_si256(at, _mm256_packus_epi16(low, high));
    }
    PremultiplyRowScalar(pixels + i, count - i);
}

}  // namespace moxrt
#endif
