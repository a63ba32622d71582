// Sound placement: every decoded chunk goes where its time says when decoding starts or
// after a seek, and straight after the previous chunk otherwise, so a run of reads is
// the continuous decode with no sample lost or repeated.
#include "media/AudioDecoder.h"
#include <algorithm>
#include <cstring>
#include <numeric>
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {
constexpr std::int64_t kPrerollSeconds100ns = 5000000;          // decode 0.5 s before a seek target
constexpr std::int64_t kResyncSamples = kOutRate / 10;          // time jumps beyond 0.1 s are gaps
constexpr std::int64_t kForwardBytes = 2 * kOutBytesPerSecond;  // decode on rather than seek
constexpr std::int64_t kKeepBehindBytes = kOutBytesPerSecond;   // kept for small steps back
}  // namespace

std::int64_t ByteOffsetOfTime(std::int64_t time) {
    // Exact integer form of trunc(time * 176400 / 1e7 + 0.5), then down to a sample.
    std::int64_t scaled = time * kOutBytesPerSecond;
    std::int64_t bytes = scaled >= 0 ? (scaled + 5000000) / 10000000 : -((-scaled + 4999999) / 10000000);
    return bytes >= 0 ? bytes & ~std::int64_t{3} : -((-bytes + 3) & ~std::int64_t{3});
}

std::int64_t TimeOfByteOffset(std::int64_t offset) {
    return av_rescale(offset / kOutBytesPerSample, 10000000, kOutRate);
}

HRESULT AudioDecoder::Open(const DecoderSource& from, std::int64_t timeZero, std::string* message) {
    m_timeZero = timeZero;
    m_frame = NewFrame();
    if (!m_frame) return E_OUTOFMEMORY;
    const bool probed = from.params != nullptr;
    m_lease.Configure(this, from);
    if (probed) return S_OK;
    StreamLease::Use use(&m_lease, StreamPool::Use::kOther);
    return m_lease.Ensure(&m_decoder, message);  // nothing probed: what it holds comes from opening it
}

HRESULT AudioDecoder::Open(const MediaSource& source, int index, const AVCodecParameters* params, std::int64_t timeZero,
                           std::shared_ptr<StreamCounters> counters, std::string* message) {
    m_timeZero = timeZero;
    m_frame = NewFrame();
    if (!m_frame) return E_OUTOFMEMORY;
    m_lease.Configure(this, DecoderSource{source, index, params, std::move(counters), nullptr}, nullptr);
    return m_lease.Ensure(&m_decoder, message);
}

// A decoder just opened stands at the file's start, as after the first open.
void AudioDecoder::AtFileStart() {
    m_swr.reset();
    av_channel_layout_uninit(&m_inLayout);
    m_inRate = 0;
    m_inFormat = -1;
    m_buf.clear();
    m_bufStart = m_heldFrom = m_writePos = 0;
    m_bSynced = m_bEnd = m_bFlushed = m_bAnchor = false;
}

void AudioDecoder::LetGo() {
    m_decoder.Close();
    if (m_frame) av_frame_unref(m_frame.get());
    AtFileStart();
    std::vector<std::uint8_t>().swap(m_buf);  // its memory goes too
    std::vector<std::uint8_t>().swap(m_chunk);
}

namespace {
// Sound no real file carries (a damaged header): a resampler for such rates takes
// seconds to set up, so those frames are refused as undecodable.
constexpr int kMinInRate = 1000;
constexpr int kMaxInRate = 768000;
constexpr int kMaxInChannels = 64;

bool IsPlausibleSound(const AVFrame* frame) {
    return frame->sample_rate >= kMinInRate && frame->sample_rate <= kMaxInRate && frame->ch_layout.nb_channels >= 1 &&
           frame->ch_layout.nb_channels <= kMaxInChannels;
}
}  // namespace

HRESULT AudioDecoder::EnsureResampler(const AVFrame* frame) {
    if (!IsPlausibleSound(frame)) return MOX_E_MEDIA;
    if (m_swr && frame->sample_rate == m_inRate && frame->format == m_inFormat &&
        av_channel_layout_compare(&frame->ch_layout, &m_inLayout) == 0)
        return S_OK;
    av_channel_layout_uninit(&m_inLayout);
    if (av_channel_layout_copy(&m_inLayout, &frame->ch_layout) < 0) return E_OUTOFMEMORY;
    AVChannelLayout in{};
    if (m_inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, m_inLayout.nb_channels);
    else
        av_channel_layout_copy(&in, &m_inLayout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    int err = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &in,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    m_swr.reset(swr);
    if (err >= 0) err = swr_init(swr);
    if (err < 0) {
        m_swr.reset();
        return AvResult(err);
    }
    m_inRate = frame->sample_rate;
    m_inFormat = frame->format;
    return S_OK;
}

HRESULT AudioDecoder::Place(std::int64_t position, const std::uint8_t* data, std::int64_t samples) {
    if (m_bSynced && std::llabs(position - m_writePos) <= kResyncSamples) position = m_writePos;
    m_bSynced = true;
    m_writePos = position + samples;
    std::int64_t begin = position * kOutBytesPerSample, end = m_writePos * kOutBytesPerSample;
    if (end <= BufferEnd()) return S_OK;        // wholly before what is held (sound before a seek target)
    if (begin > BufferEnd() + kForwardBytes) {  // a long gap: known silence, then hold the sound after it
        m_buf.clear();
        m_bufStart = begin;
    }
    std::int64_t skip = std::max<std::int64_t>(0, BufferEnd() - begin);
    if (begin > BufferEnd()) m_buf.resize(m_buf.size() + static_cast<std::size_t>(begin - BufferEnd()), 0);
    m_buf.insert(m_buf.end(), data + skip, data + (end - begin));
    return S_OK;
}

HRESULT AudioDecoder::Resample(const AVFrame* frame) {
    if (frame && (frame->sample_rate <= 0 || frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0))
        return S_FALSE;  // nothing usable in this frame
    if (frame) {
        HRESULT hr = EnsureResampler(frame);
        if (FAILED(hr)) return hr;
    }
    if (!m_swr) return S_OK;
    std::int64_t position = m_writePos;
    int skip = 0;  // input samples of this frame left out (before the seek's anchor)
    if (frame) {
        std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (ts != AV_NOPTS_VALUE) {
            std::int64_t t = To100ns(ts, m_decoder.Stream()->time_base) - m_timeZero;
            position = av_rescale(t, kOutRate, 10000000) - swr_get_delay(m_swr.get(), kOutRate);
            if (m_bAnchor && !AnchorAfterSeek(frame, t, &skip, &position)) return S_OK;  // wholly before the anchor
        }
        m_bAnchor = false;
    }
    const int samples = frame ? frame->nb_samples - skip : 0;
    int capacity = swr_get_out_samples(m_swr.get(), samples);
    if (capacity <= 0) return S_OK;
    m_chunk.resize(static_cast<std::size_t>(capacity) * kOutBytesPerSample);
    std::uint8_t* out[1] = {m_chunk.data()};
    const std::uint8_t* in[AV_NUM_DATA_POINTERS] = {};
    const std::uint8_t** input = nullptr;
    if (frame) {
        // The frame's planes from sample `skip` on (one plane per channel, or one for all).
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const int planar = av_sample_fmt_is_planar(format);
        const int planes = planar ? frame->ch_layout.nb_channels : 1;
        const int step = av_get_bytes_per_sample(format) * (planar ? 1 : frame->ch_layout.nb_channels);
        if (planes > AV_NUM_DATA_POINTERS && skip > 0) return S_OK;  // too many planes to offset: not anchored
        input = skip > 0 ? in : const_cast<const std::uint8_t**>(frame->extended_data);
        for (int p = 0; skip > 0 && p < planes; ++p)
            in[p] = frame->extended_data[p] + static_cast<std::ptrdiff_t>(skip) * step;
    }
    int n = swr_convert(m_swr.get(), out, capacity, input, samples);
    if (n <= 0) return n < 0 ? AvResult(n) : S_OK;
    Counters().converted.fetch_add(1, std::memory_order_relaxed);
    return Place(position, m_chunk.data(), n);
}

// A fresh resampler after a seek must stand on the phase the sequential read has there:
// its input sample index, counted from the stream's first sample, a multiple of the
// period after which input and output samples line up again (48 kHz: 160 input samples
// for 147 output ones; 22.05 kHz: every sample). The frame's samples before the first
// such index are left out (*skip), and the output position is counted from the
// sequential read's first sample, not from a rounded timestamp. False when the whole
// frame lies before that index.
bool AudioDecoder::AnchorAfterSeek(const AVFrame* frame, std::int64_t time, int* skip, std::int64_t* position) const {
    const AVStream* st = m_decoder.Stream();
    const std::int64_t origin = st->start_time != AV_NOPTS_VALUE ? To100ns(st->start_time, st->time_base) - m_timeZero
                                                                 : 0;
    const std::int64_t rate = frame->sample_rate;
    const std::int64_t g = std::gcd(rate, static_cast<std::int64_t>(kOutRate));
    const std::int64_t period = rate / g, outPeriod = kOutRate / g;
    std::int64_t first = av_rescale_rnd(time - origin, rate, 10000000, AV_ROUND_NEAR_INF);
    // Times coarser than a sample (Matroska's milliseconds) name the frame, not its first
    // sample: with frames of one size from the start, the frame's index says which sample.
    const std::int64_t size = frame->nb_samples;
    if (static_cast<std::int64_t>(st->time_base.num) * rate > st->time_base.den && size > 0)
        first = (first >= 0 ? (first + size / 2) / size : -((-first + size / 2) / size)) * size;
    std::int64_t anchor = first >= 0 ? (first + period - 1) / period * period : -(-first / period * period);
    if (anchor - first >= frame->nb_samples) return false;
    *skip = static_cast<int>(anchor - first);
    *position = av_rescale(origin, kOutRate, 10000000) + anchor / period * outPeriod;
    return true;
}

HRESULT AudioDecoder::DecodeMore() {
    HRESULT hr = m_decoder.Receive(m_frame.get());
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
        if (!m_bFlushed) Resample(nullptr);  // the resampler's tail
        m_bFlushed = m_bEnd = true;
        return S_OK;
    }
    hr = Resample(m_frame.get());
    av_frame_unref(m_frame.get());
    return hr == E_OUTOFMEMORY ? hr : S_OK;  // a bad frame leaves silence, not a failure
}

HRESULT AudioDecoder::Reposition(std::int64_t offset) {
    AVStream* st = m_decoder.Stream();
    std::int64_t time = TimeOfByteOffset(offset) - kPrerollSeconds100ns + m_timeZero;
    m_decoder.SeekBefore(From100ns(std::max<std::int64_t>(time, m_timeZero - kPrerollSeconds100ns), st->time_base));
    m_swr.reset();  // a fresh resampler, as at the start of the file
    m_buf.clear();
    m_bufStart = m_heldFrom = offset;
    m_bSynced = m_bEnd = m_bFlushed = false;
    m_bAnchor = true;
    return S_OK;
}

void AudioDecoder::Trim(std::int64_t keepFrom) {
    std::int64_t drop = keepFrom - kKeepBehindBytes - m_bufStart;
    if (drop < 2 * kKeepBehindBytes) return;  // move memory only now and then
    drop = std::min<std::int64_t>(drop, static_cast<std::int64_t>(m_buf.size()));
    m_buf.erase(m_buf.begin(), m_buf.begin() + drop);
    m_bufStart += drop;
    m_heldFrom = m_bufStart;
}

HRESULT AudioDecoder::Read(std::int64_t offset, std::uint32_t count, std::uint8_t* dst, std::string* message) {
    std::memset(dst, 0, count);
    std::int64_t want = offset + count;
    if (want <= 0) return S_OK;  // wholly before time zero
    if (!m_decoder.IsOpen()) {
        const HRESULT hr = m_lease.Ensure(&m_decoder, message);
        if (FAILED(hr)) return hr;
        AtFileStart();
    }
    std::int64_t at = std::max<std::int64_t>(offset, 0);
    if (at < m_heldFrom || at > BufferEnd() + kForwardBytes) Reposition(at & ~std::int64_t{3});
    while (BufferEnd() < want && !m_bEnd) {
        HRESULT hr = DecodeMore();
        if (FAILED(hr)) return hr;
    }
    std::int64_t from = std::max(offset, m_bufStart), to = std::min(want, BufferEnd());
    if (to > from)
        std::memcpy(dst + (from - offset), m_buf.data() + (from - m_bufStart), static_cast<std::size_t>(to - from));
    Trim(offset);
    return S_OK;
}

}  // namespace moxrt::media
