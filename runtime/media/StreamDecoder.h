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
};

class StreamDecoder {
public:
    /// Opens the container anew and a decoder for stream `index`. `params`, when given,
    /// are the codec parameters the reader probed (saves probing again).
    HRESULT Open(const MediaSource& source, int index, const AVCodecParameters* params,
                 std::shared_ptr<StreamCounters> counters, std::string* message);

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

    /// Decode on the calling thread only (before Open): for a single picture, where a
    /// pool of decoder threads costs more to start than the picture takes.
    void SingleThreaded() { m_threads = 1; }

    AVStream* Stream() const { return m_stream; }
    AVCodecContext* Codec() const { return m_codec.get(); }
    StreamCounters& Counters() { return *m_counters; }

private:
    HRESULT Feed();

    MediaInput m_input;
    AVStream* m_stream = nullptr;
    CodecPtr m_codec;
    PacketPtr m_packet;
    std::shared_ptr<StreamCounters> m_counters;
    int m_threads = 0;  // 0: FFmpeg picks the thread count
    bool m_bDraining = false;
    bool m_bEnd = false;
    bool m_bNeedKey = false;  // a seek may land between keyframes: skip to the next one
};

}  // namespace moxrt::media
