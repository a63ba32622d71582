// The movie writer: libx264 (or the best H.264 encoder present) and AAC in MP4, the sound
// converted with libswresample; or prores_ks (profile 4444) and 16-bit PCM in MOV. Muxed
// by libavformat.
#include "Encoder.h"
#include <cstdio>
#include <cstring>
#include <new>
#include "Png.h"
#include "compat/file.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace moxhost {
namespace {

// What a file is written as: its container, its video and its sound.
struct Format {
    const char* muxer;
    const char* videoEncoder;  // looked for by name first
    AVCodecID video;           // else the best encoder of this codec (0: none other will do)
    AVPixelFormat pixels;
    const char* profile;  // the video encoder's "profile" option, or null
    AVCodecID audio;
    RowConverter converter;
    const char* videoName;  // for messages
};

const Format kH264Mp4 = {"mp4",   "libx264",       AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P,
                         nullptr, AV_CODEC_ID_AAC, &BgraToYuv420,    "an H.264"};
const Format kProResMov = {"mov",  "prores_ks",           AV_CODEC_ID_NONE,  AV_PIX_FMT_YUVA444P10LE,
                           "4444", AV_CODEC_ID_PCM_S16LE, &BgraToYuva444p10, "a ProRes 4444"};

// What a file names of its colour: the matrix it was converted with, and the primaries and
// transfer that go with it (a QuickTime movie names all three or none). Players and ffmpeg
// guess apart for a file that names none, so every file names them.
struct ColourTags {
    AVColorSpace matrix;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
};
const ColourTags kTags[] = {{AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M},  // YuvMatrix::kBt601
                            {AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}};             // YuvMatrix::kBt709

void Tag(AVCodecContext* video, YuvMatrix matrix) {
    const ColourTags& tags = kTags[static_cast<int>(matrix)];
    video->colorspace = tags.matrix;
    video->color_primaries = tags.primaries;
    video->color_trc = tags.transfer;
    video->color_range = AVCOL_RANGE_MPEG;
}

const AVCodec* VideoEncoder(const Format& format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.videoEncoder);
    if (!codec && format.video != AV_CODEC_ID_NONE) codec = avcodec_find_encoder(format.video);
    return codec;
}

}  // namespace

// The frame may be null if its allocation failed; NewPicture checks for that, and av_frame_free
// accepts it.
struct EncoderPicture {
    AVFrame* frame = av_frame_alloc();
    ~EncoderPicture() { av_frame_free(&frame); }
};

// Defined here because the header only declares EncoderPicture, and delete needs the complete type
// to run its destructor.
void EncoderPictureFree::operator()(EncoderPicture* picture) const { delete picture; }

struct MovieEncoder::State {
    const Format* kind = &kH264Mp4;
    YuvMatrix matrix = YuvMatrix::kBt601;
    std::string path, temporary;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwrContext* resample = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* sound = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::int64_t nextPicture = 0, nextSample = 0;
    bool headerWritten = false, finished = false;

    ~State() {
        // The output must be closed before the format context that holds its pointer is freed, and
        // before the temporary file is removed below. After Finish the pointer is already null and
        // closing does nothing.
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        swr_free(&resample);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&sound);
        av_packet_free(&packet);
        if (!finished && !temporary.empty()) compat::RemoveFile(temporary);
    }

    // Sends a frame (null: flush) and writes every packet that comes out. Empty when all
    // went well, else what failed: the encoder, or writing the file (with the system's
    // reason, such as a full disk). A packet the encoder leaves without a duration gets
    // `duration` (codec time base), so the last picture keeps its time in every player.
    std::string Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::int64_t duration,
                      const char* what) {
        if (avcodec_send_frame(codec, frame) < 0) return std::string("cannot encode ") + what;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input before it gives another packet, and EOF
            // means a flush is complete. Both are normal ends of the loop.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
            if (got < 0) return std::string("cannot encode ") + what;
            // This has to come before the rescaling, because duration is given in the codec's time
            // base.
            if (packet->duration <= 0) packet->duration = duration;
            // The muxer may pick another time base for the stream when it writes the header. If
            // that is 1/12800, picture 1 at 25 fps moves from timestamp 1 to 512.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves the packet blank, so the same one
            // can be used for the next round without an unref.
            const int written = av_interleaved_write_frame(format, packet);
            if (written < 0) return WriteError(written);
        }
    }

    static std::string Reason(int err) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, reason, sizeof reason);
        return reason;
    }
    std::string WriteError(int err) const { return "cannot write " + path + ": " + Reason(err); }
    // A failed trailer: the write error the file's I/O recorded (a full disk), else the muxer's.
    std::string FinishError(int err) const {
        if (format->pb && format->pb->error < 0) return WriteError(format->pb->error);
        return "cannot finish " + path + ": " + Reason(err);
    }

    bool OpenVideo(const EncoderSettings& s) {
        const AVCodec* codec = VideoEncoder(*kind);
        if (!codec || !(video = avcodec_alloc_context3(codec))) return false;
        video->width = s.width;
        video->height = s.height;
        video->pix_fmt = kind->pixels;
        if (kind->profile && av_opt_set(video->priv_data, "profile", kind->profile, 0) < 0) return false;
        matrix = MatrixForHeight(s.height);
        Tag(video, matrix);
        video->thread_count = 0;  // as many encoder threads as the machine has, as ffmpeg does
        video->time_base = AVRational{static_cast<int>(s.fps.den), static_cast<int>(s.fps.num)};
        video->framerate = AVRational{static_cast<int>(s.fps.num), static_cast<int>(s.fps.den)};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, codec, nullptr) < 0 || !(videoStream = avformat_new_stream(format, nullptr)))
            return false;
        videoStream->time_base = video->time_base;
        return avcodec_parameters_from_context(videoStream->codecpar, video) >= 0;
    }

    // 16-bit PCM takes the rendered samples as they are, in frames of any length.
    bool OpenPcm() {
        const AVCodec* codec = avcodec_find_encoder(kind->audio);
        if (!codec || !(audio = avcodec_alloc_context3(codec))) return false;
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = 44100;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = AVRational{1, 44100};
        if (avcodec_open2(audio, codec, nullptr) < 0 || !(audioStream = avformat_new_stream(format, nullptr)))
            return false;
        audioStream->time_base = audio->time_base;
        return avcodec_parameters_from_context(audioStream->codecpar, audio) >= 0;
    }

    bool OpenAudio() {
        if (kind->audio != AV_CODEC_ID_AAC) return OpenPcm();
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec || !(audio = avcodec_alloc_context3(codec))) return false;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = 44100;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = 160000;
        audio->time_base = AVRational{1, 44100};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio, codec, nullptr) < 0 || !(audioStream = avformat_new_stream(format, nullptr)))
            return false;
        audioStream->time_base = audio->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&resample, &audio->ch_layout, AV_SAMPLE_FMT_FLTP, 44100, &stereo, AV_SAMPLE_FMT_S16,
                                44100, 0, nullptr) < 0 ||
            swr_init(resample) < 0)
            return false;
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096);
        sound->format = AV_SAMPLE_FMT_FLTP;
        sound->nb_samples = audio->frame_size;
        sound->sample_rate = 44100;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        return fifo && av_frame_get_buffer(sound, 0) >= 0;
    }

    // Encodes whole encoder frames from the FIFO; with flush also the rest. Empty or why not.
    std::string EncodeSound(bool flush) {
        // Pictures and encoder frames hold different amounts of sound, so the FIFO carries the
        // rest over. With 1764 samples per picture and a frame size of 1024, the first call
        // encodes one frame and leaves 740; the second has 2504, encodes two and leaves 456.
        while (av_audio_fifo_size(fifo) >= audio->frame_size || (flush && av_audio_fifo_size(fifo) > 0)) {
            // The encoder may still hold a reference to the last frame's buffer, and writing into
            // it would change sound that is not encoded yet.
            if (av_frame_make_writable(sound) < 0) return "out of memory";
            const int n = av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), audio->frame_size);
            // In a flush the last read may be shorter than a whole frame, so the count that was
            // really read is used for the frame and for the next timestamp.
            sound->nb_samples = n;
            sound->pts = nextSample;
            nextSample += n;
            if (std::string failed = Drain(audio, audioStream, sound, n, "the sound"); !failed.empty()) return failed;
        }
        return {};
    }

    // A frame's samples as one PCM frame. Empty or why not.
    std::string EncodePcm(const std::uint8_t* samples, int count) {
        av_frame_unref(sound);  // the encoder keeps its own reference to the last one
        sound->format = AV_SAMPLE_FMT_S16;
        sound->nb_samples = count;
        sound->sample_rate = 44100;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(sound, 0) < 0) return "out of memory";
        std::memcpy(sound->data[0], samples, static_cast<std::size_t>(count) * 4);
        sound->pts = nextSample;
        nextSample += count;
        return Drain(audio, audioStream, sound, count, "the sound");
    }

    // Flushes both encoders. Empty or why not.
    std::string Flush() {
        std::string failed = Drain(video, videoStream, nullptr, 1, "a picture");
        if (failed.empty() && audio && fifo) failed = EncodeSound(true);
        if (failed.empty() && audio) failed = Drain(audio, audioStream, nullptr, audio->frame_size, "the sound");
        return failed;
    }
};

MovieEncoder::MovieEncoder() : m_state(std::make_unique<State>()) {}
MovieEncoder::~MovieEncoder() = default;

bool MovieEncoder::Open(const std::string& path, const EncoderSettings& settings, std::string* error) {
    State& s = *m_state;
    s.path = path;
    s.temporary = TemporaryName(path);
    s.kind = settings.alpha ? &kProResMov : &kH264Mp4;
    if (avformat_alloc_output_context2(&s.format, nullptr, s.kind->muxer, nullptr) < 0 || !s.sound || !s.packet)
        return *error = std::string("cannot set up the ") + s.kind->muxer + " writer", false;
    if (!s.OpenVideo(settings))
        return *error = std::string("cannot open ") + s.kind->videoName + " encoder for " +
                        std::to_string(settings.width) + "x" + std::to_string(settings.height),
               false;
    if (settings.audio && !s.OpenAudio())
        return *error = std::string("cannot open the ") + avcodec_get_name(s.kind->audio) + " encoder", false;
    if (avio_open(&s.format->pb, s.temporary.c_str(), AVIO_FLAG_WRITE) < 0)
        return *error = "cannot write " + path, false;
    if (avformat_write_header(s.format, nullptr) < 0) return *error = "cannot write the header of " + path, false;
    s.headerWritten = true;
    return true;
}

std::string MovieEncoder::VideoCodecName() const { return m_state->video ? m_state->video->codec->name : ""; }

RowConverter MovieEncoder::Converter() const { return m_state->kind->converter; }

EncoderPicturePtr MovieEncoder::NewPicture() const {
    EncoderPicturePtr picture(new (std::nothrow) EncoderPicture);
    if (!picture || !picture->frame || !m_state->video) return nullptr;
    AVFrame* f = picture->frame;
    f->format = m_state->kind->pixels;
    f->width = m_state->video->width;
    f->height = m_state->video->height;
    f->colorspace = m_state->video->colorspace;  // some encoders write the picture's own tags
    f->color_range = m_state->video->color_range;
    f->color_primaries = m_state->video->color_primaries;
    f->color_trc = m_state->video->color_trc;
    return av_frame_get_buffer(f, 0) >= 0 ? std::move(picture) : nullptr;
}

bool MovieEncoder::PlanesOf(EncoderPicture& picture, YuvPlanes* planes) const {
    planes->matrix = m_state->matrix;
    if (av_frame_make_writable(picture.frame) < 0) return false;
    for (int i = 0; i < 4; ++i) {
        planes->data[i] = picture.frame->data[i];
        planes->stride[i] = picture.frame->linesize[i];
    }
    return true;
}

bool MovieEncoder::WriteVideo(EncoderPicture& picture, std::string* error) {
    State& s = *m_state;
    picture.frame->pts = s.nextPicture++;
    std::string failed = s.Drain(s.video, s.videoStream, picture.frame, 1, "a picture");
    return failed.empty() || (*error = failed, false);
}

bool MovieEncoder::WriteAudio(const std::uint8_t* samples, std::uint32_t bytes, std::string* error) {
    State& s = *m_state;
    if (!s.audio) return true;
    const int count = static_cast<int>(bytes / 4);
    if (!s.fifo) {
        std::string failed = count > 0 ? s.EncodePcm(samples, count) : "";
        return failed.empty() || (*error = failed, false);
    }
    std::uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, 2, count, AV_SAMPLE_FMT_FLTP, 0) < 0)
        return *error = "out of memory", false;
    const std::uint8_t* in[1] = {samples};
    const int got = swr_convert(s.resample, converted, count, in, count);
    std::string failed = got >= 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), got) == got
                             ? s.EncodeSound(false)
                             : "cannot encode the sound";
    av_freep(&converted[0]);
    av_freep(&converted);
    return failed.empty() || (*error = failed, false);
}

bool MovieEncoder::Finish(std::string* error) {
    State& s = *m_state;
    if (!s.headerWritten) return *error = "nothing to finish", false;
    if (std::string failed = s.Flush(); !failed.empty()) return *error = failed, false;
    if (const int err = av_write_trailer(s.format); err < 0) return *error = s.FinishError(err), false;
    if (const int err = avio_closep(&s.format->pb); err < 0) return *error = s.WriteError(err), false;
    if (compat::RenameFile(s.temporary, s.path) != 0) return *error = "cannot write " + s.path, false;
    s.finished = true;
    return true;
}

}  // namespace moxhost
