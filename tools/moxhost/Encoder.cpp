// The MP4 writer: libx264 (or the best H.264 encoder present) and AAC, muxed by
// libavformat; pictures converted from BGRA with libswscale, sound with libswresample.
#include "Encoder.h"
#include <cstdio>
#include "Png.h"
#include "compat/file.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace moxhost {

struct Mp4Encoder::State {
    std::string path, temporary;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::int64_t nextPicture = 0, nextSample = 0;
    bool headerWritten = false, finished = false;

    ~State() {
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scale);
        swr_free(&resample);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        if (!finished && !temporary.empty()) compat::RemoveFile(temporary);
    }

    // Sends a frame (null: flush) and writes every packet that comes out.
    bool Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    bool OpenVideo(const EncoderSettings& s) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec || !(video = avcodec_alloc_context3(codec))) return false;
        video->width = s.width;
        video->height = s.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->thread_count = 0;  // as many encoder threads as the machine has, as ffmpeg does
        video->time_base = AVRational{static_cast<int>(s.fps.den), static_cast<int>(s.fps.num)};
        video->framerate = AVRational{static_cast<int>(s.fps.num), static_cast<int>(s.fps.den)};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, codec, nullptr) < 0 || !(videoStream = avformat_new_stream(format, nullptr))) return false;
        videoStream->time_base = video->time_base;
        avcodec_parameters_from_context(videoStream->codecpar, video);
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = s.width;
        picture->height = s.height;
        scale = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                               nullptr, nullptr, nullptr);
        return scale && av_frame_get_buffer(picture, 0) >= 0;
    }

    bool OpenAudio() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec || !(audio = avcodec_alloc_context3(codec))) return false;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = 44100;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = 160000;
        audio->time_base = AVRational{1, 44100};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio, codec, nullptr) < 0 || !(audioStream = avformat_new_stream(format, nullptr))) return false;
        audioStream->time_base = audio->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&resample, &audio->ch_layout, AV_SAMPLE_FMT_FLTP, 44100, &stereo, AV_SAMPLE_FMT_S16, 44100, 0,
                                nullptr) < 0 || swr_init(resample) < 0)
            return false;
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096);
        sound->format = AV_SAMPLE_FMT_FLTP;
        sound->nb_samples = audio->frame_size;
        sound->sample_rate = 44100;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        return fifo && av_frame_get_buffer(sound, 0) >= 0;
    }

    // Encodes whole encoder frames from the FIFO; with flush also the rest.
    bool EncodeSound(bool flush) {
        while (av_audio_fifo_size(fifo) >= audio->frame_size || (flush && av_audio_fifo_size(fifo) > 0)) {
            if (av_frame_make_writable(sound) < 0) return false;
            const int n = av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), audio->frame_size);
            sound->nb_samples = n;
            sound->pts = nextSample;
            nextSample += n;
            if (!Drain(audio, audioStream, sound)) return false;
        }
        return true;
    }
};

Mp4Encoder::Mp4Encoder() : m_state(std::make_unique<State>()) {}
Mp4Encoder::~Mp4Encoder() = default;

bool Mp4Encoder::Open(const std::string& path, const EncoderSettings& settings, std::string* error) {
    State& s = *m_state;
    s.path = path;
    s.temporary = TemporaryName(path);
    if (avformat_alloc_output_context2(&s.format, nullptr, "mp4", nullptr) < 0 || !s.picture || !s.sound || !s.packet)
        return *error = "cannot set up the MP4 writer", false;
    if (!s.OpenVideo(settings)) return *error = "cannot open an H.264 encoder for " + std::to_string(settings.width) + "x" + std::to_string(settings.height), false;
    if (settings.audio && !s.OpenAudio()) return *error = "cannot open the AAC encoder", false;
    if (avio_open(&s.format->pb, s.temporary.c_str(), AVIO_FLAG_WRITE) < 0) return *error = "cannot write " + path, false;
    if (avformat_write_header(s.format, nullptr) < 0) return *error = "cannot write the header of " + path, false;
    s.headerWritten = true;
    return true;
}

std::string Mp4Encoder::VideoCodecName() const { return m_state->video ? m_state->video->codec->name : ""; }

bool Mp4Encoder::WriteVideo(const std::uint8_t* bgra, std::int32_t stride, std::string* error) {
    State& s = *m_state;
    if (av_frame_make_writable(s.picture) < 0) return *error = "out of memory", false;
    const std::uint8_t* planes[1] = {bgra};
    const int strides[1] = {stride};
    sws_scale(s.scale, planes, strides, 0, s.video->height, s.picture->data, s.picture->linesize);
    s.picture->pts = s.nextPicture++;
    return s.Drain(s.video, s.videoStream, s.picture) || (*error = "cannot encode a picture", false);
}

bool Mp4Encoder::WriteAudio(const std::uint8_t* samples, std::uint32_t bytes, std::string* error) {
    State& s = *m_state;
    if (!s.audio) return true;
    const int count = static_cast<int>(bytes / 4);
    std::uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, 2, count, AV_SAMPLE_FMT_FLTP, 0) < 0)
        return *error = "out of memory", false;
    const std::uint8_t* in[1] = {samples};
    const int got = swr_convert(s.resample, converted, count, in, count);
    const bool ok = got >= 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), got) == got && s.EncodeSound(false);
    av_freep(&converted[0]);
    av_freep(&converted);
    return ok || (*error = "cannot encode the sound", false);
}

bool Mp4Encoder::Finish(std::string* error) {
    State& s = *m_state;
    if (!s.headerWritten) return *error = "nothing to finish", false;
    const bool flushed = s.Drain(s.video, s.videoStream, nullptr) && (!s.audio || (s.EncodeSound(true) && s.Drain(s.audio, s.audioStream, nullptr)));
    if (!flushed || av_write_trailer(s.format) < 0 || avio_closep(&s.format->pb) < 0)
        return *error = "cannot finish " + s.path, false;
    if (compat::RenameFile(s.temporary, s.path) != 0) return *error = "cannot write " + s.path, false;
    s.finished = true;
    return true;
}

}  // namespace moxhost
