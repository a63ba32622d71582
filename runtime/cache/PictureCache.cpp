// The cache's bookkeeping: per track an ordered map of pictures by time, one list of
// uses across all tracks for the least-recently-used order, and the byte count. Frames
// are referenced before the lock is taken and let go after it is released.
#include "cache/PictureCache.h"
#include <algorithm>
#include <new>
extern "C" {
#include <libavutil/frame.h>
}

namespace moxrt::cache {

// An entry and its node in m_uses point at each other: use leads to the node, and the node holds
// the track iterator and the time that find this entry. Map and list iterators survive changes to
// other elements, so the links hold until EraseLocked removes both sides.
struct PictureCache::Entry {
    std::shared_ptr<const AVFrame> frame;
    std::int64_t next = kUnknown;
    std::uint64_t bytes = 0;
    Uses::iterator use;
};

struct PictureCache::Track {
    std::map<std::int64_t, Entry> pictures;
};

// One picture on its way into the cache. source is borrowed from the caller's run and must outlive
// the InsertRun call; frame stays empty until the cloning step fills it.
struct PictureCache::Candidate {
    const AVFrame* source = nullptr;
    std::int64_t time = 0, next = kUnknown;
    std::uint64_t bytes = 0;
    std::shared_ptr<const AVFrame> frame;
};

namespace {
void FreeFrame(const AVFrame* frame) {
    AVFrame* owned = const_cast<AVFrame*>(frame);
    av_frame_free(&owned);
}
}  // namespace

PictureCache::PictureCache(std::uint64_t capacity, CloneFrame clone)
    : m_clone(clone ? std::move(clone) : CloneFrame([](const AVFrame* f) { return av_frame_clone(f); })) {
    m_stats.capacity = m_bound = capacity;
}

// Defined here because Entry and Track are incomplete types in the header.
PictureCache::~PictureCache() = default;

// Counts each buffer at its full size, even when other frames share it: buffers of 2000 and 500
// bytes give 2500 plus sizeof(AVFrame).
std::uint64_t PictureCache::PictureBytes(const AVFrame* frame) {
    std::uint64_t bytes = sizeof(AVFrame);
    for (const AVBufferRef* buffer : frame->buf)
        if (buffer) bytes += buffer->size;
    for (int i = 0; i < frame->nb_extended_buf; ++i) bytes += frame->extended_buf[i]->size;
    return bytes;
}

// Takes the last picture at or before time and accepts it only if its next lies after time. With 0
// (next 40) and 40 (next 80) cached, time 50 gives the picture at 40, while time 80 misses because
// another picture is due there. The caller must hold m_lock for as long as it uses the pointer.
const PictureCache::Entry* PictureCache::FindLocked(const TrackKey& key, std::int64_t time) const {
    const auto track = m_tracks.find(key);
    if (track == m_tracks.end()) return nullptr;
    const auto& pictures = track->second.pictures;
    auto at = pictures.upper_bound(time);
    if (at == pictures.begin()) return nullptr;
    --at;
    const Entry& e = at->second;
    return e.next != kUnknown && e.next > time ? &e : nullptr;
}

bool PictureCache::Find(const TrackKey& key, std::int64_t time, CachedPicture* out, bool passing) {
    std::lock_guard<std::mutex> hold(m_lock);
    const Entry* e = FindLocked(key, time);
    if (!e) return ++m_stats.misses, false;
    ++m_stats.hits;
    // Splicing relinks the node without invalidating e->use, so the entry needs no update.
    if (!passing) m_uses.splice(m_uses.begin(), m_uses, e->use);
    *out = CachedPicture{e->frame, e->use->time, e->next};
    return true;
}

bool PictureCache::Contains(const TrackKey& key, std::int64_t time) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return FindLocked(key, time) != nullptr;
}

// Walks back while the earlier picture's next is exactly the current picture's time. With 0 (next
// 40), 40 (next 80) and 120 (next 160), time 50 gives 0 and time 130 gives 120.
std::int64_t PictureCache::RunStart(const TrackKey& key, std::int64_t time) const {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!FindLocked(key, time)) return kUnknown;
    const auto& pictures = m_tracks.find(key)->second.pictures;
    // FindLocked has just succeeded, so a picture at or before time exists and stepping back is
    // valid.
    auto at = std::prev(pictures.upper_bound(time));
    while (at != pictures.begin() && std::prev(at)->second.next == at->first) --at;
    return at->first;
}

// The pictures of a run worth keeping, with the time of the picture after each; a
// picture whose time repeats or goes backwards breaks the run (neither it nor the one
// before it can say which picture shows next). Nearest the playhead first, as many as fit.
std::vector<PictureCache::Candidate> PictureCache::Candidates(const std::vector<RunPicture>& run, std::int64_t end,
                                                              std::int64_t playhead) {
    std::vector<Candidate> list;
    std::int64_t latest = INT64_MIN;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const bool ordered = run[i].frame && run[i].time > latest && run[i].time != kUnknown &&
                             run[i].time != kEndOfStream;
        // Rejected pictures raise latest too, so a later picture must pass every time seen so far.
        // For times 0, 40, 40, 80 and end 120, the second 40 is rejected and takes the first one
        // with it, leaving 0 (next 40) and 80 (next 120), with two refused.
        latest = std::max(latest, run[i].time);
        const std::int64_t next = i + 1 < run.size() ? run[i + 1].time : end;
        const bool known = next > run[i].time && (i + 1 == run.size() || next > latest);
        if (!ordered) {
            // Two pictures claim one time: which one shows is not the cache's to guess.
            if (!list.empty() && list.back().time == run[i].time) list.pop_back();
            continue;
        }
        list.push_back(Candidate{run[i].frame, run[i].time, known ? next : kUnknown, PictureBytes(run[i].frame), {}});
    }
    m_stats.refused += run.size() - list.size();
    // Subtracts as unsigned so that times far apart cannot overflow a signed integer; playhead -5
    // and time 10 still give 15.
    const auto distance = [playhead](std::int64_t t) {
        const auto a = static_cast<std::uint64_t>(t), b = static_cast<std::uint64_t>(playhead);
        return t > playhead ? a - b : b - a;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const Candidate& a, const Candidate& b) { return distance(a.time) < distance(b.time); });
    // Filling stops at the first picture that does not fit, even if a smaller one follows. With
    // room for 100 bytes and sizes 60, 50, 30 in distance order, only the first is kept and two
    // count as refused.
    std::uint64_t total = 0;
    std::size_t fit = 0;
    while (fit < list.size() && total + list[fit].bytes <= m_stats.capacity) total += list[fit++].bytes;
    m_stats.refused += list.size() - fit;
    list.resize(fit);
    return list;
}

// Works in three steps: choose candidates under the lock, clone them without it, then insert under
// the lock again. Other threads may change the cache in between, so the last step evicts against
// the capacity of that moment. The result also counts pictures that were already cached.
std::size_t PictureCache::InsertRun(const TrackKey& key, const std::vector<RunPicture>& run, std::int64_t end,
                                    std::int64_t playhead) {
    std::vector<Candidate> list;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stats.capacity == 0 || run.empty()) return 0;
        try {
            list = Candidates(run, end, playhead);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    bool shortOfMemory = false;
    for (Candidate& c : list) {
        AVFrame* copy = m_clone(c.source);
        if (!copy) {
            shortOfMemory = true;
            break;
        }
        try {
            c.frame = std::shared_ptr<const AVFrame>(copy, FreeFrame);
        } catch (const std::bad_alloc&) {
            FreeFrame(copy);
            shortOfMemory = true;
            break;
        }
    }
    // Declared outside the locked block so that the last references to evicted frames go after
    // m_lock is released.
    Frames released;
    std::size_t kept = 0;
    CacheStatistics now;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        kept = InsertLocked(key, list, shortOfMemory, &released);
        now = m_stats;
    }
    if (m_roomLeft && kept > 0) m_roomLeft(now);
    return kept;
}

// Farthest from the playhead first, so the nearest are the most recently used; memory
// running out lets go of everything.
std::size_t PictureCache::InsertLocked(const TrackKey& key, std::vector<Candidate>& list, bool shortOfMemory,
                                       Frames* released) {
    if (shortOfMemory) {
        DropAllLocked(released);
        return 0;
    }
    std::size_t kept = 0;
    for (auto c = list.rbegin(); c != list.rend(); ++c) {
        if (!InsertLocked(key, *c, released)) {
            DropAllLocked(released);
            return 0;
        }
        ++kept;
    }
    // Evicting once, after the whole run is in, takes older pictures from the tail first. With
    // capacity 100, 90 bytes cached and 30 added, the total briefly reaches 120 before the tail is
    // trimmed.
    EvictLocked(m_stats.capacity, released);
    return kept;
}

// A run of one whose playhead is its own time. A next that is not after time is stored as
// kUnknown, and a null frame gives false.
bool PictureCache::Insert(const TrackKey& key, const AVFrame* frame, std::int64_t time, std::int64_t next) {
    return InsertRun(key, {RunPicture{frame, time}}, next, time) == 1;
}

// Adds one picture; a picture already cached at that time stays (it is the same one).
// Where the new picture and its neighbours disagree on what follows, neither is trusted.
bool PictureCache::InsertLocked(const TrackKey& key, Candidate& c, Frames* released) {
    try {
        auto track = m_tracks.try_emplace(key).first;
        auto& pictures = track->second.pictures;
        auto [at, added] = pictures.try_emplace(c.time);
        Entry& e = at->second;
        if (!added) {
            // A run that stopped early leaves its last picture with an unknown next; a later run
            // containing that picture fills it in. A known next is kept.
            if (e.next == kUnknown) e.next = c.next;
            m_uses.splice(m_uses.begin(), m_uses, e.use);
            released->push_back(std::move(c.frame));
            return true;
        }
        // An entry without a node in m_uses could never be evicted, so it is taken out again
        // before the exception goes on to the outer handler.
        try {
            e.use = m_uses.insert(m_uses.begin(), Use{track, c.time});
        } catch (const std::bad_alloc&) {
            pictures.erase(at);
            if (pictures.empty()) m_tracks.erase(track);
            throw;
        }
        e.frame = std::move(c.frame);
        e.next = c.next;
        e.bytes = c.bytes;
        m_stats.bytes += e.bytes;
        ++m_stats.pictures;
        // If 0 claims next 80 and a picture at 40 arrives, 0 loses its next and lookups that land
        // on it miss. The line after this checks the new picture against its later neighbour in
        // the same way.
        if (at != pictures.begin() && std::prev(at)->second.next != kUnknown && std::prev(at)->second.next > c.time)
            std::prev(at)->second.next = kUnknown;
        if (std::next(at) != pictures.end() && e.next != kUnknown && e.next > std::next(at)->first) e.next = kUnknown;
        return true;
    } catch (const std::bad_alloc&) {
        released->push_back(std::move(c.frame));
        // The track may have been created just before its first picture failed. Tracks are
        // otherwise removed along with their last picture, so an empty one would stay behind.
        if (auto track = m_tracks.find(key); track != m_tracks.end() && track->second.pictures.empty())
            m_tracks.erase(track);
        return false;
    }
}

// Removes a picture from both structures and the byte count, handing its frame to released. The
// use iterator is invalid afterwards, and so is the track's if this was its last picture, so
// callers must step past it first.
void PictureCache::EraseLocked(Uses::iterator use, Frames* released) {
    auto track = use->track;
    auto& pictures = track->second.pictures;
    auto at = pictures.find(use->time);
    m_stats.bytes -= at->second.bytes;
    --m_stats.pictures;
    released->push_back(std::move(at->second.frame));
    pictures.erase(at);
    m_uses.erase(use);
    if (pictures.empty()) m_tracks.erase(track);
}

void PictureCache::EvictLocked(std::uint64_t keep, Frames* released) {
    while (m_stats.bytes > keep && !m_uses.empty()) {
        EraseLocked(std::prev(m_uses.end()), released);
        ++m_stats.evicted;
    }
}

void PictureCache::DropAllLocked(Frames* released) {
    // Counted before the loop, since EraseLocked lowers m_stats.pictures with each removal.
    m_stats.dropped += m_stats.pictures;
    while (!m_uses.empty()) EraseLocked(m_uses.begin(), released);
}

void PictureCache::DropFile(const std::string& path) {
    // Declared before the lock guard, hence destroyed after it: the frames are freed once the
    // mutex is open.
    Frames released;
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto use = m_uses.begin(); use != m_uses.end();) {
        auto current = use++;
        if (current->track->first.file.path == path) EraseLocked(current, &released);
    }
}

void PictureCache::Clear() {
    Frames released;
    std::lock_guard<std::mutex> hold(m_lock);
    while (!m_uses.empty()) EraseLocked(m_uses.begin(), &released);
}

void PictureCache::SetCapacity(std::uint64_t capacity) {
    Frames released;
    CacheStatistics now;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The full bound is stored apart from the capacity, so a later change of the reservation
        // is worked out from it again.
        m_bound = capacity;
        m_stats.capacity = RoomLocked();
        EvictLocked(m_stats.capacity, &released);
        now = m_stats;
    }
    if (m_roomLeft) m_roomLeft(now);
}

// With a bound of 1000, a reservation of 300 leaves 700, while 800 is capped at 500 and leaves
// 500.
std::uint64_t PictureCache::RoomLocked() const { return m_bound - std::min(m_reserved, m_bound / 2); }

void PictureCache::SetReserved(std::uint64_t bytes) {
    Frames released;
    CacheStatistics now;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (bytes == m_reserved) return;
        m_reserved = bytes;
        const std::uint64_t room = RoomLocked();
        const bool shrinks = room < m_stats.capacity;
        m_stats.capacity = room;
        // More or equal room evicts nothing, so the listener is not told. With a bound of 1000,
        // going from 800 to 900 reserved also ends here, as the room stays at 500.
        if (!shrinks) return;
        EvictLocked(room, &released);
        now = m_stats;
    }
    if (m_roomLeft) m_roomLeft(now);
}

CacheStatistics PictureCache::Statistics() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stats;
}

}  // namespace moxrt::cache
