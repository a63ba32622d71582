// Stream descriptions from an opened container: codec identity from FFmpeg's tables,
// frame rate and frame count from the stream, time zero from the first video stream.
#include "media/FileProbe.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxMouseText.h"

namespace moxrt::media {
namespace {

// Packs up to four characters with the first in the lowest byte, the layout FFmpeg uses for codec
// tags: "isom" becomes 0x6D6F7369. Short text is padded with spaces, so "avi" becomes 0x20697661,
// and null text gives four spaces.
std::uint32_t PackFourCC(const char* text) {
    std::uint32_t tag = 0;
    for (int i = 3; i >= 0; --i) {
        char c = text && std::strlen(text) > static_cast<std::size_t>(i) ? text[i] : ' ';
        tag = (tag << 8) | static_cast<std::uint8_t>(c);
    }
    return tag;
}

/// The container's tag, or the RIFF tag FFmpeg knows for the codec.
std::uint32_t CodecFourCC(const AVCodecParameters* par) {
    // A zero tag means the container stated none. The table lookup also gives 0 when the codec has
    // no RIFF tag, so a fourCC of 0 can reach the description.
    if (par->codec_tag) return par->codec_tag;
    const AVCodecTag* video[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecTag* audio[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_tag(par->codec_type == AVMEDIA_TYPE_AUDIO ? audio : video, par->codec_id);
}

// Type 0 marks a stream the reader does not deliver: cover art, ordinary subtitles, data tracks
// other than the mouse track, attachments. DescribeFile still lists such streams.
std::int32_t StreamType(const AVStream* st) {
    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO: return IsVideoTrack(st) ? MoxStreamType::kStreamType_Video : 0;
        case AVMEDIA_TYPE_AUDIO: return MoxStreamType::kStreamType_Audio;
        case AVMEDIA_TYPE_SUBTITLE:
        case AVMEDIA_TYPE_DATA: return IsMouseTrack(st) ? MoxStreamType::kStreamType_Mouse : 0;
        default: return 0;  // attachments and anything else
    }
}

/// Matroska's per-track DURATION tag, in 100 ns, or 0. FFmpeg's muxer writes the track's
/// end time there (a video track that starts at 0.023 s behind the sound's priming says
/// 10.023 s for 10 s of pictures); the statistics tags of other muxers, marked by
/// _STATISTICS_WRITING_APP, give the track's own length.
std::int64_t TaggedDuration(const AVStream* st) {
    std::int64_t us = 0;
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
    // The last argument makes av_parse_time read a length rather than a date, in microseconds. The
    // upper bound keeps the multiplication by 10 below from overflowing.
    if (!tag || av_parse_time(&us, tag->value, 1) < 0 || us <= 0 || us >= INT64_MAX / 10) return 0;
    std::int64_t length = us * 10;
    const bool endTime = !av_dict_get(st->metadata, "_STATISTICS_WRITING_APP", nullptr, 0);
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE && st->start_time > 0
                                   ? To100ns(st->start_time, st->time_base)
                                   : 0;
    // With a tag of 10.023 s and a start of 0.023 s, 100230000 - 230000 leaves 100000000, which is
    // 10 s. A start at or past the tagged end is not subtracted, so the result stays positive.
    if (endTime && start < length) length -= start;
    return length;
}

// Tries the most specific source first: the stream's own duration, then its tag, then the
// container's. FFmpeg keeps the container's in microseconds, hence the factor of 10. A result of 0
// means no length is known.
std::int64_t StreamDuration(AVFormatContext* fmt, const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return To100ns(st->duration, st->time_base);
    // Matroska states each track's own length in a tag; the container's covers every track.
    if (const std::int64_t tagged = TaggedDuration(st)) return tagged;
    // A hostile container may claim any length: saturate rather than overflow.
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        return fmt->duration > INT64_MAX / 10 ? INT64_MAX : fmt->duration * 10;
    return 0;
}

// Counts frames on a constant grid of the chosen rate, so 10.01 s at 30000/1001 gives 300.
std::int32_t FrameCount(AVFormatContext* fmt, const AVStream* st, AVRational rate) {
    double seconds = static_cast<double>(StreamDuration(fmt, st)) / 1e7;
    auto grid = static_cast<std::int64_t>(std::llround(seconds * av_q2d(rate)));
    // The container's own count wins only when it differs from the grid by at most one, which is
    // rounding: 299 replaces 300. A count of 250 against 300 points to uneven timing, and the grid
    // stays.
    if (st->nb_frames > 0 && std::llabs(st->nb_frames - grid) <= 1) grid = st->nb_frames;
    if (grid <= 0 && st->nb_frames > 0) grid = st->nb_frames;
    if (grid <= 0) grid = 1;  // a picture is there even when the file gives no duration
    return static_cast<std::int32_t>(std::min<std::int64_t>(grid, 0x7FFFFFFF));
}

void DescribeCodec(const AVStream* st, StreamDesc* d) {
    const AVCodecParameters* par = st->codecpar;
    d->codecId = static_cast<std::int32_t>(par->codec_id);
    d->fourCC = CodecFourCC(par);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    d->name = desc ? desc->name : "unknown";
    d->description = desc && desc->long_name ? desc->long_name : d->name;
    // The decoder is only looked up here, not opened, so kUsable says that this FFmpeg build has
    // one for the codec id.
    d->state = avcodec_find_decoder(par->codec_id) ? CodecState::kUsable : CodecState::kUnusable;
    d->bitrate = par->bit_rate;
}

/// Formats that time each picture by its own delay: the grid runs at the finest delay
/// (the base rate) so that every picture is shown, not at the average rate.
bool PerPictureDelays(const AVFormatContext* fmt) {
    static const char* const kNames[] = {"gif", "apng"};
    return fmt->iformat && std::any_of(std::begin(kNames), std::end(kNames),
                                       [fmt](const char* n) { return std::strcmp(fmt->iformat->name, n) == 0; });
}

void DescribeVideo(AVFormatContext* fmt, const AVStream* st, StreamDesc* d) {
    const AVRational base = st->r_frame_rate;
    const bool fine = PerPictureDelays(fmt) && base.num > 0 && base.den > 0 && av_q2d(base) <= 100.0;
    AVRational rate = fine ? base : ChooseFrameRate(st);
    d->width = st->codecpar->width;
    d->height = st->codecpar->height;
    d->rate = MoxRational{rate.num, rate.den};
    d->frameCount = FrameCount(fmt, st, rate);
    d->duration = StreamDuration(fmt, st);
    d->colour = ColourOf(st->codecpar);
    AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) d->pixelAspect = MoxRational{sar.num, sar.den};
    d->fieldOrder = static_cast<std::int32_t>(st->codecpar->field_order);
    // What the container says; the first decoded picture has the last word (FirstPicture).
    d->alpha = AlphaOfCodec(st->codecpar->codec_id, FormatHasAlpha(static_cast<AVPixelFormat>(st->codecpar->format)));
}

void DescribeAudio(AVFormatContext* fmt, const AVStream* st, StreamDesc* d) {
    const AVCodecParameters* par = st->codecpar;
    d->sampleRate = par->sample_rate;
    d->channels = par->ch_layout.nb_channels;
    // Tries the raw sample size, then the coded size, then the size of the decoded sample format:
    // 16-bit samples give 2 * 8 = 16. If all are unknown, 16 is assumed.
    int bits = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
    if (bits <= 0) bits = av_get_bytes_per_sample(static_cast<AVSampleFormat>(par->format)) * 8;
    d->bitsPerSample = bits > 0 ? bits : 16;
    d->duration = StreamDuration(fmt, st);
}

/// A mouse track belongs to the file's first video stream: it takes that stream's kID
/// and picture size (its coordinates are that picture's).
void LinkMouseTracks(FileDesc* file) {
    // Without a video stream, mouse tracks keep relatedId -1 and no size. The index works as a
    // position in streams because DescribeFile adds one description per stream, in order.
    if (file->firstVideo < 0) return;
    const StreamDesc& video = file->streams[static_cast<std::size_t>(file->firstVideo)];
    for (StreamDesc& d : file->streams) {
        if (d.type != MoxStreamType::kStreamType_Mouse) continue;
        d.relatedId = video.codecId;
        d.width = video.width;
        d.height = video.height;
        d.duration = video.duration;
    }
}

// MP4-like files are named by their major brand. Others use the first four letters of the
// demuxer's name, so "matroska,webm" gives "matr".
std::uint32_t ContainerFourCC(AVFormatContext* fmt) {
    if (const AVDictionaryEntry* brand = av_dict_get(fmt->metadata, "major_brand", nullptr, 0))
        return PackFourCC(brand->value);
    return PackFourCC(fmt->iformat ? fmt->iformat->name : nullptr);
}

}  // namespace

bool IsVideoTrack(const AVStream* st) {
    // FFmpeg presents cover art as a video stream with this flag. Without the test, a song with a
    // cover would count as a video file and take its time zero from the cover.
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool IsMouseTrack(const AVStream* st) {
    AVMediaType type = st->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_DATA) return false;
    // Both keys are tried because containers differ in where they keep a track's name; MP4 and MOV
    // files give it as handler_name. The value must match exactly, including case.
    for (const char* key : {"title", "handler_name"}) {
        const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
        if (e && std::strcmp(e->value, MoxMouseText::kTrackTitle) == 0) return true;
    }
    return false;
}

AVRational ChooseFrameRate(const AVStream* st) {
    AVRational r = st->r_frame_rate, avg = st->avg_frame_rate;
    bool rOk = r.num > 0 && r.den > 0, avgOk = avg.num > 0 && avg.den > 0;
    // A base of 50 against an average of 25 is off by 100%, so 25 is returned; 30000/1001 against
    // 29.9 is within 1% and goes on to the next test.
    if (rOk && avgOk && std::fabs(av_q2d(r) / av_q2d(avg) - 1.0) > 0.01) return avg;
    // A base rate above 1000 is more likely a clock's tick rate than a picture rate, so the
    // average or 25/1 is used instead.
    if (rOk && av_q2d(r) <= 1000.0) return r;
    if (avgOk) return avg;
    return AVRational{25, 1};
}

double Fps(AVRational rate) { return MoxFps(MoxRational{rate.num, rate.den}); }

std::int64_t TimeZero(AVFormatContext* fmt) {
    const AVStream* audio = nullptr;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        // The first video track decides even when it has no start time: the result is then 0, and
        // audio is not consulted.
        if (IsVideoTrack(st)) return st->start_time == AV_NOPTS_VALUE ? 0 : To100ns(st->start_time, st->time_base);
        if (!audio && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio = st;
    }
    if (audio && audio->start_time != AV_NOPTS_VALUE) return To100ns(audio->start_time, audio->time_base);
    return 0;
}

void SetRotation(StreamDesc* d, std::int32_t rotation, const PictureSettings& settings) {
    // Compares the old rotation with the new, because width and height are already upright for the
    // old one. That makes repeated calls work: 1920x1080 turned by 90 becomes 1080x1920, and a
    // second call with 90 swaps nothing. ReadFirstPicture relies on this when it calls again after
    // DescribeFile.
    const bool wasSideways = QuarterTurns(d->rotation, settings) % 2 != 0;
    const bool sideways = QuarterTurns(rotation, settings) % 2 != 0;
    if (wasSideways != sideways) std::swap(d->width, d->height);
    d->rotation = rotation;
    // The pixel aspect belongs to the stored width, which is held in height once the picture is
    // turned sideways. A stored 1440x1080 at 4:3 gives (1440 * 4 + 1) / 3 = 1920, so the display
    // size is 1920x1080, or 1080x1920 when turned.
    const std::int64_t stored = sideways ? d->height : d->width;
    const auto wide = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        (stored * d->pixelAspect.num + d->pixelAspect.den / 2) / d->pixelAspect.den, 0, 0x7FFFFFFF));
    d->displaySize = sideways ? MoxSize{d->width, wide} : MoxSize{wide, d->height};
}

// Expects a container whose streams are already probed. It leaves pictureOffset and timecode at
// their defaults; ReadFirstPicture later reads the fileType, firstVideo and timeZero set here.
FileDesc DescribeFile(AVFormatContext* fmt, const PictureSettings& settings) {
    FileDesc file;
    file.containerFourCC = ContainerFourCC(fmt);
    file.timeZero = TimeZero(fmt);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        StreamDesc d;
        d.index = static_cast<std::int32_t>(i);
        d.type = StreamType(st);
        DescribeCodec(st, &d);
        if (d.type == MoxStreamType::kStreamType_Video) DescribeVideo(fmt, st, &d);
        if (d.type == MoxStreamType::kStreamType_Video) SetRotation(&d, StreamRotation(st), settings);
        if (d.type == MoxStreamType::kStreamType_Audio) DescribeAudio(fmt, st, &d);
        if (d.type == MoxStreamType::kStreamType_Video && file.firstVideo < 0) file.firstVideo = d.index;
        if (d.type == MoxStreamType::kStreamType_Audio && file.firstAudio < 0) file.firstAudio = d.index;
        file.streams.push_back(std::move(d));
    }
    // Runs after the loop because a mouse track may come before the video stream, whose size must
    // already be upright.
    LinkMouseTracks(&file);
    // Matches names such as "png_pipe". "image2pipe" and "yuv4mpegpipe" have no underscore there,
    // so they count as video.
    bool still = fmt->iformat && std::strstr(fmt->iformat->name, "_pipe") != nullptr;
    file.fileType = file.firstVideo >= 0 ? (still ? FileType::kStillImage : FileType::kVideoFile)
                                         : FileType::kAudioFile;
    return file;
}

}  // namespace moxrt::media
