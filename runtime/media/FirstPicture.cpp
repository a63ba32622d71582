// Facts that live in the pictures rather than in the container: a rotation stated by the
// picture itself (a JPEG's EXIF orientation, an H.264 display-orientation message) and
// the time of the first picture shown (AVI's B-frame delay), from decoding it once; and
// the length of streams whose container states none, from their packets.
#include <algorithm>
#include "media/FileProbe.h"
#include "media/StreamDecoder.h"

namespace moxrt::media {
namespace {
constexpr std::int64_t kMaxPictureDelay = 10000000;  // 1 s: a later first picture is the stream's own start
constexpr int kMaxCountedPackets = 1 << 16;          // streams longer than this keep the grid of one picture
}  // namespace

bool RotationInPictures(const FileDesc& file, const StreamDesc& d) {
    if (d.rotation != 0) return false;
    return file.fileType == FileType::kStillImage || d.codecId == AV_CODEC_ID_H264 || d.codecId == AV_CODEC_ID_HEVC;
}

bool ReadFirstPicture(const MediaSource& source, const PictureSettings& settings, const FileDesc& file, StreamDesc* d) {
    StreamDecoder decoder;
    decoder.SingleThreaded();
    FramePtr frame = NewFrame();
    if (!frame || FAILED(decoder.Open(source, d->index, nullptr, nullptr, nullptr))) return false;
    if (decoder.Receive(frame.get()) != S_OK) return false;  // an unreadable stream keeps the container's facts
    // The decoder's own format: VP9's alpha layer is there only when the libvpx decoder
    // reads it, a palette's transparency only in the palette.
    d->alpha = AlphaOfCodec(static_cast<AVCodecID>(d->codecId), PictureHasAlpha(frame.get()));
    if (RotationInPictures(file, *d)) SetRotation(d, FrameRotation(frame.get()), settings);
    std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE || d->index != file.firstVideo) return true;
    // Decoders that reorder pictures out of a container without presentation times (AVI)
    // give the first picture the second one's time: that picture is frame 0 all the same.
    const std::int64_t delay = To100ns(ts, decoder.Stream()->time_base) - file.timeZero;
    if (delay > 0 && delay <= kMaxPictureDelay) d->pictureOffset = delay;
    return true;
}

void CountPictures(AVFormatContext* fmt, StreamDesc* d) {
    const AVStream* st = fmt->streams[d->index];
    PacketPtr packet = NewPacket();
    std::int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
    for (int n = 0; packet && n < kMaxCountedPackets && av_read_frame(fmt, packet.get()) >= 0; ++n) {
        // Elementary streams time their packets by decoding time only. Packets without
        // any time (raw H.264) stay uncounted: such a stream cannot seek to a picture.
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == d->index && ts != AV_NOPTS_VALUE) {
            first = first == AV_NOPTS_VALUE ? ts : std::min(first, ts);
            end = std::max(end == AV_NOPTS_VALUE ? ts : end, ts + std::max<std::int64_t>(packet->duration, 0));
        }
        av_packet_unref(packet.get());
    }
    if (first == AV_NOPTS_VALUE || end <= first) return;
    d->duration = To100ns(end - first, st->time_base);
    const double fps = static_cast<double>(d->rate.num) / static_cast<double>(d->rate.den);
    d->frameCount = static_cast<std::int32_t>(
        std::clamp<double>(std::llround(static_cast<double>(d->duration) / 1e7 * fps), 1, 0x7FFFFFFF));
}

}  // namespace moxrt::media
