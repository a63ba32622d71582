// Click sounds: the built-in click, a sound file decoded through the media reader
// (44.1 kHz stereo signed 16-bit), and mixing them into audio frames at the clicks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "compat/windows.h"

namespace moxrt::mouse {

/// Interleaved stereo 16-bit samples at 44100 Hz.
using Pcm = std::vector<std::int16_t>;

constexpr std::int32_t kClickRate = 44100;
/// Sound files are cut to this many seconds.
constexpr std::int32_t kMaxSoundSeconds = 10;

/// The built-in click: a short decaying tick (30 ms).
std::shared_ptr<const Pcm> BuiltInClick();

/// Decodes the first audio stream of any file the media reader opens; *error says why
/// it failed.
HRESULT LoadClickSound(const std::wstring& path, std::shared_ptr<const Pcm>* out, std::wstring* error);

/// Sample index (at 44100 Hz) of a time in 100 ns units, rounded to nearest.
std::int64_t SampleOfTime(std::int64_t time);

/// Mixes sound into frames stereo frames of pcm, whose first frame is sample index first,
/// for every click (sample indexes, sorted) whose sound overlaps them, at volume 0-100.
void MixClicks(std::int16_t* pcm, std::int64_t frames, std::int64_t first, const std::vector<std::int64_t>& clicks,
               const Pcm& sound, std::int32_t volume);

}  // namespace moxrt::mouse
