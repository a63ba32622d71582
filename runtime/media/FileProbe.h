// What a probed container holds: one description per stream (type, codec identity,
// picture or sound format, rate, frame count, duration) and the file's time zero.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "media/AvUtil.h"
#include "media/PictureAlpha.h"
#include "media/PictureColour.h"
#include "media/PictureGeometry.h"
#include "mox/MoxTypes.h"

namespace moxrt::media {

/// Codes of Source.kSource_FileType.
namespace FileType {
constexpr std::int32_t kVideoFile = 1;   ///< a container with a video stream
constexpr std::int32_t kAudioFile = 2;   ///< a container with sound only
constexpr std::int32_t kStillImage = 3;  ///< one picture file
constexpr std::int32_t kTimelapse = 4;   ///< a folder of stills
}  // namespace FileType

/// Codes of Codec.Video.kState / Codec.Audio.kState.
namespace CodecState {
constexpr std::int32_t kUnusable = 0;  ///< no decoder for this codec
constexpr std::int32_t kUsable = 1;    ///< a decoder exists and accepts the parameters
}  // namespace CodecState

struct StreamDesc {
    std::int32_t index = 0;
    std::int32_t type = 0;  ///< MoxStreamType, 0 for streams the reader does not deliver
    std::int32_t codecId = 0;
    std::uint32_t fourCC = 0;
    std::int32_t state = CodecState::kUnusable;
    std::string name;         ///< codec short name ("h264")
    std::string description;  ///< codec long name
    std::int64_t bitrate = 0;
    // video
    std::int32_t width = 0, height = 0;
    MoxRational rate{0, 1};  ///< frames per second as the file gives it
    std::int32_t frameCount = 0;
    PictureColour colour;                    ///< as the converter will apply it to the stream's pictures
    std::int32_t rotation = 0;               ///< clockwise degrees the file asks for (width/height are upright)
    MoxRational pixelAspect{1, 1};           ///< sample aspect ratio of the stored pixels
    std::int32_t fieldOrder = 0;             ///< AVFieldOrder
    MoxSize displaySize{0, 0};               ///< upright, with the pixel aspect applied to the stored width
    std::int64_t pictureOffset = 0;          ///< 100 ns: the first picture's time after time zero, shown as frame 0
    StreamAlpha alpha = StreamAlpha::kNone;  ///< whether (and how) the pictures carry alpha
    std::vector<int> pictureDelays;          ///< an animated WebP's delays (ms) as the file gives them
    // audio (the file's own format)
    std::int32_t sampleRate = 0, channels = 0, bitsPerSample = 0;
    std::int64_t duration = 0;  ///< 100 ns units
    // mouse track: the video stream it belongs to (its kID) and that stream's picture size
    std::int32_t relatedId = -1;
};

struct FileDesc {
    std::vector<StreamDesc> streams;
    std::uint32_t containerFourCC = 0;
    std::int32_t fileType = 0;
    std::int64_t timeZero = 0;  ///< 100 ns, the first video frame's time (audio start if none)
    std::int32_t firstVideo = -1, firstAudio = -1;
    std::string timecode;        ///< start timecode "HH:MM:SS:FF" (";" for drop-frame), or empty
    bool webpAnimation = false;  ///< an animated WebP: its one stream is read by libwebp, not FFmpeg
};

/// Describes every stream of an opened container; picture sizes upright as the reader
/// turns them under settings.
FileDesc DescribeFile(AVFormatContext* fmt, const PictureSettings& settings = {});
/// Sets a video description's rotation and turns its size upright where the reader turns
/// the pictures (a quarter or three-quarter turn swaps width and height); sets the
/// display size from that and the pixel aspect.
void SetRotation(StreamDesc* d, std::int32_t rotation, const PictureSettings& settings);
struct MediaSource;
/// Whether a stream's rotation may live in its pictures rather than in the container: a
/// still (EXIF orientation) or H.264/HEVC (display-orientation messages) whose container
/// states none.
bool RotationInPictures(const FileDesc& file, const StreamDesc& d);
/// From a video stream's first decoded picture: whether the stream carries alpha (the
/// picture's format or palette), its rotation where RotationInPictures
/// (the size made upright), and for the file's first video stream the delay of that
/// picture after time zero (up to 1 s) as pictureOffset. A stream whose first picture
/// cannot be read keeps what the container said; false then.
bool ReadFirstPicture(const MediaSource& source, const PictureSettings& settings, const FileDesc& file, StreamDesc* d);
/// Duration and frame count of a video stream whose container states no length, from
/// its packets' times (reads the container on; at most 65536 packets).
void CountPictures(AVFormatContext* fmt, StreamDesc* d);

/// The frame rate the reader uses for a video stream: the stream's base rate when it
/// agrees with the average rate (within 1%), else the average rate, else 25/1.
AVRational ChooseFrameRate(const AVStream* st);
/// The file's time zero in 100 ns units.
std::int64_t TimeZero(AVFormatContext* fmt);
/// Frames per second in the platform's single-precision rule.
double Fps(AVRational rate);
/// Whether the stream is a real video track (not cover art).
bool IsVideoTrack(const AVStream* st);
/// Whether the stream is a recording's mouse track (a subtitle or data track titled
/// "mox-mouse").
bool IsMouseTrack(const AVStream* st);

}  // namespace moxrt::media
