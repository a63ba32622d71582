// Frame-accurate pictures of one video stream on the reader's frame grid: frame n shows
// the last picture whose time is at most the start of n plus half a frame (so rounded
// container times and variable-rate files land where a player shows them).
//
// The pictures the decoder passes on the way to a frame it was sent to (a seek, a jump,
// a step back) go into the process's picture cache, and a frame whose picture is cached
// is shown from there without moving the decoder: stepping back then decodes one group
// of pictures per group crossed, not one per step. Playing on (the frame after the one
// shown) keeps nothing: every kept picture makes the decoder take fresh memory for the
// next one, which costs playback and export more than a later step back would gain.
//
// Playing on, the next pictures are decoded on the platform's workers while the host
// converts the current one (ForwardReader, with this stream's own decoder). Played
// backwards (the caller says so), the stream reads ahead the other way: while the pictures of
// one cached run are shown, the run before it is decoded on the platform's workers with
// a second decoder (BackwardReader), as far as the cache bound leaves room for it.
//
// The demuxer and decoder are the process's pool's to let go (StreamPool): they open on
// the stream's first seek or read, and open again, at the file's start as the first
// time, on the use after the pool let them go; the frame asked for is then reached as a
// jump is (from the keyframe before it), so it is the same picture.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include "cache/PictureCache.h"
#include "media/BackwardReader.h"
#include "media/ForwardReader.h"
#include "media/PictureJudge.h"
#include "media/StreamDecoder.h"
#include "media/StreamLease.h"

namespace moxrt::media {

class VideoDecoder final : public PoolMember {
public:
    VideoDecoder() = default;
    ~VideoDecoder() { m_lease.Leave(); }
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// timeZero: the file's time zero (100 ns); rate: the stream's frame rate. The decoder
    /// opens on first use (Ensure); at once when `from` has no probed parameters.
    HRESULT Open(const DecoderSource& from, std::int64_t timeZero, AVRational rate, std::string* message);
    /// Inside a use of the lease: opens the demuxer and decoder when they are closed.
    HRESULT Ensure(std::string* message);
    StreamLease& Lease() { return m_lease; }
    /// The pool's: closes the demuxer and decoder and stops the read-ahead, then runs what
    /// the stream lets go with them (its converter).
    void LetGo() override;
    void AlsoLetGo(std::function<void()> also) { m_alsoLetGo = std::move(also); }

    /// Makes the picture of frame n current: S_OK, S_FALSE when the stream has none at
    /// all; the previous picture stays when decoding fails.
    HRESULT Show(std::int32_t frame);
    /// The current picture (valid after a successful Show), or null.
    const AVFrame* Picture() const { return m_shownCached ? m_shownCached.get() : m_bHasCur ? m_cur.get() : nullptr; }
    /// The pictures before and after the current one, or null where there is none (or,
    /// for the one before, when neighbours are not kept). Neighbours kept, the cache is
    /// not used, so these always go with Picture().
    const AVFrame* Previous() const { return m_bHasCur && m_bHasPrev ? m_prev.get() : nullptr; }
    const AVFrame* Next() const { return m_bHasCur && m_bHasNext ? m_next.get() : nullptr; }
    /// Keeps the picture before the current one too, also after a seek (which then starts
    /// decoding one frame earlier): what a filter over neighbouring pictures needs.
    void KeepNeighbours(bool keep) { m_bKeepNeighbours = keep; }
    /// Whether the frames asked for next will fall (the caller plays backwards): the
    /// pictures before the ones shown are decoded ahead. Set false, reading ahead stops.
    void PlayBackwards(bool backwards);
    /// A number that changes whenever the current picture does (what a converted copy of
    /// the picture is known by).
    std::uint64_t PictureSerial() const { return m_serial; }
    double Fps() const { return m_fps; }
    /// Whether the frame last shown lies past where the file's data really ends (a cut
    /// file whose index promises more): its picture is the last one there is.
    bool PastEnd() const { return m_bPastEnd; }
    StreamCounters& Counters() { return m_decoder.Counters(); }

private:
    HRESULT Seek(std::int64_t time);
    HRESULT SeekAndDecode(std::int64_t from, std::int64_t time);
    HRESULT ShowLast(std::int32_t frame);
    HRESULT NoteEnd(std::int64_t time, std::int64_t bound);
    std::int64_t CurrentEnd() const;
    void MarkDataEnd();
    HRESULT DecodeUpTo(std::int64_t bound);
    HRESULT DecodeNext();
    bool WorthSeeking(std::int64_t time, std::int64_t bound) const;
    std::int64_t PictureTime(const AVFrame* frame);
    bool UsesCache() const { return m_bCacheable && !m_bKeepNeighbours; }
    bool ShowCached(std::int32_t frame, std::int64_t bound);
    void Judge();
    void Keep(std::int64_t next);
    void MakeNextCurrent();
    bool ShowBackwards(std::int32_t frame, std::int64_t time, std::int64_t bound);
    void ReadBackAhead(std::int64_t playhead);
    std::int64_t KeyframeBeforeGroup(std::int64_t time) const;
    void ReadGroupBeforeAhead(std::int64_t time);
    bool RoomFor(std::int64_t playhead, std::int64_t from) const;
    void AtFileStart();

    StreamDecoder m_decoder;
    FramePtr m_prev, m_cur, m_next;
    bool m_bHasPrev = false, m_bHasCur = false, m_bHasNext = false, m_bEnd = false, m_bStarted = false;
    bool m_bKeepNeighbours = false;
    std::int64_t m_curTime = 0, m_nextTime = 0, m_lastTime = 0;  // 100 ns from time zero
    std::int64_t m_timeZero = 0;
    double m_fps = 25.0;
    std::int32_t m_shown = -1;  // frame whose picture m_cur (or m_shownCached) is

    cache::TrackKey m_key;
    bool m_bCacheable = false;                     // a file (in-memory sources have no identity to key by)
    std::shared_ptr<const AVFrame> m_shownCached;  // the picture shown, when it came from the cache
    // Whether a picture may be cached: only intact pictures with their own time, from the
    // first keyframe after a seek (or a damaged picture) on, in increasing time order.
    PictureJudge m_judge;
    bool m_bNextKeepable = false, m_bCurKeepable = false, m_bCurKept = false;
    bool m_bNextStamped = false;  // the picture in m_next carried its own time
    // Decoding ran from the start without a seek: only then is its end the stream's end
    // (after a seek into a last open group the decoder can drop the final pictures).
    bool m_bFromStart = true;
    bool m_bKeeping = false;  // this Show keeps what it decodes (it does not just play on)
    // The last picture the data holds (its time, and where it ends), once a decode from
    // the start ran out of data before its target; until then, no end is known.
    static constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_lastPicture = kNoEnd, m_dataEnd = kNoEnd;
    bool m_bPastEnd = false;  // the frame shown lies past m_dataEnd

    ForwardReader m_ahead;       // after m_decoder: its task is waited for before the decoder goes
    std::uint64_t m_serial = 0;  // counts the pictures made current
    bool m_bBackwards = false;   // the caller plays backwards
    BackwardReader m_back;       // its task is stopped and waited for before the members above go
    std::function<void()> m_alsoLetGo;
    StreamLease m_lease;  // last member: leaves the pool first, so nothing is let go meanwhile
};

}  // namespace moxrt::media
