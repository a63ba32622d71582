// Media objects of the platform: frames, images, frame data, the media factory, the
// media reader with its streams and decoded samples, the file utility and the
// mouse-effect object.
#pragma once
#include <cstdint>
#include <string>
#include "compat/windows.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

struct IMoxProperties;
struct IMoxXmlDocument;
struct IMoxTimelineSerializer;

namespace MoxStreamType {
constexpr std::int32_t kStreamType_Video = 2;
constexpr std::int32_t kStreamType_Audio = 3;
constexpr std::int32_t kStreamType_Mouse = 6;
}  // namespace MoxStreamType

namespace MoxAudioFormat {
/// The audio format of frames (IMoxMediaFactory::CreateAudioFrame's last argument):
/// signed 16-bit little-endian samples, channels interleaved.
constexpr std::int32_t kAudioFormat_S16 = 66;
/// What the audio renders always deliver, whatever the file holds (the Source keys
/// kSource_SampleRate, kSource_Channels and kSource_BitsPerSample describe the file).
constexpr std::int32_t kRenderSampleRate = 44100;
constexpr std::int32_t kRenderChannels = 2;
constexpr std::int32_t kRenderBytesPerSamplePair = 4;
/// 176400: the bytes a second of the render's sound (MoxAudioBytes sizes its frames).
constexpr std::int32_t kRenderBytesPerSecond = kRenderSampleRate * kRenderBytesPerSamplePair;
}  // namespace MoxAudioFormat

namespace MoxPixelFormat {
/// The four-character code "BGRA", first character in the lowest byte (what
/// IMoxImage::GetFormat answers for 32-bit B, G, R, A pixels).
constexpr std::uint32_t kBGRA = 'B' | ('G' << 8) | ('R' << 16) | (static_cast<std::uint32_t>('A') << 24);
}  // namespace MoxPixelFormat

/// 32-bit BGRA picture (bytes B, G, R, A), rows `GetStride` bytes apart.
struct IMoxImage : IUnknown {
    virtual std::uint32_t GetFormat() = 0;                                // 3: MoxPixelFormat::kBGRA
    virtual HRESULT Fill(std::uint32_t color) = 0;                        // 4: 0xAARRGGBB
    virtual std::int32_t GetWidth() = 0;                                  // 5
    virtual std::int32_t GetHeight() = 0;                                 // 6
    virtual std::int32_t GetStride() = 0;                                 // 7: bytes per row
    virtual std::uint8_t* GetBits() = 0;                                  // 8
    virtual HRESULT Resize(std::int32_t width, std::int32_t height) = 0;  // 9: contents undefined after
    virtual std::uint32_t GetByteSize() = 0;                              // 10
    virtual HRESULT CopyFrom(IMoxImage* source) = 0;                      // 11: same size only
    virtual HRESULT Reserved12() = 0;                                     // 12
    virtual HRESULT Reserved13() = 0;                                     // 13
    virtual HRESULT Reserved14() = 0;                                     // 14
    virtual HRESULT SetBlendFlag(std::int32_t blend) = 0;                 // 15
    /// Non-zero: the image carries alpha to blend with (compose blends, not copies).
    virtual std::int32_t GetBlendFlag() = 0;  // 16
};

struct IMoxFrame : IUnknown {
    virtual HRESULT SetTime(std::int64_t start, std::int64_t duration) = 0;    // 3
    virtual HRESULT GetTime(std::int64_t* start, std::int64_t* duration) = 0;  // 4
    /// MoxStreamType of the frame (video 2, audio 3).
    virtual std::int32_t GetKind() = 0;    // 5
    virtual std::int32_t GetWidth() = 0;   // 6: video; 0 for audio
    virtual std::int32_t GetHeight() = 0;  // 7: video; 0 for audio
    /// Bytes of the current frame: the full size when new, the valid count once set.
    virtual std::uint32_t GetByteCount() = 0;  // 8
    virtual std::uint8_t* GetData() = 0;       // 9
    /// Audio: silence; video: transparent black.
    virtual HRESULT Clear() = 0;       // 10
    virtual HRESULT Reserved11() = 0;  // 11
    /// The frame's image with one reference in *out (also returned); null for audio.
    virtual IMoxImage* GetImage(IMoxImage** out) = 0;  // 12
};

struct IMoxFrameData : IUnknown {
    virtual std::int32_t GetFrameNumber() = 0;                     // 3
    virtual std::int32_t GetSourceFrameNumber() = 0;               // 4
    virtual std::uint32_t GetValidBytes() = 0;                     // 5
    virtual HRESULT SetSourceFrameNumber(std::int32_t frame) = 0;  // 6: from a source render
    virtual HRESULT SetFrameNumber(std::int32_t frame) = 0;        // 7: from a composing render
    virtual std::int32_t GetAlphaFlag() = 0;                       // 8
    virtual std::uint8_t* GetBuffer() = 0;                         // 9
    virtual HRESULT Reserved10() = 0;                              // 10
    /// Copies count bytes (cut to the capacity) and makes them the valid bytes.
    virtual HRESULT CopyIn(const std::uint8_t* data, std::uint32_t count) = 0;  // 11
    virtual HRESULT SetValidBytes(std::uint32_t count) = 0;                     // 12
    virtual std::int32_t GetBufferSize() = 0;                                   // 13: capacity in bytes
    /// Whether the frame's alpha is meaningful: 0 sets the image's blend flag to 0
    /// (compose copies), non-zero to 1.
    virtual HRESULT SetAlphaFlag(std::int32_t flag) = 0;  // 14
};

struct IMoxMediaFactory : IUnknown {
    virtual HRESULT Prepare(std::int32_t argument) = 0;                  // 3
    virtual HRESULT CreateXmlDocument(IMoxXmlDocument** out) = 0;        // 4
    virtual HRESULT CreateSerializer(IMoxTimelineSerializer** out) = 0;  // 5
    virtual HRESULT Reserved6() = 0;                                     // 6
    virtual HRESULT CreateVideoFrame(IMoxFrame** out, std::int32_t width, std::int32_t height, std::int32_t reserved1,
                                     std::int32_t reserved2) = 0;  // 7
    /// format: MoxAudioFormat::kAudioFormat_S16 (66), the only one; a frame for an audio
    /// render holds samples = bytes / 4 at 44100 Hz, 2 channels.
    virtual HRESULT CreateAudioFrame(IMoxFrame** out, std::int32_t samples, std::int32_t sampleRate,
                                     std::int32_t channels, std::int32_t format) = 0;  // 8
};

struct IMoxDecodedSample : IUnknown {
    virtual std::int32_t GetKind() = 0;                                        // 3
    virtual HRESULT GetTime(std::int64_t* start, std::int64_t* duration) = 0;  // 4
    virtual HRESULT GetFlags(std::int32_t* out) = 0;                           // 5
    virtual std::int32_t GetFrameNumber() = 0;                                 // 6
    virtual HRESULT Reserved7() = 0;                                           // 7
    virtual std::uint32_t GetByteCount() = 0;                                  // 8
    virtual const std::uint8_t* GetData() = 0;                                 // 9
};

/// One demuxed stream of a reader (video, audio or mouse track); each stream demuxes on
/// its own, so streams of one file seek independently and work from different threads.
struct IMoxMediaStream : IUnknown {
    virtual std::int32_t GetStreamType() = 0;  // 3
    /// Audio: exactly the bytes of the current frame. Mouse: the next sample.
    virtual HRESULT ReadSample(IMoxDecodedSample** out) = 0;  // 4
    /// Time of the current position (100 ns units).
    virtual std::int64_t GetCurrentTime() = 0;  // 5
    /// flag 1: frame-accurate. Returns the time of the position reached.
    virtual std::int64_t SeekTo(std::int64_t time, std::int32_t flag) = 0;  // 6
    virtual HRESULT Skip(std::int32_t frames, std::int32_t* done) = 0;      // 7
    virtual std::int64_t GetDuration() = 0;                                 // 8
    /// Audio: bytes of the current frame; startOffset -1 keeps the current offset.
    virtual HRESULT SetFrameBytes(std::int32_t bytes, std::int64_t startOffset = -1) = 0;  // 9
    virtual HRESULT GetInfo(IMoxProperties** out) = 0;                                     // 10
    /// Video: decodes the frame at the position into the target's image (scaled to it).
    virtual HRESULT ReadFrame(IMoxFrame* target) = 0;  // 11
};

struct IMoxMediaReader : IUnknown {
    virtual HRESULT Open(const wchar_t* path) = 0;                                   // 3
    virtual HRESULT GetLastErrorText(wchar_t* buffer, std::uint32_t count) = 0;      // 4
    virtual HRESULT GetMediaInfo(IMoxProperties** out) = 0;                          // 5
    virtual HRESULT Close() = 0;                                                     // 6
    virtual HRESULT EnableStream(std::int32_t streamType, std::int32_t enable) = 0;  // 7
    virtual std::int32_t GetStreamCount() = 0;                                       // 8
    virtual HRESULT GetStreamInfo(std::int32_t index, IMoxProperties** out) = 0;     // 9
    virtual HRESULT GetStream(std::int32_t index, IMoxMediaStream** out) = 0;        // 10
};

struct IMoxFileUtil : IUnknown {
    virtual std::int32_t FileExists(const wchar_t* path) = 0;                 // 3
    virtual HRESULT GetFileSize(const wchar_t* path, std::int64_t* out) = 0;  // 4
    /// The path to examine on disk (normalised, "~" expanded, separators unified).
    virtual HRESULT ConvertPath(const std::wstring& path, std::wstring* out) = 0;  // 5
};

struct IMoxMouseEffect : IUnknown {
    virtual HRESULT SetSoundFile(const wchar_t* path) = 0;                   // 3
    virtual HRESULT SetOpacity(double opacity) = 0;                          // 4
    virtual HRESULT SetMute(std::int32_t mute) = 0;                          // 5
    virtual HRESULT SetVolume(std::int32_t volume) = 0;                      // 6: 0-100
    virtual HRESULT SetScale(double scale) = 0;                              // 7
    virtual HRESULT SetMouseStream(CMoxComPtr<IMoxMediaStream> stream) = 0;  // 8
    /// S_OK with the sample in force at time (out may be null), S_FALSE when none.
    virtual HRESULT GetMouseSample(std::int64_t time, MoxMouseSample* out) = 0;  // 9
    /// Video frame: draws the cursor; audio frame: mixes the click sounds.
    virtual HRESULT MixInto(CMoxComPtr<IMoxFrame> frame) = 0;  // 10
};

/// For hosts: what the recorded cursor effects show.
struct IMoxMouseEffectControl : IUnknown {
    virtual HRESULT SetCursorVisible(std::int32_t visible) = 0;  // 3
    virtual std::int32_t GetCursorVisible() = 0;                 // 4
    virtual HRESULT SetCursorSize(double scale) = 0;             // 5
    virtual double GetCursorSize() = 0;                          // 6
    virtual HRESULT SetClickSounds(std::int32_t enabled) = 0;    // 7
    virtual std::int32_t GetClickSounds() = 0;                   // 8
};
