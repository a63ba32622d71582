// The per-stream demux-and-decode loop. Corrupt packets are skipped; a stream that
// keeps failing ends instead of spinning.
#include "media/StreamDecoder.h"
#include <algorithm>
extern "C" {
#include <libavutil/cpu.h>
}
#include "media/PictureBuffers.h"
#include "media/PictureGeometry.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {
// Turns the packets of one stream into decoded frames, one per call. Receive drives it: it asks
// the decoder for a frame and, when the decoder wants input, calls Feed, which sends one packet or
// starts the drain. Open must succeed before anything is read. Once the end is reached it lasts
// until SeekBefore or Close clears the state.
constexpr int kMaxErrorsInRow = 256;                        // bad packets / read errors tolerated before giving up
// 7680 x 4320 is 33,177,600 pixels, about half of this limit of 67,108,864.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;  // above 8K: refused, not allocated

/// The decoder for a stream: FFmpeg's default, except for VP9 with an alpha layer (the
/// WebM "alpha_mode" tag), which only the libvpx decoder reads.
const AVCodec* DecoderFor(const AVStream* st, const AVCodecParameters* par) {
    if (par->codec_id == AV_CODEC_ID_VP9) {
        const AVDictionaryEntry* alpha = av_dict_get(st->metadata, "alpha_mode", nullptr, 0);
        const AVCodec* vpx = alpha && std::string(alpha->value) == "1" ? avcodec_find_decoder_by_name("libvpx-vp9")
                                                                       : nullptr;
        // An FFmpeg built without libvpx finds no such decoder; the stream then plays through the
        // default one, without its alpha.
        if (vpx) return vpx;
    }
    return avcodec_find_decoder(par->codec_id);
}
}  // namespace

int StreamDecoder::AutoThreads() {
    // FFmpeg's own choice for thread_count 0: a thread per core and one, at most 16.
    constexpr int kMaxAutoThreads = 16;
    // 8 processors give 9 threads, 32 give 16.
    return std::clamp(av_cpu_count() + 1, 1, kMaxAutoThreads);
}

void StreamDecoder::Close() {
    m_codec.reset();
    m_packet.reset();
    m_input.Close();
    // The stream belongs to the container just closed, so the pointer must not outlive it.
    m_stream = nullptr;
    m_bDraining = m_bEnd = m_bNeedKey = false;
    m_end = WantedEnd{};
}

HRESULT StreamDecoder::Open(const MediaSource& source, int index, const AVCodecParameters* params,
                            std::shared_ptr<StreamCounters> counters, std::string* message) {
    Close();
    // Counters passed in replace the old ones; without any, a reopened decoder goes on counting in
    // those it has. After this line m_counters is never null, which Feed, Receive and SeekBefore
    // rely on.
    if (!m_counters || counters) m_counters = counters ? std::move(counters) : std::make_shared<StreamCounters>();
    HRESULT hr = m_input.OpenStream(source, index, params == nullptr, &m_stream, message,
                                    params ? params->codec_id : AV_CODEC_ID_NONE);
    if (FAILED(hr)) return hr;
    const AVCodecParameters* par = params ? params : m_stream->codecpar;
    const AVCodec* codec = DecoderFor(m_stream, par);
    if (!codec) {
        if (message) *message = std::string("no decoder for ") + avcodec_get_name(par->codec_id);
        return MOX_E_MEDIA;
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    m_packet = NewPacket();
    if (!m_codec || !m_packet) return E_OUTOFMEMORY;
    int err = avcodec_parameters_to_context(m_codec.get(), par);
    if (err < 0) return AvResult(err, "bad codec parameters", message);
    // These settings must stand before avcodec_open2, which starts the decoder threads from them.
    m_codec->pkt_timebase = m_stream->time_base;
    m_codec->thread_count = m_threads;
    m_codec->max_pixels = kMaxPixels;
    UsePicturePool(m_codec.get());
    err = avcodec_open2(m_codec.get(), codec, nullptr);
    // A decoder whose threads cannot be started (EAGAIN from the system) is short of a
    // resource of the process, as memory is: reported as such, so a later try may work.
    if (err == AVERROR(EAGAIN)) err = AVERROR(ENOMEM);
    if (err < 0) {
        hr = AvResult(err, "cannot open the decoder", message);
        Close();
        return hr;
    }
    return S_OK;
}

// Returns S_OK both after sending a packet and after starting the drain; Receive tells them apart
// by m_bDraining. Packets of other streams are passed over without counting as errors.
HRESULT StreamDecoder::Feed() {
    for (int errors = 0; errors < kMaxErrorsInRow;) {
        int err = av_read_frame(m_input.Get(), m_packet.get());
        if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (err < 0) {
            AVIOContext* pb = m_input.Get()->pb;
            // A read error from the system counts as the end, as does a failure with no more bytes
            // to read. Other errors are retried: 255 in one call are tolerated, the 256th starts
            // the drain. Packets the decoder rejects add to the same count.
            bool end = err == AVERROR_EOF || err == AVERROR(EIO) || !pb || avio_feof(pb);
            if (!end && ++errors < kMaxErrorsInRow) continue;  // damaged data: the demuxer resyncs
            Drain();
            return S_OK;
        }
        bool mine = m_packet->stream_index == m_stream->index;
        // Packets dropped here are neither counted nor shown to PastWantedPictures, so its check
        // of the order starts at the keyframe.
        if (mine && m_bNeedKey && !(m_packet->flags & AV_PKT_FLAG_KEY))
            mine = false;  // after a seek: from a keyframe on
        if (mine) m_bNeedKey = false;
        if (mine && PastWantedPictures(*m_packet)) {
            // This packet is lost to the decoder, so decoding past this point needs a seek first.
            av_packet_unref(m_packet.get());
            Drain();
            return S_OK;
        }
        if (mine) m_counters->packets.fetch_add(1, std::memory_order_relaxed);
        err = mine ? avcodec_send_packet(m_codec.get(), m_packet.get()) : 0;
        // Releases the data on every path before the returns below; the decoder holds its own
        // reference to what it accepted.
        av_packet_unref(m_packet.get());
        if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (!mine) continue;
        if (err < 0 && err != AVERROR(EAGAIN)) {
            ++errors;
            continue;
        }
        return S_OK;
    }
    Drain();
    return S_OK;
}

void StreamDecoder::Drain() {
    m_bDraining = true;
    // A null packet tells FFmpeg that no more input comes: it hands out the pictures it still
    // holds, then reports the end. It takes new packets only after a flush, as in SeekBefore.
    avcodec_send_packet(m_codec.get(), nullptr);
}

bool StreamDecoder::PastWantedPictures(const AVPacket& packet) {
    WantedEnd& end = m_end;
    if (end.from == AV_NOPTS_VALUE) return false;
    const bool stamped = packet.pts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE;
    // One packet without both times, or out of order, switches the check off until m_end is reset.
    end.ordered = end.ordered && stamped && packet.dts <= packet.pts &&
                  (end.lastDts == AV_NOPTS_VALUE || packet.dts >= end.lastDts);
    if (!end.ordered) return false;
    end.lastDts = packet.dts;
    // With from at 100, a keyframe shown at 120 sets key to 120 and is still sent. A packet
    // decoded at 115 and shown at 118 is sent too, as is one decoded at 118 and shown at 130. The
    // first decoded at 120 and shown at 140 ends the feeding.
    if (end.key != AV_NOPTS_VALUE) return packet.dts >= end.key && packet.pts > end.key;
    if ((packet.flags & AV_PKT_FLAG_KEY) && packet.pts >= end.from) end.key = packet.pts;
    return false;
}

HRESULT StreamDecoder::Receive(AVFrame* frame) {
    for (int errors = 0; !m_bEnd && errors < kMaxErrorsInRow;) {
        int err = avcodec_receive_frame(m_codec.get(), frame);
        if (err >= 0) {
            if (!AttachStreamRotation(m_stream, frame)) return E_OUTOFMEMORY;
            m_counters->decoded.fetch_add(1, std::memory_order_relaxed);
            return S_OK;
        }
        if (err == AVERROR_EOF) break;
        if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        // EAGAIN only asks for input. After a real error the next packet is fed, or, while
        // draining, the decoder is simply asked again.
        if (err != AVERROR(EAGAIN)) ++errors;
        if (m_bDraining) {
            if (err == AVERROR(EAGAIN)) break;  // a drained decoder that wants input has nothing left
            continue;
        }
        HRESULT hr = Feed();
        if (FAILED(hr)) return hr;
    }
    // Later calls return S_FALSE at once, without touching the decoder.
    m_bEnd = true;
    return S_FALSE;
}

bool StreamDecoder::SeekBefore(std::int64_t ts) {
    m_counters->seeks.fetch_add(1, std::memory_order_relaxed);
    int err = av_seek_frame(m_input.Get(), m_stream->index, ts, AVSEEK_FLAG_BACKWARD);
    // The range is open on both sides, so this may land after ts.
    if (err < 0) err = avformat_seek_file(m_input.Get(), m_stream->index, INT64_MIN, ts, INT64_MAX, 0);  // nearest
    // Drops the pictures of the old position and ends a drain; done even when both seeks failed.
    avcodec_flush_buffers(m_codec.get());
    m_bNeedKey = true;
    // Clears the wanted end as well, so EndAtKeyframeFrom has to be called after the seek, not
    // before.
    m_end = WantedEnd{};
    m_bDraining = false;
    m_bEnd = false;
    return err >= 0;
}

std::int64_t StreamDecoder::KeyframeBefore(std::int64_t ts) const {
    const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(m_stream, ts, AVSEEK_FLAG_BACKWARD);
    return e ? e->timestamp : AV_NOPTS_VALUE;
}

std::int64_t StreamDecoder::KeyframeBeforeThat(std::int64_t ts) const {
    // With keyframes at 0, 50 and 100, a ts of 70 finds 50 and the loop steps back to 0. For 30 it
    // finds 0 and nothing is left before it. A failed search gives a negative index, which skips
    // the loop.
    int i = av_index_search_timestamp(m_stream, ts, AVSEEK_FLAG_BACKWARD);
    while (--i >= 0) {
        const AVIndexEntry* e = avformat_index_get_entry(m_stream, i);
        if (e && (e->flags & AVINDEX_KEYFRAME)) return e->timestamp;
    }
    return AV_NOPTS_VALUE;
}

}  // namespace moxrt::media
