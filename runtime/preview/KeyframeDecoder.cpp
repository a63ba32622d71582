// The keyframe pipeline: requests in time order, one seek and one key packet each (a
// packet already sent serves every request that lands on it), the decoded pictures
// matched back to their packets by time stamp, and a slow path per request whose
// keyframe did not decode.
#include "preview/KeyframeDecoder.h"
#include <algorithm>
#include <cstring>
#include <numeric>
#include "mox/MoxResults.h"

namespace moxrt::preview {
namespace {
constexpr int kMaxErrorsInRow = 256;    // read errors tolerated before a stream counts as ended
constexpr int kMaxRetryKeyframes = 32;  // damaged keyframes skipped before a time gives up
constexpr int kMaxSeekAttempts = 5;  // seeks to find the keyframe shown at or before a time (the last from the start)
constexpr int kMaxScanKeyframes = 4096;  // keyframes read forward to the last one at or before a time
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
// Frame threads decode the independent keyframes of a call side by side. A few keep
// the pipeline full; each one more costs a decoder context of its own (on 1080p H.264,
// FFmpeg's choice of one per core doubled the peak memory to 186 MB and the page faults,
// and made a 100-picture strip slower).
constexpr int kDecoderThreads = 4;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

void FillBlack(const media::BgraTarget& t) {
    for (std::int32_t y = 0; y < t.height; ++y) {
        std::uint8_t* row = t.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.stride);
        for (std::int32_t x = 0; x < t.width; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
            row[4 * x + 3] = 255;
        }
    }
}

void CopyPicture(const media::BgraTarget& from, const media::BgraTarget& to) {
    for (std::int32_t y = 0; y < to.height; ++y)
        std::memcpy(to.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(to.stride),
                    from.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(from.stride),
                    static_cast<std::size_t>(to.width) * 4);
}

/// Whether the decoded picture (after the reduction) is shrunk to half its size or less
/// in both directions: its deblocking then disappears in the shrink, and is skipped.
bool ShrunkAtLeastHalf(const AVCodecParameters* par, int lowres, int width, int height) {
    return (par->width >> lowres) >= 2 * width && (par->height >> lowres) >= 2 * height;
}

/// The largest reduction (a power of two per level) that keeps the picture at least as
/// large as the target, within what the decoder offers.
int LowresFor(const AVCodecParameters* par, int maxLowres, int width, int height) {
    int level = 0;
    while (level < maxLowres && (par->width >> (level + 1)) >= width && (par->height >> (level + 1)) >= height) ++level;
    return level;
}
}  // namespace

HRESULT KeyframeDecoder::Open(const media::MediaSource& source, int index, const AVCodecParameters* params,
                              std::int64_t timeZero, std::string* message) {
    m_timeZero = timeZero;
    // Non-key packets are dropped here, not in the demuxer: QuickTime's demuxer, told to
    // skip them, loses its place in the composition offsets and stamps keyframes wrongly.
    HRESULT hr = m_input.OpenStream(source, index, params == nullptr, &m_stream, message);
    if (FAILED(hr)) return hr;
    m_params = avcodec_parameters_alloc();
    m_packet = media::NewPacket();
    m_ahead = media::NewPacket();
    m_frame = media::NewFrame();
    if (!m_params || !m_packet || !m_ahead || !m_frame) return E_OUTOFMEMORY;
    return media::AvResult(avcodec_parameters_copy(m_params, params ? params : m_stream->codecpar),
                           "bad codec parameters", message);
}

HRESULT KeyframeDecoder::EnsureCodec(int width, int height, std::string* message) {
    const AVCodec* codec = avcodec_find_decoder(m_params->codec_id);
    if (!codec) {
        if (message) *message = std::string("no decoder for ") + avcodec_get_name(m_params->codec_id);
        return MOX_E_MEDIA;
    }
    const int lowres = LowresFor(m_params, codec->max_lowres, width, height);
    const bool skipLoopFilter = ShrunkAtLeastHalf(m_params, lowres, width, height);
    if (m_codec && lowres == m_lowres && skipLoopFilter == m_bSkipLoopFilter) return S_OK;
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec) return E_OUTOFMEMORY;
    int err = avcodec_parameters_to_context(m_codec.get(), m_params);
    if (err < 0) return media::AvResult(err, "bad codec parameters", message);
    m_codec->pkt_timebase = m_stream->time_base;
    m_codec->thread_count = kDecoderThreads;
    m_codec->max_pixels = kMaxPixels;
    m_codec->lowres = lowres;
    m_codec->skip_frame = AVDISCARD_NONKEY;  // what the demuxer lets through is key anyway
    m_codec->flags2 |= AV_CODEC_FLAG2_FAST;
    if (skipLoopFilter) m_codec->skip_loop_filter = AVDISCARD_ALL;
    err = avcodec_open2(m_codec.get(), codec, nullptr);
    if (err < 0) {
        m_codec.reset();
        return media::AvResult(err, "cannot open the decoder", message);
    }
    m_lowres = lowres;
    m_bSkipLoopFilter = skipLoopFilter;
    return S_OK;
}

std::int64_t KeyframeDecoder::TimeOf(std::int64_t ts) const {
    return ts == AV_NOPTS_VALUE ? -1 : std::max<std::int64_t>(0, media::To100ns(ts, m_stream->time_base) - m_timeZero);
}

bool KeyframeDecoder::SeekTo(std::int64_t ts) {
    int err = av_seek_frame(m_input.Get(), m_stream->index, ts, AVSEEK_FLAG_BACKWARD);
    if (err < 0) err = avformat_seek_file(m_input.Get(), m_stream->index, INT64_MIN, ts, INT64_MAX, 0);
    return err >= 0;
}

bool KeyframeDecoder::SeekToStart() {
    if (av_seek_frame(m_input.Get(), m_stream->index, 0, AVSEEK_FLAG_BYTE) >= 0) return true;
    const std::int64_t first = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
    return avformat_seek_file(m_input.Get(), m_stream->index, INT64_MIN, first, first, 0) >= 0;
}

bool KeyframeDecoder::KeyAtOrBefore(std::int64_t time) {
    const std::int64_t ts = av_rescale_q_rnd(time + m_timeZero, AVRational{1, 10000000}, m_stream->time_base,
                                             AV_ROUND_DOWN);
    const std::int64_t second = std::max<std::int64_t>(1, av_rescale_q(1, AVRational{1, 1}, m_stream->time_base));
    std::int64_t back = 0;  // how far before ts the seek aims
    for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt) {
        const bool last = attempt + 1 == kMaxSeekAttempts;
        if (!(last ? SeekToStart() : SeekTo(ts - back)) || !NextKeyPacket(m_packet.get())) {
            if (last) return false;
            back = std::max(2 * back, second);
            continue;
        }
        const std::int64_t pts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
        if (pts == AV_NOPTS_VALUE) return true;  // no times to judge by
        if (pts <= ts) {
            // Without an index the seek lands near ts, not on its keyframe: later
            // keyframes up to ts may follow.
            if (back > 0 || last || !avformat_index_get_entry(m_stream, 0)) ScanUpTo(ts);
            return true;
        }
        // A keyframe shown after ts: the index goes by decoding time and pictures are
        // reordered, or the seek landed after the keyframe. Aim earlier.
        back = std::max(2 * back, pts - ts + second);
    }
    return true;
}

void KeyframeDecoder::ScanUpTo(std::int64_t ts) {
    for (int n = 0; n < kMaxScanKeyframes && NextKeyPacket(m_ahead.get()); ++n) {
        const std::int64_t pts = m_ahead->pts != AV_NOPTS_VALUE ? m_ahead->pts : m_ahead->dts;
        if (pts == AV_NOPTS_VALUE || pts > ts) break;
        av_packet_unref(m_packet.get());
        av_packet_move_ref(m_packet.get(), m_ahead.get());
    }
    av_packet_unref(m_ahead.get());
}

bool KeyframeDecoder::NextKeyPacket(AVPacket* packet) {
    av_packet_unref(packet);
    for (int errors = 0; errors < kMaxErrorsInRow;) {
        int err = av_read_frame(m_input.Get(), packet);
        if (err < 0) {
            AVIOContext* pb = m_input.Get()->pb;
            if (err == AVERROR_EOF || err == AVERROR(EIO) || err == AVERROR(ENOMEM) || !pb || avio_feof(pb))
                return false;
            ++errors;
            continue;
        }
        if (packet->stream_index == m_stream->index && (packet->flags & AV_PKT_FLAG_KEY)) return true;
        av_packet_unref(packet);
    }
    return false;
}

HRESULT KeyframeDecoder::Deliver(const AVFrame* frame, std::vector<ThumbRequest>* requests,
                                 std::vector<Pending>* pending) {
    std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    auto it = std::find_if(pending->begin(), pending->end(), [&](const Pending& p) {
        return !p.waiting.empty() &&
               ((pts != AV_NOPTS_VALUE && p.pts == pts) || (p.dts != AV_NOPTS_VALUE && p.dts == frame->pkt_dts));
    });
    if (it == pending->end()) return S_OK;  // a picture no request waits for
    std::int64_t shown = TimeOf(it->pts != AV_NOPTS_VALUE ? it->pts : pts);
    for (std::size_t i : it->waiting) {
        ThumbRequest& r = (*requests)[i];
        if (SUCCEEDED(m_scaler.Convert(frame, r.target))) r.shown = shown;
    }
    it->waiting.clear();
    return S_OK;
}

HRESULT KeyframeDecoder::ReceiveReady(std::vector<ThumbRequest>* requests, std::vector<Pending>* pending, bool drain) {
    if (drain) avcodec_send_packet(m_codec.get(), nullptr);
    for (int errors = 0; errors < kMaxErrorsInRow;) {
        int err = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (err == AVERROR_EOF || (err == AVERROR(EAGAIN))) break;
        if (err < 0) {
            ++errors;
            continue;
        }  // a damaged keyframe: its requests take the slow path
        HRESULT hr = Deliver(m_frame.get(), requests, pending);
        av_frame_unref(m_frame.get());
        if (FAILED(hr)) return hr;
    }
    if (drain) avcodec_flush_buffers(m_codec.get());
    return S_OK;
}

HRESULT KeyframeDecoder::Send(std::vector<ThumbRequest>* requests, std::vector<Pending>* pending) {
    for (int tries = 0; tries < 2; ++tries) {
        int err = avcodec_send_packet(m_codec.get(), m_packet.get());
        if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (err != AVERROR(EAGAIN)) break;  // sent, or refused as damaged (its requests retry)
        HRESULT hr = ReceiveReady(requests, pending, false);
        if (FAILED(hr)) return hr;
    }
    return ReceiveReady(requests, pending, false);
}

HRESULT KeyframeDecoder::Retry(ThumbRequest* request) {
    if (!KeyAtOrBefore(request->time)) return S_OK;
    std::vector<ThumbRequest> one(1, *request);
    for (int n = 0; n < kMaxRetryKeyframes && one[0].shown < 0 && (n == 0 || NextKeyPacket(m_packet.get())); ++n) {
        std::vector<Pending> pending{{m_packet->pts, m_packet->dts, {0}}};
        HRESULT hr = Send(&one, &pending);
        if (SUCCEEDED(hr)) hr = ReceiveReady(&one, &pending, true);
        if (FAILED(hr)) return hr;
    }
    request->shown = one[0].shown;
    return S_OK;
}

HRESULT KeyframeDecoder::Decode(std::vector<ThumbRequest>* requests, std::string* message) {
    if (requests->empty()) return S_OK;
    HRESULT hr = EnsureCodec((*requests)[0].target.width, (*requests)[0].target.height, message);
    if (FAILED(hr)) return hr;
    std::vector<std::size_t> order(requests->size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return (*requests)[a].time < (*requests)[b].time; });
    std::vector<Pending> pending;
    std::vector<std::pair<std::size_t, std::size_t>> copies;  // (request, the request whose picture it shares)
    std::size_t last = kNone;                                 // the request that owns the last key packet sent
    for (std::size_t i : order) {
        if (!KeyAtOrBefore((*requests)[i].time)) continue;
        if (last != kNone && !pending.empty() && pending.back().pts == m_packet->pts &&
            pending.back().dts == m_packet->dts) {
            copies.emplace_back(i, last);  // the same keyframe as the request before
            continue;
        }
        pending.push_back({m_packet->pts, m_packet->dts, {i}});
        last = i;
        hr = Send(requests, &pending);
        if (FAILED(hr)) return hr;
    }
    hr = ReceiveReady(requests, &pending, true);
    for (std::size_t i : order) {
        ThumbRequest& r = (*requests)[i];
        bool copied = std::any_of(copies.begin(), copies.end(), [i](const auto& c) { return c.first == i; });
        if (SUCCEEDED(hr) && r.shown < 0 && !copied) hr = Retry(&r);
        if (r.shown < 0 && !copied) FillBlack(r.target);
    }
    for (const auto& [to, from] : copies) {
        const ThumbRequest& src = (*requests)[from];
        (*requests)[to].shown = src.shown;
        CopyPicture(src.target, (*requests)[to].target);
    }
    return hr;
}

}  // namespace moxrt::preview
