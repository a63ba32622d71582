// Thumbnails from keyframes: one demux context and one decoder that sees only key
// packets (non-key frames skipped, reduced-resolution decoding where the codec has it,
// no deblocking where the picture is shrunk to half or less),
// so a strip of pictures costs one keyframe decode each, pipelined over FFmpeg's
// frame threads, and never touches the frame-exact decoders of the renders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "media/MediaInput.h"
#include "media/Scaler.h"

namespace moxrt::preview {

/// One thumbnail to make: the time asked and where its picture goes.
struct ThumbRequest {
    std::int64_t time = 0;  ///< 100 ns from the file's time zero
    media::BgraTarget target;
    std::int64_t shown = -1;  ///< out: the keyframe's time, -1 when none was decodable
};

class KeyframeDecoder {
public:
    /// Opens its own demux context for video stream `index` (params: the probed codec
    /// parameters). The decoder itself opens on the first Decode, sized for its targets.
    HRESULT Open(const media::MediaSource& source, int index, const AVCodecParameters* params, std::int64_t timeZero,
                 std::string* message);
    /// Fills every request's target (black where no keyframe decodes) and its shown time.
    HRESULT Decode(std::vector<ThumbRequest>* requests, std::string* message);

private:
    struct Pending {  // a key packet sent to the decoder, and who waits for it
        std::int64_t pts, dts;
        std::vector<std::size_t> waiting;
    };
    HRESULT EnsureCodec(int width, int height, std::string* message);
    bool SeekTo(std::int64_t ts);
    bool SeekToStart();
    /// Reads the key packet shown at or before time (100 ns from time zero) into m_packet.
    bool KeyAtOrBefore(std::int64_t time);
    /// Moves m_packet on to the last key packet at or before ts (stream time base).
    void ScanUpTo(std::int64_t ts);
    /// Reads the next packet of the stream that the demuxer marks as a keyframe.
    bool NextKeyPacket(AVPacket* packet);
    HRESULT Send(std::vector<ThumbRequest>* requests, std::vector<Pending>* pending);
    HRESULT ReceiveReady(std::vector<ThumbRequest>* requests, std::vector<Pending>* pending, bool drain);
    HRESULT Deliver(const AVFrame* frame, std::vector<ThumbRequest>* requests, std::vector<Pending>* pending);
    HRESULT Retry(ThumbRequest* request);
    std::int64_t TimeOf(std::int64_t ts) const;

    media::MediaInput m_input;
    AVStream* m_stream = nullptr;
    AVCodecParameters* m_params = nullptr;  // owned copy of the probed parameters
    media::CodecPtr m_codec;
    media::PacketPtr m_packet, m_ahead;
    media::FramePtr m_frame;
    media::Scaler m_scaler;
    int m_lowres = -1;               // the open decoder's reduction, -1 before it opens
    bool m_bSkipLoopFilter = false;  // the open decoder skips deblocking
    std::int64_t m_timeZero = 0;

public:
    KeyframeDecoder() = default;
    KeyframeDecoder(const KeyframeDecoder&) = delete;
    KeyframeDecoder& operator=(const KeyframeDecoder&) = delete;
    ~KeyframeDecoder() { avcodec_parameters_free(&m_params); }
};

}  // namespace moxrt::preview
