// Sound placement: every decoded chunk goes where its time says when decoding starts or
// after a seek, and straight after the previous chunk otherwise, so a run of reads is
// the continuous decode with no sample lost or repeated.
#include "media/AudioDecoder.h"
#include <algorithm>
#include <cstring>
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {
constexpr std::int64_t kPrerollSeconds100ns = 5000000;           // decode 0.5 s before a seek target
constexpr std::int64_t kResyncSamples = kOutRate / 10;           // time jumps beyond 0.1 s are gaps
constexpr std::int64_t kForwardBytes = 2 * kOutBytesPerSecond;   // decode on rather than seek
constexpr std::int64_t kKeepBehindBytes = kOutBytesPerSecond;    // kept for small steps back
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

HRESULT AudioDecoder::Open(const MediaSource& source, int index, const AVCodecParameters* params,
                           std::int64_t timeZero, std::shared_ptr<StreamCounters> counters, std::string* message) {
    m_timeZero = timeZero;
    m_frame = NewFrame();
    if (!m_frame) return E_OUTOFMEMORY;
    return m_decoder.Open(source, index, params, std::move(counters), message);
}

namespace {
// Sound no real file carries (a damaged header): a resampler for such rates takes
// seconds to set up, so those frames are refused as undecodable.
constexpr int kMinInRate = 1000;
constexpr int kMaxInRate = 768000;
constexpr int kMaxInChannels = 64;

bool IsPlausibleSound(const AVFrame* frame) {
    return frame->sample_rate >= kMinInRate && frame->sample_rate <= kMaxInRate &&
           frame->ch_layout.nb_channels >= 1 && frame->ch_layout.nb_channels <= kMaxInChannels;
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
    if (m_inLayout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, m_inLayout.nb_channels);
    else av_channel_layout_copy(&in, &m_inLayout);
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
    if (end <= BufferEnd()) return S_OK;  // wholly before what is held (sound before a seek target)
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
    if (frame) {
        std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (ts != AV_NOPTS_VALUE) {
            std::int64_t t = To100ns(ts, m_decoder.Stream()->time_base) - m_timeZero;
            position = av_rescale(t, kOutRate, 10000000) - swr_get_delay(m_swr.get(), kOutRate);
        }
    }
    int capacity = swr_get_out_samples(m_swr.get(), frame ? frame->nb_samples : 0);
    if (capacity <= 0) return S_OK;
    m_chunk.resize(static_cast<std::size_t>(capacity) * kOutBytesPerSample);
    std::uint8_t* out[1] = {m_chunk.data()};
    int n = swr_convert(m_swr.get(), out, capacity, frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                        frame ? frame->nb_samples : 0);
    if (n <= 0) return n < 0 ? AvResult(n) : S_OK;
    Counters().converted.fetch_add(1, std::memory_order_relaxed);
    return Place(position, m_chunk.data(), n);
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

HRESULT AudioDecoder::Read(std::int64_t offset, std::uint32_t count, std::uint8_t* dst) {
    std::memset(dst, 0, count);
    std::int64_t want = offset + count;
    if (want <= 0) return S_OK;  // wholly before time zero
    std::int64_t at = std::max<std::int64_t>(offset, 0);
    if (at < m_heldFrom || at > BufferEnd() + kForwardBytes) Reposition(at & ~std::int64_t{3});
    while (BufferEnd() < want && !m_bEnd) {
        HRESULT hr = DecodeMore();
        if (FAILED(hr)) return hr;
    }
    std::int64_t from = std::max(offset, m_bufStart), to = std::min(want, BufferEnd());
    if (to > from) std::memcpy(dst + (from - offset), m_buf.data() + (from - m_bufStart), static_cast<std::size_t>(to - from));
    Trim(offset);
    return S_OK;
}

}  // namespace moxrt::media
