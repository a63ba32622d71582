// What a host draws for a clip on its timeline without rendering it: small pictures
// from keyframes, the peaks of the sound, and the file's start timecode.
#pragma once
#include <cstdint>
#include "compat/windows.h"

/// The smallest and largest sample of one channel over one bucket.
struct MoxPeak {
    std::int16_t min;
    std::int16_t max;
};

/// What an opened file offers the preview (times in 100 ns from the file's time zero,
/// the same zero the renders use).
struct MoxPreviewInfo {
    std::int32_t hasVideo;  ///< 1 when the file has a video stream
    std::int32_t hasAudio;  ///< 1 when the file has a sound stream
    std::int32_t width;     ///< the video's picture size (0 without video)
    std::int32_t height;
    std::int64_t videoDuration;  ///< 0 without video
    std::int64_t audioDuration;  ///< where the sound ends (its start plus its length), 0 without sound
};

/// CLSID_MoxPreview, created with MoxCommon::GetInterface. One object serves one file;
/// calls are serialised, and nothing it does changes what the renders return.
struct IMoxPreview : IUnknown {
    /// Opens a local file under the media reader's rules (file protocol only, no formats
    /// that name other files). E_INVALIDARG for a null or empty path; the reader's codes
    /// for files that do not open; MOX_E_MEDIA for a file with neither video nor sound.
    virtual HRESULT Open(const wchar_t* path) = 0;  // 3
    /// The reason of the last failure, as GetLastErrorText of the media reader.
    virtual HRESULT GetLastErrorText(wchar_t* buffer, std::uint32_t count) = 0;  // 4
    virtual HRESULT GetInfo(MoxPreviewInfo* out) = 0;                            // 5
    /// Thumbnails at `count` times: for each, the nearest keyframe at or before the time
    /// (the next decodable keyframe when that one is damaged), decoded with the cheapest
    /// options the codec has (non-key frames skipped, reduced resolution where offered,
    /// no deblocking where the picture shrinks to half or less)
    /// and scaled to width x height BGRA. Picture i is written to bgra + i * height *
    /// stride; shown[i] (shown may be null) receives its keyframe's time. MOX_E_MEDIA
    /// "no video stream" without video; E_INVALIDARG for a count outside 1..4096, a size
    /// outside 1..4096, or a stride below width * 4. A time with no decodable keyframe
    /// at or after it is filled black with shown[i] = -1, and the call answers S_FALSE.
    virtual HRESULT GetThumbnails(const std::int64_t* times, std::int32_t count, std::int32_t width,
                                  std::int32_t height, std::uint8_t* bgra, std::int32_t stride,
                                  std::int64_t* shown) = 0;  // 6
    /// Peaks of the sound between start and end (end -1: the end of the sound) in
    /// `buckets` equal parts: for each bucket and channel, the smallest and largest
    /// sample of the sound the audio render delivers (44.1 kHz, stereo, signed 16-bit),
    /// read in one pass with the sound decoder alone. out holds 2 * buckets peaks:
    /// channel 0's buckets, then channel 1's. Bucket b covers the samples from
    /// floor(b * n / buckets) up to floor((b + 1) * n / buckets) of the n samples in the
    /// range. MOX_E_MEDIA "no sound stream" without sound; E_INVALIDARG for buckets
    /// below 1 or above n, or a range that is empty or outside the sound.
    virtual HRESULT GetPeaks(std::int64_t start, std::int64_t end, std::int32_t buckets, MoxPeak* out) = 0;  // 7
    /// The file's start timecode, "HH:MM:SS:FF" (";" before the frames when drop-frame):
    /// S_OK with the text, S_FALSE with an empty text when the file carries none.
    virtual HRESULT GetTimecode(wchar_t* buffer, std::uint32_t count) = 0;  // 8
};
