// The AVX2 blend kernel: eight pixels per step, compiled for AVX2 in this file only
// and chosen at run time when the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include "pixel/BlendKernels.h"

namespace moxrt {
namespace {

__attribute__((target("avx2"))) inline __m256i ScaleByInverseAlpha(__m256i dst16, __m256i src16) {
    __m256i alpha = _mm256_shufflelo_epi16(src16, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm256_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(dst16, inverse), _mm256_set1_epi16(128));
    t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
    return _mm256_srli_epi16(t, 8);
}

// Unpack and pack both work within 128-bit lanes, so the pixel order comes back as it was.
__attribute__((target("avx2"))) inline __m256i BlendEight(__m256i dst, __m256i src) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = ScaleByInverseAlpha(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(src, zero));
    const __m256i high = ScaleByInverseAlpha(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(src, zero));
    return _mm256_adds_epu8(src, _mm256_packus_epi16(low, high));
}

}  // namespace

__attribute__((target("avx2"))) void BlendRowAvx2(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask);
        if (_mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        if (_mm256_testz_si256(s, s)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), BlendEight(d, s));
    }
    BlendRowScalar(dst + i, src + i, count - i);
}

}  // namespace moxrt
#endif
