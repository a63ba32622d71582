// Waveform peaks: the smallest and largest sample per channel of equal buckets of the
// sound the audio render delivers, read in one sequential pass of the sound decoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "media/MediaInput.h"
#include "mox/IMoxPreview.h"

namespace moxrt::preview {

/// The sound to measure: a stream of a probed file and the byte range of its delivered
/// sound (offsets from time zero, on sample boundaries).
struct PeakSource {
    media::MediaSource source;
    int index = -1;
    const AVCodecParameters* params = nullptr;
    std::int64_t timeZero = 0;
    std::int64_t from = 0, to = 0;  ///< bytes
};

/// Bucket b of `buckets` over n samples starts at floor(b * n / buckets).
std::int64_t BucketStart(std::int64_t b, std::int64_t n, std::int32_t buckets);

/// Folds interleaved stereo 16-bit samples (the first at sample position `at` of the
/// range) into out (2 * buckets peaks: channel 0's, then channel 1's).
void FoldSamples(const std::int16_t* samples, std::int64_t count, std::int64_t at, std::int64_t n, std::int32_t buckets,
                 MoxPeak* out);

/// Decodes the range and writes 2 * buckets peaks (buckets between 1 and the range's
/// sample count, checked by the caller).
HRESULT ComputePeaks(const PeakSource& sound, std::int32_t buckets, MoxPeak* out, std::string* message);

}  // namespace moxrt::preview
