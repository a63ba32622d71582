// One stream's own demux context and decoder: reads only its packets (the others are
// discarded in the demuxer), decodes them with FFmpeg's threads, seeks, and counts.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include "media/MediaInput.h"

namespace moxrt::media {

/// The work a reader's streams have done, per stream index (read by tests/benchmarks).
struct StreamCounters {
    std::atomic<std::int64_t> seeks{0};      ///< demuxer seeks
    std::atomic<std::int64_t> packets{0};    ///< packets of this stream read
    std::atomic<std::int64_t> decoded{0};    ///< frames out of the decoder
    std::atomic<std::int64_t> converted{0};  ///< pictures converted / sound chunks resampled
    std::atomic<std::int64_t> cached{0};     ///< pictures shown from the process's picture cache
    std::atomic<std::int64_t> readAhead{0};  ///< pictures decoded ahead (playing backwards) and cached
    std::atomic<std::int64_t> opens{
        0};  ///< demuxer and decoder opened for a stream object (again after the pool let them go)
};

class StreamDecoder {
public:
    /// Opens the container anew and a decoder for stream `index`. `params`, when given,
    /// are the codec parameters the reader probed (saves probing again).
    HRESULT Open(const MediaSource& source, int index, const AVCodecParameters* params,
                 std::shared_ptr<StreamCounters> counters, std::string* message);
    /// Closes the container and the decoder (a descriptor and the decoder's memory and
    /// threads go); the counters stay. Open may follow again.
    void Close();
    bool IsOpen() const { return m_codec != nullptr; }
    /// The decoder threads the next Open starts: 1 decodes on the calling thread only,
    /// 0 lets FFmpeg choose.
    void SetThreads(int threads) { m_threads = threads; }
    /// The threads FFmpeg would choose for a decoder of its own accord on this machine.
    static int AutoThreads();

    /// Next decoded frame: S_OK, S_FALSE at the end of the stream (also after too many
    /// errors in a row), or a failure (out of memory).
    HRESULT Receive(AVFrame* frame);
    /// Seeks the demuxer to the keyframe at or before ts (stream time base) and resets
    /// the decoder; false when the demuxer cannot seek.
    bool SeekBefore(std::int64_t ts);
    /// Timestamp of the index's keyframe at or before ts, or AV_NOPTS_VALUE without index.
    std::int64_t KeyframeBefore(std::int64_t ts) const;
    /// Timestamp of the index's keyframe before that one (the group before the one that
    /// holds ts), or AV_NOPTS_VALUE. Some containers index decoding times, which lie a
    /// few frames before the keyframe's picture: counting keyframes stays right there.
    std::int64_t KeyframeBeforeThat(std::int64_t ts) const;

    /// The pictures wanted end at the first keyframe whose time is at least ts (stream
    /// time base), until the next seek: once every packet that can hold an earlier
    /// picture has been sent, the decoder is drained instead of fed on, so that the
    /// pictures its threads would decode past that point cost nothing.
    void EndAtKeyframeFrom(std::int64_t ts) { m_end.from = ts; }

    /// Decode on the calling thread only (before Open): for a single picture, where a
    /// pool of decoder threads costs more to start than the picture takes.
    void SingleThreaded() { m_threads = 1; }
    /// Whether the stream's packets hold a video codec (else sound or data).
    bool IsVideo() const { return m_codec && m_codec->codec_type == AVMEDIA_TYPE_VIDEO; }

    AVStream* Stream() const { return m_stream; }
    AVCodecContext* Codec() const { return m_codec.get(); }
    StreamCounters& Counters() { return *m_counters; }

private:
    HRESULT Feed();
    bool PastWantedPictures(const AVPacket& packet);
    void Drain();

    // Where the wanted pictures end (EndAtKeyframeFrom). A packet decoded no earlier than
    // the keyframe's time cannot hold a picture before it, provided every packet's
    // decoding time is at most its presentation time and decoding times never fall:
    // checked on every packet since the seek, and without that no packet is held back.
    struct WantedEnd {
        std::int64_t from = AV_NOPTS_VALUE;  // the keyframe's time is at least this
        std::int64_t key = AV_NOPTS_VALUE;   // the keyframe's time, once its packet was sent
        std::int64_t lastDts = AV_NOPTS_VALUE;
        bool ordered = true;
    };

    MediaInput m_input;
    AVStream* m_stream = nullptr;
    CodecPtr m_codec;
    PacketPtr m_packet;
    std::shared_ptr<StreamCounters> m_counters;
    int m_threads = 0;  // 0: FFmpeg picks the thread count
    bool m_bDraining = false;
    bool m_bEnd = false;
    bool m_bNeedKey = false;  // a seek may land between keyframes: skip to the next one
    WantedEnd m_end;
};

}  // namespace moxrt::media
