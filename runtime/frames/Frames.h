// Making the runtime's frames: a video frame that owns a BGRA image, an audio frame
// that owns a byte buffer of signed 16-bit interleaved samples.
#pragma once
#include <cstdint>
#include "mox/IMoxMedia.h"

namespace moxrt {

/// The sample format code of signed 16-bit interleaved audio.
constexpr std::int32_t kAudioFormatS16 = 66;
/// Largest sample count of one audio frame (about 95 seconds at 44100 Hz).
constexpr std::int32_t kMaxAudioSamples = 1 << 22;
constexpr std::int32_t kMaxAudioChannels = 8;
constexpr std::int32_t kMinSampleRate = 1000;
constexpr std::int32_t kMaxSampleRate = 384000;

/// A transparent black width x height frame in *out (one reference). E_INVALIDARG for a
/// side below 1 or above kMaxImageSide, E_POINTER for a null out.
HRESULT NewVideoFrame(std::int32_t width, std::int32_t height, IMoxFrame** out);

/// A silent frame of samples x channels x 2 bytes in *out (one reference). Only format
/// 66 is made; samples 0..kMaxAudioSamples (0 gives an empty frame), channels
/// 1..kMaxAudioChannels, rate kMinSampleRate..kMaxSampleRate; anything else E_INVALIDARG.
HRESULT NewAudioFrame(std::int32_t samples, std::int32_t sampleRate, std::int32_t channels, std::int32_t format,
                      IMoxFrame** out);

}  // namespace moxrt
