// Reader against a direct libavformat/libavcodec/libswscale loop over the same file
// (a 1080p H.264 one unless named; pictures at the file's own size and rate), in the same run and with the same decoder threads: sequential decoding
// to BGRA, frame-accurate random seeks, and peak memory (each case in its own process).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include "../../tests/media/MediaTestUtil.h"
#include "../../tests/media/TestFrame.h"
#include "mox/MoxFrmRateCalc.h"

namespace {

// Seeks per case and round; main divides the measured time by it to get the time of one seek.
constexpr int kSeeks = 20;
// The picture size and rate of the file under test, read once before any case runs.
int kWidth = 1920, kHeight = 1080;
// Stays in force when the file reports no usable average rate.
double g_fps = 30000.0 / 1001.0;

// Has to run before the first child is forked, because the children inherit the size and rate as
// copies and build their targets from them. A file that cannot be opened or has no video stream
// ends the process.
void ReadFormat(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0)
        std::exit(2);
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) std::exit(2);
    const AVStream* st = fmt->streams[index];
    kWidth = st->codecpar->width;
    kHeight = st->codecpar->height;
    // Both parts are tested because av_q2d divides by the denominator; 30000/1001 gives about
    // 29.97.
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) g_fps = av_q2d(st->avg_frame_rate);
    avformat_close_input(&fmt);
}

// The reference side of the comparison: one demuxer, decoder and scaler, with a single packet and
// frame reused for the whole file. Sequential and SeekTo both pull pictures through Next and turn
// them into BGRA with Convert.
struct Direct {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVStream* st = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Sized when the object is built, so the globals must already describe the file.
    mediatest::TestFrame target{kWidth, kHeight};

    explicit Direct(const std::string& path) {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(fmt, nullptr) < 0)
            std::exit(2);
        int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        st = fmt->streams[index];
        const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
        codec = avcodec_alloc_context3(dec);
        avcodec_parameters_to_context(codec, st->codecpar);
        // Zero lets libavcodec choose the number of threads itself.
        codec->thread_count = 0;
        if (avcodec_open2(codec, dec, nullptr) < 0) std::exit(2);
    }
    ~Direct() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&codec);
        avformat_close_input(&fmt);
    }
    bool Next() {  // the next picture in frame, or false at the end
        // The decoder is asked for a picture first and gets a packet only when it has none ready.
        // Draining it this way keeps its input from filling up, and one packet may yield no
        // picture or several.
        for (;;) {
            int err = avcodec_receive_frame(codec, frame);
            if (err == 0) return true;
            if (err == AVERROR_EOF) return false;
            if (av_read_frame(fmt, pkt) < 0) {
                // The null packet starts draining: the decoder hands out the pictures it still
                // holds back for reordering and then reports AVERROR_EOF, which ends the loop
                // above. Without it the last pictures would be lost.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (pkt->stream_index == st->index) avcodec_send_packet(codec, pkt);
            // Runs for packets of other streams too, since av_read_frame hands out a new reference
            // each time.
            av_packet_unref(pkt);
        }
    }
    void Convert() {
        // The context is reused while size and format stay the same, so its setup is paid once and
        // not per picture.
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), kWidth,
                                   kHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // BGRA is a single packed plane, so the other three pointers and strides stay empty.
        std::uint8_t* dst[4] = {target.GetBits(), nullptr, nullptr, nullptr};
        int stride[4] = {target.GetStride(), 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    }
    int Sequential() {
        int n = 0;
        while (Next()) {
            Convert();
            ++n;
        }
        return n;
    }
    void SeekTo(int n, double fps) {  // keyframe before, decode forward to the frame
        // Converts from 100 ns units to the stream's time base. At 30000/1001 frame 90 starts at
        // 3.003 s, or 30,030,000 units; with a time base of 1/30000 that is 90090.
        std::int64_t ts = av_rescale_q(mediatest_FrameStart(n, fps), AVRational{1, 10000000}, st->time_base);
        av_seek_frame(fmt, st->index, ts, AVSEEK_FLAG_BACKWARD);
        // Drops pictures and references from before the seek, and lets the decoder accept packets
        // again if an earlier seek had drained it to the end.
        avcodec_flush_buffers(codec);
        // Pictures between the keyframe and the target must be decoded because later ones depend
        // on them, but only the one that ends the loop is converted.
        while (Next() && frame->best_effort_timestamp < ts) {
        }
        Convert();
    }
    static std::int64_t mediatest_FrameStart(int n, double fps) { return FrameNumberToPTS(n, fps); }
};

// The fixed seed gives the direct and the reader case the same targets in every round, so their
// times compare like with like. It needs at least one frame, since the upper bound is frames - 1.
std::vector<int> SeekTargets(int frames) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    std::vector<int> out(kSeeks);
    for (int& n : out) n = pick(random);
    return out;
}

double Seconds(const std::function<void()>& body) {
    // A steady clock is not moved by adjustments of the system time.
    auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// InChild sends this through a pipe as raw bytes, so it must stay trivially copyable: no strings,
// vectors or pointers.
struct Result {
    double seconds = 0;
    int frames = 0;
};

Result DirectSequential(const std::string& path) {
    Direct d(path);
    Result r;
    // Opening the file happens before the clock starts, as it does in the other three cases.
    r.seconds = Seconds([&] { r.frames = d.Sequential(); });
    return r;
}

Result ReaderSequential(const std::string& path) {
    auto reader = mediatest::NewReader();
    if (!reader || reader->Open(mediatest::Wide(path).c_str()) < 0) std::exit(3);
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    mediatest::TestFrame target(kWidth, kHeight);
    Result r;
    r.seconds = Seconds([&] {
        // The time is tested after the read but before the count, so a picture read at or past the
        // duration is not counted. The cap of 100000 ends the loop even if the stream reports no
        // end.
        while (r.frames < 100000 && stream->ReadFrame(&target) == S_OK &&
               stream->GetCurrentTime() < stream->GetDuration()) {
            ++r.frames;
            stream->Skip(1, nullptr);
        }
    });
    return r;
}

Result DirectSeeks(const std::string& path, int frames, double fps) {
    Direct d(path);
    Result r{0, kSeeks};
    r.seconds = Seconds([&] {
        for (int n : SeekTargets(frames)) d.SeekTo(n, fps);
    });
    return r;
}

Result ReaderSeeks(const std::string& path, int frames, double fps) {
    auto reader = mediatest::NewReader();
    if (!reader || reader->Open(mediatest::Wide(path).c_str()) < 0) std::exit(3);
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    mediatest::TestFrame target(kWidth, kHeight);
    Result r{0, kSeeks};
    r.seconds = Seconds([&] {
        // Positioning and reading are timed together, matching the direct case, whose SeekTo also
        // ends with a converted picture.
        for (int n : SeekTargets(frames)) {
            stream->SeekTo(FrameNumberToPTS(n, fps), 1);
            stream->ReadFrame(&target);
        }
    });
    return r;
}

/// Runs a case in a child process: its result and its peak resident memory (KiB).
Result InChild(const std::function<Result()>& body, long* peakKiB) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(4);
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit, so it neither flushes output buffers copied from the
        // parent nor runs the parent's exit handlers.
        Result r = body();
        if (write(fds[1], &r, sizeof r) != sizeof r) _exit(5);
        _exit(0);
    }
    // With its own write end open, the parent would wait forever in read if the child ended
    // without writing. Closed, read returns 0 and the process exits with code 6.
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != sizeof r) std::exit(6);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the peak of one case does not carry into the
    // next.
    wait4(pid, &status, 0, &usage);
    *peakKiB = usage.ru_maxrss;
    return r;
}

std::string MakeFile() {
    std::string path = mediatest::Fixture("bench_1080p.mp4");
    // A file that is already there is taken as it is; delete it after changing the encoding
    // options below.
    if (access(path.c_str(), R_OK) == 0) return path;
    // Ten seconds at 30000/1001 give about 300 pictures, with keyframes at most 60 apart, which
    // bounds how far a seek has to decode.
    std::string cmd = "mkdir -p \"$(dirname '" + path +
                      "')\" && ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                      "testsrc2=size=1920x1080:rate=30000/1001 -t 10 -c:v libx264 -preset veryfast -g 60 -bf 2 "
                      "-pix_fmt yuv420p '" +
                      path + "'";
    if (std::system(cmd.c_str()) != 0) std::exit(7);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : MakeFile();
    ReadFormat(path);
    const double fps = g_fps;
    const int rounds = 3;
    long peak[4] = {0, 0, 0, 0}, p = 0;
    Result best[4];
    // The four cases alternate within a round, so a slow spell of the machine is less likely to
    // hit only one of them. The fastest time and the highest memory peak of the rounds are kept.
    for (int round = 0; round < rounds; ++round) {
        Result r[4] = {InChild([&] { return DirectSequential(path); }, &p), {}, {}, {}};
        peak[0] = std::max(peak[0], p);
        r[1] = InChild([&] { return ReaderSequential(path); }, &p);
        peak[1] = std::max(peak[1], p);
        // The direct decoder's count sets the seek range for both sides, so the sequential case
        // has to run first.
        int frames = r[0].frames;
        r[2] = InChild([&] { return DirectSeeks(path, frames, fps); }, &p);
        peak[2] = std::max(peak[2], p);
        r[3] = InChild([&] { return ReaderSeeks(path, frames, fps); }, &p);
        peak[3] = std::max(peak[3], p);
        // The first round is taken unconditionally, because best starts at 0 seconds and no
        // measured time could be lower.
        for (int i = 0; i < 4; ++i)
            if (round == 0 || r[i].seconds < best[i].seconds) best[i] = r[i];
    }
    // Rates are better when higher and seek times when lower, so the goals point in opposite
    // directions. Twenty seeks in 1 s come out as 50 ms each.
    double directFps = best[0].frames / best[0].seconds, readerFps = best[1].frames / best[1].seconds;
    double directSeek = best[2].seconds / kSeeks * 1000, readerSeek = best[3].seconds / kSeeks * 1000;
    std::printf("file: %s (%d frames)\n", path.c_str(), best[0].frames);
    std::printf("sequential to BGRA  direct %8.1f fps   reader %8.1f fps   ratio %.3f (goal >= 0.95)\n", directFps,
                readerFps, readerFps / directFps);
    std::printf("random seek+decode  direct %8.2f ms    reader %8.2f ms    ratio %.3f (goal <= 1.2)\n", directSeek,
                readerSeek, readerSeek / directSeek);
    std::printf("peak memory seq     direct %8ld KiB   reader %8ld KiB   ratio %.3f (goal <= 1.2)\n", peak[0], peak[1],
                static_cast<double>(peak[1]) / peak[0]);
    std::printf("peak memory seek    direct %8ld KiB   reader %8ld KiB   ratio %.3f (goal <= 1.2)\n", peak[2], peak[3],
                static_cast<double>(peak[3]) / peak[2]);
    // The goals are only printed; a missed one does not change the exit code.
    return 0;
}
