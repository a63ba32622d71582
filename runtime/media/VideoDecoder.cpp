// The frame grid over the decoder: keep the picture on screen and the next one decoded,
// decode forward while the target is near, seek to the keyframe before it otherwise;
// look in the picture cache first and offer it every sound picture passed on the way.
#include "media/VideoDecoder.h"
#include <algorithm>
#include <utility>
#include "media/FileProbe.h"
extern "C" {
#include <libavutil/imgutils.h>
}
#include "mox/MoxFrmRateCalc.h"

namespace moxrt::media {
namespace {
constexpr std::int64_t kSecond = 10000000;
constexpr std::int64_t kForwardWithoutIndex = 2 * kSecond;  // decode this far ahead rather than seek
}  // namespace

HRESULT VideoDecoder::Open(const DecoderSource& from, std::int64_t timeZero, AVRational rate, std::string* message) {
    m_timeZero = timeZero;
    m_fps = media::Fps(rate);
    m_prev = NewFrame();
    m_cur = NewFrame();
    m_next = NewFrame();
    if (!m_prev || !m_cur || !m_next) return E_OUTOFMEMORY;
    m_bCacheable = !from.source.path.empty();
    if (m_bCacheable) {
        // What changes the decoder's pictures or their times: the stream, the rate grid
        // and time zero. Size, colour, rotation and filters apply after the cache.
        m_key.file = from.probed ? from.probed->identity : cache::FileIdentity::Of(from.source.path);
        m_key.stream = from.index;
        m_key.settings.Add(rate.num).Add(rate.den).Add(timeZero);
    }
    const bool probed = from.params != nullptr;
    m_lease.Configure(this, from);
    if (!probed) {
        StreamLease::Use use(&m_lease, StreamPool::Use::kOther);
        const HRESULT hr = Ensure(message);  // the parameters come from opening it
        if (FAILED(hr)) return hr;
    }
    if (!m_bCacheable) return S_OK;
    const AVCodecParameters* par = probed ? from.params : m_decoder.Stream()->codecpar;
    return m_back.Configure(from.source, from.index, par, timeZero, m_fps, m_key, from.counters);
}

HRESULT VideoDecoder::Ensure(std::string* message) {
    if (m_decoder.IsOpen()) return S_OK;
    const HRESULT hr = m_lease.Ensure(&m_decoder, message);
    if (SUCCEEDED(hr)) AtFileStart();
    return hr;
}

// A decoder just opened stands at the file's start, as after the first open: nothing is
// current, the next frame is reached from there (or by a seek, as WorthSeeking decides).
void VideoDecoder::AtFileStart() {
    m_bHasPrev = m_bHasCur = m_bHasNext = m_bEnd = m_bStarted = false;
    m_bFromStart = true;
    m_lastTime = 0;
    m_judge = PictureJudge();
    m_bNextKeepable = m_bCurKeepable = m_bCurKept = false;
    m_shown = -1;
}

void VideoDecoder::LetGo() {
    m_ahead.Join();
    m_ahead.Clear();
    m_back.Release();
    m_decoder.Close();
    for (FramePtr* f : {&m_prev, &m_cur, &m_next})
        if (*f) av_frame_unref(f->get());
    if (m_shownCached) ++m_serial;
    m_shownCached.reset();
    AtFileStart();
    if (m_alsoLetGo) m_alsoLetGo();
}

std::int64_t VideoDecoder::PictureTime(const AVFrame* frame) {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    std::int64_t t = ts == AV_NOPTS_VALUE ? m_lastTime + FrameNumberToPTS(1, m_fps)
                                          : To100ns(ts, m_decoder.Stream()->time_base) - m_timeZero;
    m_lastTime = t;
    return t;
}

// Where the current picture ends: its own duration where it carries one, else a frame.
std::int64_t VideoDecoder::CurrentEnd() const {
    const AVFrame* f = m_cur.get();
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    const std::int64_t duration = f->duration;
#else
    const std::int64_t duration = f->pkt_duration;
#endif
    if (duration > 0) return m_curTime + To100ns(duration, m_decoder.Stream()->time_base);
    return m_curTime + FrameNumberToPTS(1, m_fps);
}

void VideoDecoder::MarkDataEnd() {
    m_lastPicture = m_curTime;
    m_dataEnd = CurrentEnd();
}

HRESULT VideoDecoder::DecodeNext() {
    HRESULT hr = S_OK;
    if (!m_ahead.Take(&m_next, &hr)) hr = m_decoder.Receive(m_next.get());
    if (hr != S_OK) {
        m_bEnd = SUCCEEDED(hr);
        return hr;
    }
    const AVFrame* f = m_next.get();
    m_bNextStamped = Stamped(f);
    m_nextTime = PictureTime(f);
    m_bHasNext = true;
    Judge();
    return S_OK;
}

// Decides whether the picture just decoded may be cached (PictureJudge).
void VideoDecoder::Judge() {
    const bool ordered = !m_bHasCur || m_nextTime > m_curTime;
    m_bNextKeepable = m_judge.Keepable(m_next.get(), m_bNextStamped, ordered);
}

// Offers the current picture to the cache with the time of the one after it, once.
void VideoDecoder::Keep(std::int64_t next) {
    if (!UsesCache() || !m_bKeeping || !m_bCurKeepable || m_bCurKept) return;
    m_bCurKept = true;
    if (next != cache::kEndOfStream && next <= m_curTime) next = cache::kUnknown;  // what follows is no later
    cache::PictureCache::Process().Insert(m_key, m_cur.get(), m_curTime, next);
}

void VideoDecoder::MakeNextCurrent() {
    ++m_serial;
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
    // A seek can land after the target (open GOPs, sparse indexes): step back further,
    // and in the end decode from the start of the file.
    const std::int64_t backoff[] = {0, kSecond, 5 * kSecond};
    for (std::int64_t back : backoff) {
        // Neighbours kept: start a frame early, so the picture before the target is decoded.
        const std::int64_t early = m_bKeepNeighbours ? FrameNumberToPTS(1, m_fps) : 0;
        HRESULT hr = SeekAndDecode(time - back - early, time);
        if (FAILED(hr) || m_bHasCur) return hr;
        // Nothing at all came out before the end: the data stops before the keyframe the
        // index promised (a cut file), and stepping back a little would only fail again.
        if (!m_bHasNext && m_bEnd) break;
    }
    HRESULT hr = SeekAndDecode(0, time);
    // Decoded from the start and ended before the target: that is where the data ends.
    if (SUCCEEDED(hr) && m_bHasCur && !m_bHasNext && m_bEnd && m_curTime < time) MarkDataEnd();
    return hr;
}

HRESULT VideoDecoder::SeekAndDecode(std::int64_t from, std::int64_t time) {
    m_ahead.Join();
    m_ahead.Clear();  // what was read ahead follows the old position
    m_bHasPrev = m_bHasCur = m_bHasNext = m_bEnd = false;
    m_judge.Restart();  // a run never links across a seek, and starts at a keyframe
    m_bFromStart = false;
    m_bKeeping = true;
    m_decoder.SeekBefore(From100ns(from + m_timeZero, m_decoder.Stream()->time_base));
    if (m_bBackwards) ReadGroupBeforeAhead(from);
    return DecodeUpTo(time + FrameNumberToPTS(1, m_fps) / 2);
}

// A cached picture for the frame: shown without touching the decoder, whose position
// stays valid for the next miss.
bool VideoDecoder::ShowCached(std::int32_t frame, std::int64_t bound) {
    cache::CachedPicture hit;
    if (!UsesCache() || !cache::PictureCache::Process().Find(m_key, bound, &hit, m_bBackwards)) return false;
    m_shownCached = std::move(hit.frame);
    ++m_serial;
    m_shown = frame;
    Counters().cached.fetch_add(1, std::memory_order_relaxed);
    return true;
}

HRESULT VideoDecoder::Show(std::int32_t frame) {
    if (frame == m_shown && (m_shownCached || m_bHasCur)) return S_OK;
    const HRESULT opened = Ensure(nullptr);  // the stream opens it first, to report why not
    if (FAILED(opened)) return opened;
    std::int64_t time = FrameNumberToPTS(frame, m_fps);
    std::int64_t bound = time + FrameNumberToPTS(1, m_fps) / 2;
    m_bPastEnd = bound > m_dataEnd;
    if (!m_bPastEnd && m_bBackwards && ShowBackwards(frame, time, bound)) return S_OK;
    if (!m_bPastEnd && ShowCached(frame, bound)) return S_OK;
    m_bKeeping = frame != m_shown + 1;
    const bool secondOn = m_shown >= 0 && !m_bKeeping;  // a frame played on from one shown
    // Playing on from the decoder's own picture: decoding forward reaches the frame, with
    // the pictures read ahead. Anything else may seek: the decoder is this thread's again.
    const bool playingOn = !m_bKeeping && !m_shownCached && m_bHasCur && !m_bPastEnd;
    if (!playingOn) m_ahead.Join();
    if (m_bPastEnd) return ShowLast(frame);
    HRESULT hr = playingOn ? DecodeUpTo(bound) : WorthSeeking(time, bound) ? Seek(time) : DecodeUpTo(bound);
    m_bStarted = true;
    if (SUCCEEDED(hr)) hr = NoteEnd(time, bound);
    if (FAILED(hr)) return hr;
    m_bPastEnd = bound > m_dataEnd;  // this read may have found the end
    if (m_shownCached) ++m_serial;   // the decoder's picture shows again
    m_shownCached.reset();
    if (!m_bHasCur && m_bHasNext) MakeNextCurrent();  // the target lies before the first picture: show that one
    if (!m_bHasCur) return S_FALSE;
    if (m_bHasNext)
        Keep(m_nextTime);
    else if (m_bEnd)
        Keep(m_bFromStart ? cache::kEndOfStream : cache::kUnknown);
    m_shown = frame;
    if (m_bBackwards)
        ReadBackAhead(m_curTime);
    else if (secondOn && !m_bKeepNeighbours && !m_bEnd)
        m_ahead.Start(&m_decoder);  // playing on: the next pictures decode while this one shows
    return S_OK;
}

// The decoder ran out of data with the target past the end of the last picture.
// Decoding ran from the start: that picture is where the data ends. After a seek it may
// not be: the decoder can drop the last pictures of an open group, whose references lie
// in the group before. So decode from the group before, and if that still ends short of
// the end the data is known to have (or the end is not known yet), from the start.
HRESULT VideoDecoder::NoteEnd(std::int64_t time, std::int64_t bound) {
    const bool known = m_dataEnd != kNoEnd;
    auto shortOfTarget = [&] {
        return m_bHasCur && !m_bHasNext && m_bEnd && bound > CurrentEnd() && (!known || CurrentEnd() < m_dataEnd);
    };
    if (!shortOfTarget()) return S_OK;
    if (!m_bFromStart) {
        HRESULT hr = SeekAndDecode(KeyframeBeforeGroup(time), time);
        if (SUCCEEDED(hr) && shortOfTarget()) hr = SeekAndDecode(0, time);
        if (FAILED(hr) || !shortOfTarget()) return hr;
    }
    if (!known) MarkDataEnd();
    return S_OK;
}

// A frame past where the data really ends (a cut file whose index goes on): it shows the
// last picture, as a frame past the end of a whole file does, without seeking again
// while that picture is current.
HRESULT VideoDecoder::ShowLast(std::int32_t frame) {
    const bool standing = !m_shownCached && m_bHasCur && !m_bHasNext && m_bEnd && m_curTime == m_lastPicture;
    if (!standing) {
        if (m_shownCached) ++m_serial;
        m_shownCached.reset();
        HRESULT hr = Seek(m_lastPicture);
        if (FAILED(hr)) return hr;
        if (!m_bHasCur) return S_FALSE;
    }
    m_shown = frame;
    return S_OK;
}

}  // namespace moxrt::media

namespace moxrt::media {

void VideoDecoder::PlayBackwards(bool backwards) {
    if (!backwards) m_back.Stop();
    if (backwards) m_ahead.Join();  // reading backwards looks at the decoder's index
    m_bBackwards = backwards && UsesCache();
}

// Played backwards, a seek to `time` decodes the group there: the group before it starts
// decoding on the workers at the same time. (Called after the demuxer's seek, which is
// where some containers read their index.)
void VideoDecoder::ReadGroupBeforeAhead(std::int64_t time) {
    AVStream* st = m_decoder.Stream();
    const std::int64_t key = m_decoder.KeyframeBefore(From100ns(time + m_timeZero, st->time_base));
    if (key == AV_NOPTS_VALUE) return;
    const std::int64_t start = To100ns(key, st->time_base) - m_timeZero;
    const std::int64_t from = KeyframeBeforeGroup(start);
    if (start > 0 && RoomFor(time, from)) m_back.Start(from, start);
}

// Whether the cache holds the pictures from `from` to the playhead (the rest of the run
// shown and the one read ahead) without letting go of any of them.
bool VideoDecoder::RoomFor(std::int64_t playhead, std::int64_t from) const {
    const AVCodecContext* c = m_decoder.Codec();
    const AVFrame* shown = Picture();
    const double picture = shown ? static_cast<double>(cache::PictureCache::PictureBytes(shown))
                                 : av_image_get_buffer_size(c->pix_fmt, c->width, c->height, 1);
    const double pictures = static_cast<double>(playhead - from) * m_fps / kSecond + 2;
    return picture > 0 &&
           pictures * picture <= static_cast<double>(cache::PictureCache::Process().Statistics().capacity);
}

// The keyframe before the one at or before a time (the group before the time's), by the
// index; without one, two seconds back.
std::int64_t VideoDecoder::KeyframeBeforeGroup(std::int64_t time) const {
    AVStream* st = m_decoder.Stream();
    const std::int64_t key = m_decoder.KeyframeBeforeThat(From100ns(time + m_timeZero, st->time_base));
    return key == AV_NOPTS_VALUE ? time - 2 * kSecond : To100ns(key, st->time_base) - m_timeZero;
}

// Playing backwards: a frame the read-ahead is decoding is waited for rather than
// decoded twice; a frame elsewhere (a jump) stops that work. (The read-ahead of the run
// before a jump's target starts once the target's run is decoded: only then are the
// run's start and, for some containers, the index known.)
bool VideoDecoder::ShowBackwards(std::int32_t frame, std::int64_t time, std::int64_t bound) {
    if (ShowCached(frame, bound)) {
        ReadBackAhead(m_shownCached ? time : m_curTime);
        return true;
    }
    if (m_back.Covers(bound)) {
        m_back.Wait();
        if (ShowCached(frame, bound)) {
            ReadBackAhead(time);
            return true;
        }
    }
    m_back.Stop();
    m_back.Wait();  // a stopped task ends within a picture
    return false;
}

// Starts decoding the run before the cached one that holds the playhead, unless one is
// being decoded, two runs' worth lie ready before the playhead already, or the cache has
// no room for the rest of this run and the one before (pictures of this one's size).
void VideoDecoder::ReadBackAhead(std::int64_t playhead) {
    if (m_back.Busy()) return;
    cache::PictureCache& cache = cache::PictureCache::Process();
    const std::int64_t start = cache.RunStart(m_key, playhead);
    if (start == cache::kUnknown || start <= 0) return;
    const std::int64_t from = KeyframeBeforeGroup(start);
    const std::int64_t span = std::max<std::int64_t>(start - from, FrameNumberToPTS(1, m_fps));
    if (playhead - start >= 2 * span || !RoomFor(playhead, from)) return;  // enough ready, or no room
    m_back.Start(from, start);
}

}  // namespace moxrt::media
