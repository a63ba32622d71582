// The frame grid over the decoder: keep the picture on screen and the next one decoded,
// decode forward while the target is near, seek to the keyframe before it otherwise.
#include "media/VideoDecoder.h"
#include <algorithm>
#include <utility>
#include "mox/MoxFrmRateCalc.h"
#include "media/FileProbe.h"

namespace moxrt::media {
namespace {
constexpr std::int64_t kSecond = 10000000;
constexpr std::int64_t kForwardWithoutIndex = 2 * kSecond;  // decode this far ahead rather than seek
}  // namespace

HRESULT VideoDecoder::Open(const MediaSource& source, int index, const AVCodecParameters* params,
                           std::int64_t timeZero, AVRational rate, std::shared_ptr<StreamCounters> counters,
                           std::string* message) {
    m_timeZero = timeZero;
    m_fps = media::Fps(rate);
    m_prev = NewFrame();
    m_cur = NewFrame();
    m_next = NewFrame();
    if (!m_prev || !m_cur || !m_next) return E_OUTOFMEMORY;
    return m_decoder.Open(source, index, params, std::move(counters), message);
}

std::int64_t VideoDecoder::PictureTime(const AVFrame* frame) {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    std::int64_t t = ts == AV_NOPTS_VALUE ? m_lastTime + FrameNumberToPTS(1, m_fps)
                                          : To100ns(ts, m_decoder.Stream()->time_base) - m_timeZero;
    m_lastTime = t;
    return t;
}

HRESULT VideoDecoder::DecodeNext() {
    HRESULT hr = m_decoder.Receive(m_next.get());
    if (hr != S_OK) {
        m_bEnd = SUCCEEDED(hr);
        return hr;
    }
    m_nextTime = PictureTime(m_next.get());
    m_bHasNext = true;
    return S_OK;
}

HRESULT VideoDecoder::DecodeUpTo(std::int64_t bound) {
    for (;;) {
        if (!m_bHasNext) {
            if (m_bEnd) return S_OK;
            HRESULT hr = DecodeNext();
            if (FAILED(hr)) return hr;
            continue;
        }
        if (m_nextTime > bound) return S_OK;
        if (m_bKeepNeighbours && m_bHasCur) std::swap(m_prev, m_cur);
        m_bHasPrev = m_bKeepNeighbours && m_bHasCur;
        std::swap(m_cur, m_next);
        m_curTime = m_nextTime;
        m_bHasCur = true;
        m_bHasNext = false;
    }
}

bool VideoDecoder::WorthSeeking(std::int64_t time, std::int64_t bound) const {
    if (m_bHasCur && m_curTime > bound) return true;  // going back
    std::int64_t front = !m_bStarted ? 0 : m_bHasNext ? m_nextTime : m_bHasCur ? m_curTime : 0;
    if (bound <= front) return false;
    AVStream* st = m_decoder.Stream();
    std::int64_t key = m_decoder.KeyframeBefore(From100ns(time + m_timeZero, st->time_base));
    if (key == AV_NOPTS_VALUE) return bound - front > kForwardWithoutIndex;
    return To100ns(key, st->time_base) - m_timeZero > front;  // the keyframe lies past what we have
}

HRESULT VideoDecoder::Seek(std::int64_t time) {
    AVStream* st = m_decoder.Stream();
    // A seek can land after the target (open GOPs, sparse indexes): step back further.
    const std::int64_t backoff[] = {0, kSecond, 5 * kSecond, -1};
    for (std::int64_t back : backoff) {
        // The last resort is the start of the file.
        // Neighbours kept: start a frame early, so the picture before the target is decoded.
        const std::int64_t early = m_bKeepNeighbours ? FrameNumberToPTS(1, m_fps) : 0;
        std::int64_t ts = From100ns((back < 0 ? 0 : time - back - early) + m_timeZero, st->time_base);
        m_bHasPrev = m_bHasCur = m_bHasNext = m_bEnd = false;
        m_decoder.SeekBefore(ts);
        HRESULT hr = DecodeUpTo(time + FrameNumberToPTS(1, m_fps) / 2);
        if (FAILED(hr)) return hr;
        if (m_bHasCur || (!m_bHasNext && m_bEnd && back < 0)) return S_OK;
    }
    return S_OK;
}

HRESULT VideoDecoder::Show(std::int32_t frame) {
    if (frame == m_shown && m_bHasCur) return S_OK;
    std::int64_t time = FrameNumberToPTS(frame, m_fps);
    std::int64_t bound = time + FrameNumberToPTS(1, m_fps) / 2;
    HRESULT hr = WorthSeeking(time, bound) ? Seek(time) : DecodeUpTo(bound);
    m_bStarted = true;
    if (FAILED(hr)) return hr;
    if (!m_bHasCur && m_bHasNext) {  // the target lies before the first picture: show that one
        std::swap(m_cur, m_next);
        m_curTime = m_nextTime;
        m_bHasCur = true;
        m_bHasNext = false;
    }
    if (!m_bHasCur) return S_FALSE;
    m_shown = frame;
    return S_OK;
}

}  // namespace moxrt::media
