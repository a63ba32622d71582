// Peaks over the audio decoder of the reader: the same decode, resampling and sample
// placement as the audio render, so the numbers are those of the render's bytes.
#include "preview/Peaks.h"
#include <algorithm>
#include <limits>
#include "media/AudioDecoder.h"

namespace moxrt::preview {
namespace {
constexpr std::uint32_t kChunkBytes = 1u << 18;  // 1.5 s of delivered sound per read
}

std::int64_t BucketStart(std::int64_t b, std::int64_t n, std::int32_t buckets) {
    // b * n overflows only past 2^31 buckets of 2^32 samples: out of range for both.
    return b * n / buckets;
}

void FoldSamples(const std::int16_t* samples, std::int64_t count, std::int64_t at, std::int64_t n, std::int32_t buckets,
                 MoxPeak* out) {
    std::int64_t b = std::min<std::int64_t>(buckets - 1, at * buckets / n);
    while (b + 1 < buckets && BucketStart(b + 1, n, buckets) <= at) ++b;
    for (std::int64_t i = 0; i < count;) {
        std::int64_t end = std::min(count, BucketStart(b + 1, n, buckets) - at);
        MoxPeak& left = out[b];
        MoxPeak& right = out[buckets + b];
        for (; i < end; ++i) {
            std::int16_t l = samples[2 * i], r = samples[2 * i + 1];
            left.min = std::min(left.min, l);
            left.max = std::max(left.max, l);
            right.min = std::min(right.min, r);
            right.max = std::max(right.max, r);
        }
        if (++b >= buckets) break;
    }
}

HRESULT ComputePeaks(const PeakSource& sound, std::int32_t buckets, MoxPeak* out, std::string* message) {
    constexpr std::int16_t kLow = std::numeric_limits<std::int16_t>::min(),
                           kHigh = std::numeric_limits<std::int16_t>::max();
    std::fill(out, out + 2 * static_cast<std::ptrdiff_t>(buckets), MoxPeak{kHigh, kLow});
    media::AudioDecoder decoder;
    HRESULT hr = decoder.Open(sound.source, sound.index, sound.params, sound.timeZero, nullptr, message);
    if (FAILED(hr)) return hr;
    const std::int64_t n = (sound.to - sound.from) / media::kOutBytesPerSample;
    std::vector<std::int16_t> chunk(kChunkBytes / sizeof(std::int16_t));
    for (std::int64_t offset = sound.from; offset < sound.to;) {
        auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(kChunkBytes, sound.to - offset));
        hr = decoder.Read(offset, count, reinterpret_cast<std::uint8_t*>(chunk.data()));
        if (FAILED(hr)) return hr;
        FoldSamples(chunk.data(), count / media::kOutBytesPerSample, (offset - sound.from) / media::kOutBytesPerSample,
                    n, buckets, out);
        offset += count;
    }
    return S_OK;
}

}  // namespace moxrt::preview
