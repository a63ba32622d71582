// One audio stream decoded and resampled to the delivery format (44100 Hz, 2 channels,
// signed 16-bit) and addressed by byte offset from the file's time zero: silence where
// the file has no sound, sound before time zero cut.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "media/StreamDecoder.h"
#include "media/StreamLease.h"

namespace moxrt::media {

constexpr std::int32_t kOutRate = 44100;
constexpr std::int32_t kOutChannels = 2;
constexpr std::int32_t kOutBytesPerSample = 4;  ///< one stereo 16-bit sample
constexpr std::int64_t kOutBytesPerSecond = 176400;

/// Byte offset of a time (100 ns from time zero), on a sample boundary, rounded like
/// the audio render's frame sizes (to the nearest byte, then down to a sample).
std::int64_t ByteOffsetOfTime(std::int64_t time);
/// Time (100 ns from time zero) of a byte offset.
std::int64_t TimeOfByteOffset(std::int64_t offset);

// The demuxer and decoder are the process's pool's to let go (StreamPool): they open on
// the first read and again on the read after the pool let them go, standing at the
// file's start as the first time. A read then goes on from there (a position near the
// start) or seeks (anywhere else), placing the sound as a seek does: the bytes are the
// ones a sequential read gives.
class AudioDecoder final : public PoolMember {
public:
    AudioDecoder() = default;
    ~AudioDecoder() { m_lease.Leave(); }
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    /// The decoder opens on the first Read; at once when `from` has no probed parameters.
    HRESULT Open(const DecoderSource& from, std::int64_t timeZero, std::string* message);
    /// A decoder outside the pool (the preview's waveforms, which decode a span at once
    /// and close): opened now, never let go.
    HRESULT Open(const MediaSource& source, int index, const AVCodecParameters* params, std::int64_t timeZero,
                 std::shared_ptr<StreamCounters> counters, std::string* message);
    HRESULT Read(std::int64_t offset, std::uint32_t count, std::uint8_t* dst) {
        return Read(offset, count, dst, nullptr);
    }
    /// Inside a use of the lease: fills dst with `count` bytes of the delivered sound from
    /// byte offset `offset` (silence past the end and where decoding fails); a failure when
    /// the decoder cannot be opened (*message says why).
    HRESULT Read(std::int64_t offset, std::uint32_t count, std::uint8_t* dst, std::string* message);
    StreamCounters& Counters() { return m_decoder.Counters(); }
    /// Whether the data ran out before byte offset `offset` (the last Read found its end there).
    bool RanOutBefore(std::int64_t offset) const { return m_bEnd && BufferEnd() < offset; }
    StreamLease& Lease() { return m_lease; }
    /// The pool's: closes the demuxer and decoder and lets go of the decoded sound.
    void LetGo() override;

private:
    HRESULT Reposition(std::int64_t offset);
    HRESULT DecodeMore();
    HRESULT Resample(const AVFrame* frame);
    HRESULT Place(std::int64_t position, const std::uint8_t* data, std::int64_t samples);
    HRESULT EnsureResampler(const AVFrame* frame);
    bool AnchorAfterSeek(const AVFrame* frame, std::int64_t time, int* skip, std::int64_t* position) const;
    std::int64_t BufferEnd() const { return m_bufStart + static_cast<std::int64_t>(m_buf.size()); }
    void Trim(std::int64_t keepFrom);
    void AtFileStart();

    StreamDecoder m_decoder;
    FramePtr m_frame;
    SwrPtr m_swr;
    AVChannelLayout m_inLayout{};
    int m_inRate = 0, m_inFormat = -1;
    std::vector<std::uint8_t> m_buf;    // delivered bytes from m_bufStart on
    std::vector<std::uint8_t> m_chunk;  // resampler output, reused
    std::int64_t m_bufStart = 0;        // byte offset of m_buf[0]
    std::int64_t m_heldFrom = 0;        // known from here on: silence up to m_bufStart, then m_buf
    std::int64_t m_writePos = 0;        // sample position after the last placed chunk
    bool m_bSynced = false, m_bEnd = false, m_bFlushed = false;
    bool m_bAnchor = false;  // after a seek: start the fresh resampler on the sequential read's phase
    std::int64_t m_timeZero = 0;
    StreamLease m_lease;  // last member: leaves the pool first, so nothing is let go meanwhile
};

}  // namespace moxrt::media
