// The process's cache of decoded pictures, shared by every reader of every file: pictures
// by (file, stream, settings) and presentation time, bounded in bytes for the whole
// process, the least recently used out first. It keeps decoder output (reference-counted
// frames: a picture is cached without a copy, and one picture serves every output size).
//
// A cached picture knows the time of the picture that follows it in presentation order,
// so a lookup "which picture shows at time t" is answered only where the cache knows no
// other picture lies between: the same answer a decoder running forward gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include "cache/PictureKey.h"

extern "C" {
struct AVFrame;
}

namespace moxrt::cache {

/// `next` of a picture after which the cache does not know what follows.
constexpr std::int64_t kUnknown = INT64_MIN;
/// `next` of a stream's last picture: nothing follows.
constexpr std::int64_t kEndOfStream = INT64_MAX;

/// A picture out of the cache: shared, read only; stays valid after it is evicted.
struct CachedPicture {
    std::shared_ptr<const AVFrame> frame;
    std::int64_t time = 0;         ///< its presentation time
    std::int64_t next = kUnknown;  ///< the time of the picture after it
};

/// One picture of a decoded run.
struct RunPicture {
    const AVFrame* frame = nullptr;  ///< referenced, not copied
    std::int64_t time = 0;           ///< presentation time, in the track's own units
};

struct CacheStatistics {
    std::uint64_t capacity = 0, bytes = 0, pictures = 0;
    std::uint64_t hits = 0, misses = 0, evicted = 0, refused = 0;  ///< refused: out of order or too big
    std::uint64_t dropped = 0;                                     ///< pictures let go because memory ran out
};

class PictureCache {
public:
    /// Makes a new reference to a frame (av_frame_clone); null when memory is short.
    using CloneFrame = std::function<AVFrame*(const AVFrame*)>;

    /// The process's cache, bounded by MOX_PICTURE_CACHE_BYTES (see CacheBound.h).
    static PictureCache& Process();

    explicit PictureCache(std::uint64_t capacity, CloneFrame clone = {});
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    /// The picture that shows at `time`: the last one at or before it, when the cache
    /// knows the next picture comes after `time`. False on a miss. A picture found
    /// counts as just used, unless `passing`: a reader playing backwards will not come
    /// back to it soon, so it keeps its place and goes before the pictures still ahead.
    bool Find(const TrackKey& track, std::int64_t time, CachedPicture* out, bool passing = false);
    /// As Find, but neither counts nor refreshes (for deciding what to read ahead).
    bool Contains(const TrackKey& track, std::int64_t time) const;
    /// The time of the first picture of the unbroken cached run that shows `time`, or
    /// kUnknown when `time` is not cached: a reader playing backwards decodes before it.
    std::int64_t RunStart(const TrackKey& track, std::int64_t time) const;

    /// Keeps a run of pictures decoded one after another, in presentation order; `end`
    /// is the time of the picture after the run (kEndOfStream after the last, kUnknown
    /// when decoding stopped there). When they do not all fit, the pictures nearest
    /// `playhead` are kept. Pictures whose times repeat or go backwards are not kept.
    /// Running out of memory drops cached pictures; it never fails the caller. Returns
    /// how many pictures were kept.
    std::size_t InsertRun(const TrackKey& track, const std::vector<RunPicture>& run, std::int64_t end,
                          std::int64_t playhead);
    /// One picture, with the time of the one after it (kUnknown when not known).
    bool Insert(const TrackKey& track, const AVFrame* frame, std::int64_t time, std::int64_t next);

    /// Lets go of every picture of a file (all streams and settings), e.g. when it changed.
    void DropFile(const std::string& path);
    /// Lets go of every picture.
    void Clear();
    /// A new bound (0 turns the cache off); evicts what no longer fits.
    void SetCapacity(std::uint64_t capacity);
    /// Bytes of pictures held elsewhere that count in the bound (the decoders the reader
    /// pool keeps open beside the one in use): the cached pictures keep to the bound less
    /// these, and never to less than half the bound. Statistics' capacity is that room.
    void SetReserved(std::uint64_t bytes);
    CacheStatistics Statistics() const;

    /// Bytes a picture holds (its buffers and the frame itself).
    static std::uint64_t PictureBytes(const AVFrame* frame);

    /// Told, after pictures were added and outside the cache's lock, the cache's figures
    /// (its bound and the bytes its pictures hold): memory kept for pictures elsewhere
    /// (the picture pool's idle blocks) shrinks to the room they leave. Set once, before
    /// the cache is shared.
    void OnRoomLeft(std::function<void(const CacheStatistics&)> listener) { m_roomLeft = std::move(listener); }

private:
    struct Entry;
    struct Track;
    using Tracks = std::map<TrackKey, Track>;
    struct Use {
        Tracks::iterator track;
        std::int64_t time = 0;
    };
    using Uses = std::list<Use>;
    using Frames = std::vector<std::shared_ptr<const AVFrame>>;
    struct Candidate;

    std::vector<Candidate> Candidates(const std::vector<RunPicture>& run, std::int64_t end, std::int64_t playhead);
    bool InsertLocked(const TrackKey& key, Candidate& c, Frames* released);
    std::size_t InsertLocked(const TrackKey& key, std::vector<Candidate>& list, bool shortOfMemory, Frames* released);
    void EvictLocked(std::uint64_t keep, Frames* released);
    void EraseLocked(Uses::iterator use, Frames* released);
    void DropAllLocked(Frames* released);
    const Entry* FindLocked(const TrackKey& key, std::int64_t time) const;

    std::uint64_t RoomLocked() const;

    CloneFrame m_clone;
    std::function<void(const CacheStatistics&)> m_roomLeft;
    std::uint64_t m_bound = 0, m_reserved = 0;  // under m_lock
    mutable std::mutex m_lock;                  // a leaf: nothing else is locked or called while it is held
    Tracks m_tracks;
    Uses m_uses;  // most recently used first
    CacheStatistics m_stats;
};

}  // namespace moxrt::cache
