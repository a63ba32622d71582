// The frame grid over the decoder: keep the picture on screen and the next one decoded,
// decode forward while the target is near, seek to the keyframe before it otherwise;
// look in the picture cache first and offer it every sound picture passed on the way.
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
    m_bCacheable = !source.path.empty();
    if (m_bCacheable) {
        // What changes the decoder's pictures or their times: the stream, the rate grid
        // and time zero. Size, colour, rotation and filters apply after the cache.
        m_key.file = cache::FileIdentity::Of(source.path);
        m_key.stream = index;
        m_key.settings.Add(rate.num).Add(rate.den).Add(timeZero);
    }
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
    const AVFrame* f = m_next.get();
    m_bNextStamped = f->best_effort_timestamp != AV_NOPTS_VALUE || f->pts != AV_NOPTS_VALUE;
    m_nextTime = PictureTime(f);
    m_bHasNext = true;
    Judge();
    return S_OK;
}

// Decides whether the picture just decoded may be cached. A damaged picture, and every
// picture after it until the next keyframe (its references may be damaged too), is not;
// nor are the leading pictures of an open group decoded after a seek (their references
// were never seen), pictures without a time of their own, or pictures whose time repeats
// or goes back (the cache could not tell them apart from the ones they shadow).
void VideoDecoder::Judge() {
    const AVFrame* f = m_next.get();
    if ((f->flags & AV_FRAME_FLAG_CORRUPT) || f->decode_error_flags != 0) m_bSound = false;
    else if (f->key_frame) m_bSound = true;
    bool ordered = !m_bHasCur || m_nextTime > m_curTime;
    m_bNextKeepable = m_bSound && m_bNextStamped && ordered;
}

// Offers the current picture to the cache with the time of the one after it, once.
void VideoDecoder::Keep(std::int64_t next) {
    if (!UsesCache() || !m_bKeeping || !m_bCurKeepable || m_bCurKept) return;
    m_bCurKept = true;
    if (next != cache::kEndOfStream && next <= m_curTime) next = cache::kUnknown;  // what follows is no later
    cache::PictureCache::Process().Insert(m_key, m_cur.get(), m_curTime, next);
}

void VideoDecoder::MakeNextCurrent() {
    std::swap(m_cur, m_next);
    m_curTime = m_nextTime;
    m_bCurKeepable = m_bNextKeepable;
    m_bCurKept = false;
    m_bHasCur = true;
    m_bHasNext = false;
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
        if (m_bHasCur) Keep(m_nextTime);
        if (m_bKeepNeighbours && m_bHasCur) std::swap(m_prev, m_cur);
        m_bHasPrev = m_bKeepNeighbours && m_bHasCur;
        MakeNextCurrent();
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
        m_bSound = false;  // a run never links across a seek, and starts at a keyframe
        m_bFromStart = false;
        m_bKeeping = true;
        m_decoder.SeekBefore(ts);
        HRESULT hr = DecodeUpTo(time + FrameNumberToPTS(1, m_fps) / 2);
        if (FAILED(hr)) return hr;
        if (m_bHasCur || (!m_bHasNext && m_bEnd && back < 0)) return S_OK;
    }
    return S_OK;
}

// A cached picture for the frame: shown without touching the decoder, whose position
// stays valid for the next miss.
bool VideoDecoder::ShowCached(std::int32_t frame, std::int64_t bound) {
    cache::CachedPicture hit;
    if (!UsesCache() || !cache::PictureCache::Process().Find(m_key, bound, &hit)) return false;
    m_shownCached = std::move(hit.frame);
    m_shown = frame;
    Counters().cached.fetch_add(1, std::memory_order_relaxed);
    return true;
}

HRESULT VideoDecoder::Show(std::int32_t frame) {
    if (frame == m_shown && (m_shownCached || m_bHasCur)) return S_OK;
    std::int64_t time = FrameNumberToPTS(frame, m_fps);
    std::int64_t bound = time + FrameNumberToPTS(1, m_fps) / 2;
    if (ShowCached(frame, bound)) return S_OK;
    m_bKeeping = frame != m_shown + 1;
    HRESULT hr = WorthSeeking(time, bound) ? Seek(time) : DecodeUpTo(bound);
    m_bStarted = true;
    if (FAILED(hr)) return hr;
    m_shownCached.reset();
    if (!m_bHasCur && m_bHasNext) MakeNextCurrent();  // the target lies before the first picture: show that one
    if (!m_bHasCur) return S_FALSE;
    if (m_bHasNext) Keep(m_nextTime);
    else if (m_bEnd) Keep(m_bFromStart ? cache::kEndOfStream : cache::kUnknown);
    m_shown = frame;
    return S_OK;
}

}  // namespace moxrt::media
