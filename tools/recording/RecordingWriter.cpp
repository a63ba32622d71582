// Writes a sample recording with libavformat/libavcodec: MPEG-4 video of the synthetic
// desktop, a silent sound track (PCM in MKV, AAC in MP4) and the mouse track as text
// subtitles (SRT in MKV, mov_text in MP4) titled "mox-mouse", one packet per event.
#include <stdlib.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include "Recording.h"
#include "compat/file.h"
#include "mox/MoxMouseText.h"

namespace moxrec {
namespace {

/// Owner of a libav object whose free function takes the pointer's address.
template <class T, void (*Free)(T**)>
struct AvFree {
    // Free wants an address and sets the pointer there to null; p is this call's own copy, so its
    // address serves.
    void operator()(T* p) const { Free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, AvFree<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, AvFree<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, AvFree<AVPacket, av_packet_free>>;

constexpr AVRational kTicks{1, 10000000};
constexpr int kSampleRate = 44100;

// Freeing the context does not close its file, so the file is closed first; pb is still null when
// avio_open was not reached.
struct OutputCloser {
    void operator()(AVFormatContext* p) const {
        if (p && p->pb) avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

/// Failure with FFmpeg's message: false, *error set.
bool Check(int err, const char* what, std::string* error) {
    if (err >= 0) return true;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    *error = std::string(what) + ": " + text;
    return false;
}

// Writes one recording and is then spent, as its sound and event positions only move forward. The
// streams are added before the header, then each picture is followed by the sound and mouse events
// up to its end, and the encoders are flushed before the trailer. Both plan and error are kept by
// address and must outlive the object.
class Writer {
public:
    Writer(const RecordingSpec& plan, std::string* error) : m_spec(plan), m_error(error) {}

    bool Write(const std::string& path, const std::string& name) {
        // The container is guessed from the final name, since path is the temporary one and ends
        // in no known extension.
        const AVOutputFormat* format = av_guess_format(nullptr, name.c_str(), nullptr);
        if (!format) return Fail("no container for the name " + name);
        // Any format other than Matroska takes the MP4 choices for sound codec and mouse text.
        m_mp4 = std::strcmp(format->name, "matroska") != 0;
        AVFormatContext* oc = nullptr;
        if (!Check(avformat_alloc_output_context2(&oc, format, nullptr, path.c_str()), "output", m_error)) return false;
        m_out.reset(oc);
        if (!AddVideo() || (m_spec.withSound && !AddSound()) || !AddMouse()) return false;
        if (!Check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "open", m_error)) return false;
        // The muxer may replace a stream's time_base here, which is why packets are rescaled to
        // the stream's own time_base afterwards.
        if (!Check(avformat_write_header(oc, nullptr), "header", m_error)) return false;
        for (std::int32_t f = 0; f < m_spec.frames; ++f)
            if (!WriteFrame(f)) return false;
        // A null frame makes the encoders give up the packets they still hold; after the trailer
        // it would be too late.
        if (!Encode(m_video.get(), nullptr, m_videoSt) || (m_sound && !Encode(m_sound.get(), nullptr, m_soundSt)))
            return false;
        return Check(av_write_trailer(oc), "trailer", m_error);
    }

private:
    bool Fail(const std::string& message) {
        *m_error = message;
        return false;
    }

    // setup is a plain function pointer, so it cannot capture and gets the plan as an argument.
    // The stream belongs to m_out; the caller owns the encoder returned, which is null on failure
    // with the message set.
    CodecPtr OpenEncoder(AVCodecID id, AVStream** st, void (*setup)(AVCodecContext*, const RecordingSpec&)) {
        const AVCodec* codec = avcodec_find_encoder(id);
        CodecPtr enc(codec ? avcodec_alloc_context3(codec) : nullptr);
        *st = enc ? avformat_new_stream(m_out.get(), nullptr) : nullptr;
        if (!*st) return Fail(std::string("no encoder for ") + avcodec_get_name(id)), nullptr;
        setup(enc.get(), m_spec);
        // Has to be set before the encoder opens: containers such as MP4 keep the codec headers
        // once in the file header instead of in the packets.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (!Check(avcodec_open2(enc.get(), codec, nullptr), "encoder", m_error) ||
            !Check(avcodec_parameters_from_context((*st)->codecpar, enc.get()), "parameters", m_error))
            return nullptr;
        (*st)->time_base = enc->time_base;
        return enc;
    }

    bool AddVideo() {
        m_video = OpenEncoder(AV_CODEC_ID_MPEG4, &m_videoSt, [](AVCodecContext* c, const RecordingSpec& s) {
            c->width = s.width;
            c->height = s.height;
            c->time_base = AVRational{1, s.fps};
            c->framerate = AVRational{s.fps, 1};
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->gop_size = 15;
            c->max_b_frames = 0;
            c->bit_rate = 4000000;
        });
        if (m_video) m_videoSt->avg_frame_rate = m_videoSt->r_frame_rate = AVRational{m_spec.fps, 1};
        return m_video != nullptr;
    }

    bool AddSound() {
        AVCodecID id = m_mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE;
        m_sound = OpenEncoder(id, &m_soundSt, [](AVCodecContext* c, const RecordingSpec&) {
            c->sample_rate = kSampleRate;
            c->time_base = AVRational{1, kSampleRate};
            c->sample_fmt = c->codec_id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&c->ch_layout, 2);
            c->bit_rate = 128000;
        });
        // PCM reports a frame size of 0, meaning that any length will do, so 1024 samples are
        // used.
        if (m_sound) m_nSoundFrame = m_sound->frame_size > 0 ? m_sound->frame_size : 1024;
        return m_sound != nullptr;
    }

    // This track has no encoder: WriteEvents builds its packets itself, so the codec type and id
    // are filled in by hand.
    bool AddMouse() {
        m_mouseSt = avformat_new_stream(m_out.get(), nullptr);
        if (!m_mouseSt) return Fail("no memory for the mouse track");
        m_mouseSt->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        m_mouseSt->codecpar->codec_id = m_mp4 ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_SUBRIP;
        m_mouseSt->time_base = AVRational{1, 1000};
        av_dict_set(&m_mouseSt->metadata, "title", MoxMouseText::kTrackTitle, 0);
        av_dict_set(&m_mouseSt->metadata, "handler_name", MoxMouseText::kTrackTitle, 0);
        return true;
    }

    bool WriteFrame(std::int32_t f) {
        FramePtr frame(av_frame_alloc());
        if (!frame) return Fail("no memory");
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = m_spec.width;
        frame->height = m_spec.height;
        if (!Check(av_frame_get_buffer(frame.get(), 0), "frame", m_error)) return false;
        Paint(f, frame.get());
        frame->pts = f;
        if (!Encode(m_video.get(), frame.get(), m_videoSt)) return false;
        // End of this picture in 100 ns units: at 30 fps, 333333 for frame 0 and 1000000 for frame
        // 2.
        std::int64_t end = static_cast<std::int64_t>(f + 1) * 10000000 / m_spec.fps;
        return WriteSound(end) && WriteEvents(end);
    }

    /// The desktop in BT.601 limited-range YUV 4:2:0 (chroma from the top-left pixel of each block).
    void Paint(std::int32_t f, AVFrame* frame) const {
        for (std::int32_t y = 0; y < m_spec.height; ++y)
            for (std::int32_t x = 0; x < m_spec.width; ++x) {
                std::uint32_t c = DesktopColor(m_spec, f, x, y);
                int r = static_cast<int>(c >> 16 & 255), g = static_cast<int>(c >> 8 & 255),
                    b = static_cast<int>(c & 255);
                // White gives (56100 + 128) / 256 + 16 = 235 and black gives 16, the ends of the
                // limited range.
                frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(
                    (66 * r + 129 * g + 25 * b + 128) / 256 + 16);
                // Goes on only where x and y are both even, once per 2x2 block; the even sides
                // MakeRecording demands make the blocks fit exactly.
                if ((x | y) & 1) continue;
                frame->data[1][y / 2 * frame->linesize[1] + x / 2] = static_cast<std::uint8_t>(
                    (-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                frame->data[2][y / 2 * frame->linesize[2] + x / 2] = static_cast<std::uint8_t>(
                    (112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            }
    }

    /// Silent sound frames up to time end; the sound ends with the pictures (a shorter
    /// last frame), so the file's length is the pictures' length.
    bool WriteSound(std::int64_t end) {
        if (!m_sound) return true;
        const std::int64_t total = static_cast<std::int64_t>(m_spec.frames) * kSampleRate / m_spec.fps;
        // At 30 fps with 1024-sample frames, picture 0 ends at 333333: the sound frames starting
        // at 0 and 232200 are written, and the one at 464399 waits for the next picture. For 90
        // pictures the total is 132300 samples, which is 129 full frames and a last one of 204.
        while (m_nSoundPts < total && av_rescale_q(m_nSoundPts, AVRational{1, kSampleRate}, kTicks) < end) {
            FramePtr frame(av_frame_alloc());
            if (!frame) return Fail("no memory");
            const int samples = static_cast<int>(std::min<std::int64_t>(m_nSoundFrame, total - m_nSoundPts));
            frame->format = m_sound->sample_fmt;
            frame->nb_samples = samples;
            frame->sample_rate = kSampleRate;
            if (av_channel_layout_copy(&frame->ch_layout, &m_sound->ch_layout) < 0 ||
                !Check(av_frame_get_buffer(frame.get(), 0), "sound frame", m_error))
                return false;
            av_samples_set_silence(frame->extended_data, 0, samples, 2, m_sound->sample_fmt);
            frame->pts = m_nSoundPts;
            m_nSoundPts += samples;
            if (!Encode(m_sound.get(), frame.get(), m_soundSt)) return false;
        }
        return true;
    }

    /// The mouse events before time end, one packet each, lasting until the next event.
    bool WriteEvents(std::int64_t end) {
        const auto& events = m_spec.events;
        // m_nEvent carries on from the last call, which needs events sorted by time; those at or
        // after the end of the last picture are not written.
        for (; m_nEvent < events.size() && events[m_nEvent].time < end; ++m_nEvent) {
            const std::string text = MoxMouseText::EventPacket(m_mp4, events[m_nEvent].sample);
            PacketPtr packet(av_packet_alloc());
            if (!packet || av_new_packet(packet.get(), static_cast<int>(text.size())) < 0) return Fail("no memory");
            std::memcpy(packet->data, text.data(), text.size());
            std::int64_t t = events[m_nEvent].time;
            std::int64_t next = m_nEvent + 1 < events.size() ? events[m_nEvent + 1].time : t + 10000000 / m_spec.fps;
            packet->pts = packet->dts = av_rescale_q(t, kTicks, m_mouseSt->time_base);
            // Start and end are rescaled separately so that rounding does not add up; with a
            // millisecond time base, events at 330000 and 660000 give pts 33 and duration 33. Two
            // events at one time still get a duration of 1.
            packet->duration = std::max<std::int64_t>(1,
                                                      av_rescale_q(next, kTicks, m_mouseSt->time_base) - packet->pts);
            packet->stream_index = m_mouseSt->index;
            packet->flags |= AV_PKT_FLAG_KEY;
            // Takes over the packet's data and leaves it blank, so the owner then frees only the
            // empty shell.
            if (!Check(av_interleaved_write_frame(m_out.get(), packet.get()), "mouse packet", m_error)) return false;
        }
        return true;
    }

    /// Sends a frame (null: flush) and writes every packet the encoder gives.
    bool Encode(AVCodecContext* enc, AVFrame* frame, AVStream* st) {
        if (!Check(avcodec_send_frame(enc, frame), "encode", m_error)) return false;
        PacketPtr packet(av_packet_alloc());
        if (!packet) return Fail("no memory");
        for (;;) {
            int err = avcodec_receive_packet(enc, packet.get());
            // EAGAIN means the encoder wants another frame, EOF that the flush is complete;
            // neither is an error.
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
            if (!Check(err, "encode", m_error)) return false;
            av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
            packet->stream_index = st->index;
            if (!Check(av_interleaved_write_frame(m_out.get(), packet.get()), "write", m_error)) return false;
        }
    }

    const RecordingSpec& m_spec;
    std::string* m_error;
    OutputPtr m_out;
    bool m_mp4 = false;
    CodecPtr m_video, m_sound;
    AVStream *m_videoSt = nullptr, *m_soundSt = nullptr, *m_mouseSt = nullptr;
    std::int64_t m_nSoundPts = 0;
    int m_nSoundFrame = 1024;
    std::size_t m_nEvent = 0;
};

// The partial output gets a name of its own beside the final one (created empty and
// exclusively), so runs writing the same path at once never write into one file.
bool ReserveTemporary(const std::string& path, std::string* temporary) {
    // mkstemp replaces the six X's in place. Lying beside path keeps the later rename within one
    // directory.
    std::string pattern = path + ".part-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
#ifndef _WIN32
    // mkstemp makes the file 0600; the finished recording gets the mode any new file
    // would have (0666 less the umask), as it had before it was written under a part name.
    const mode_t mask = umask(0);
    // umask can only be read by replacing it, so the old value goes back at once; with 022 the
    // file gets mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
#endif
    close(fd);
    *temporary = pattern;
    return true;
}

}  // namespace

bool MakeRecording(const std::string& path, const RecordingSpec& plan, std::string* error) {
    av_log_set_level(AV_LOG_ERROR);  // encoders report their statistics at info level
    std::string ignored;
    if (!error) error = &ignored;
    // Even sides are needed by the halved chroma planes, and fps is used as a divisor.
    if (plan.width < 16 || plan.height < 16 || plan.width % 2 || plan.height % 2 || plan.fps < 1 || plan.frames < 1)
        return *error = "the picture must be at least 16x16 with even sides, with frames at a positive rate", false;
    std::string temporary;
    if (!ReserveTemporary(path, &temporary))
        return *error = "cannot write " + path + ": " + std::strerror(errno), false;
    // The Writer is gone at the end of this statement, so the file is closed before the rename.
    bool ok = Writer(plan, error).Write(temporary, path);
    if (ok && compat::RenameFile(temporary, path) != 0) {
        *error = "cannot rename " + temporary + " to " + path;
        ok = false;
    }
    // After a failure in writing or renaming, the part file is removed and path keeps its earlier
    // content.
    if (!ok) compat::RemoveFile(temporary);
    return ok;
}

}  // namespace moxrec
