// Open inputs and decoders are a bounded resource of the process, as decoded pictures
// are: every stream object of every reader holds its demuxer (one file descriptor) and
// its decoder (memory, and decoder threads) only while the pool leaves them to it. A
// timeline of thousands of clips has thousands of stream objects, of which only those
// near the playhead need to be open.
//
// Bounds (read once, from the environment; see docs/media-reader.md):
//   MOX_READER_OPEN_INPUTS    open demuxers of the process (32);
//   MOX_READER_DECODER_BYTES  what open decoders may hold (half the picture cache's bound);
//   MOX_DECODER_THREADS       decoder threads of the process (48).
// When an open would pass a bound, the pool lets go of other members first, in this
// order: members read and then left idle (played, so behind the playhead), least
// recently used first; then, only when inputs are short, members positioned but not read
// yet (about to play), the most recently positioned (the farthest ahead) first. A member
// in use (an operation between Begin and End) never goes. For decoder bytes or threads
// only a played picture decoder goes (a sound decoder frees next to nothing of them), and
// never one read in the last moments (the clip playing now): with decoders larger than
// the bytes' bound, as 4K pictures with all their threads are, the clip playing now or
// the next one would be let go for the one after and opened again at its next frame.
// When nothing can go, the open goes ahead beyond the bound: a member in use always gets
// its input.
//
// A member let go opens again on its next use, by itself (the pool only frees it).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace moxrt::media {

/// What an open member holds.
struct PoolCost {
    int inputs = 0;             ///< open demuxers (descriptors)
    std::uint64_t picture = 0;  ///< bytes of one of its decoder's pictures; 0 for sound
    std::uint64_t fixed = 0;    ///< bytes its decoder holds beside pictures
    int threads = 0;            ///< decoder threads beyond the caller's own
    /// What the decoder may hold: with frame threads each thread has a picture in work
    /// and one waiting, beside the references a stream keeps (measured: 1080p H.264
    /// with 16 threads, 100-150 MB).
    std::uint64_t Bytes() const {
        return fixed + picture * (2 * static_cast<std::uint64_t>(threads) + kReferencePictures);
    }
    static constexpr std::uint64_t kReferencePictures = 6;
};

struct PoolLimits {
    int inputs = 32;
    std::uint64_t decoderBytes = 512ull << 20;
    int threads = 48;
};

/// The pool's figures (tests, benchmarks).
struct PoolStatistics {
    int members = 0, open = 0, inputs = 0, threads = 0;
    std::uint64_t bytes = 0;
    std::uint64_t letGo = 0;  ///< members let go to make room
    std::uint64_t opens = 0;  ///< members opened (first opens and reopens)
};

/// A stream object's side of the pool.
class PoolMember {
public:
    /// Closes the member's input and decoder and whatever works with them (read-ahead
    /// tasks), so that its next use opens them again. Called by the pool on any thread,
    /// only while the member is not in use, and never twice at once.
    virtual void LetGo() = 0;

protected:
    ~PoolMember() = default;
};

class StreamPool {
public:
    /// The process's pool, with the bounds of the environment. Never destroyed.
    static StreamPool& Process();

    /// tellCache: the open decoders' pictures count in the process's picture cache.
    explicit StreamPool(PoolLimits limits, bool tellCache = false);
    StreamPool(const StreamPool&) = delete;
    StreamPool& operator=(const StreamPool&) = delete;

    class Entry;
    /// A member's place in the pool, from Join until it is destroyed (which waits while
    /// the pool lets the member go).
    class Membership {
    public:
        Membership() = default;
        Membership(StreamPool* pool, std::shared_ptr<Entry> entry) : m_pool(pool), m_entry(std::move(entry)) {}
        Membership(Membership&&) noexcept = default;
        Membership& operator=(Membership&&) noexcept;
        ~Membership();
        Entry* Get() const { return m_entry.get(); }

    private:
        StreamPool* m_pool = nullptr;
        std::shared_ptr<Entry> m_entry;
    };

    /// What an operation did with the member, for the order members go in.
    enum class Use {
        kPositioned,  ///< moved to a position (a seek): about to be read
        kRead,        ///< read: it plays, and is behind the playhead once idle
        kOther,       ///< neither (the order is kept)
    };

    Membership Join(PoolMember* member);
    /// An operation on the member begins: the member is not let go until End. Waits while
    /// the pool lets it go on another thread. Returns whether the member is open.
    bool Begin(Entry* entry);
    void End(Entry* entry, Use use);
    /// Before the member (in use) opens: makes room for `wanted` by letting others go and
    /// counts it as open. Returns the decoder threads the member may start (at most
    /// wanted.threads, at least 1: the caller's own thread).
    int Reserve(Entry* entry, PoolCost wanted);
    /// Lets one member go (not `keep`), in the order above, when one can go: for an open
    /// that found no descriptor left (the host's own files use them too).
    bool LetGoOne(Entry* keep);
    /// The member's cost once opened (when it differs from what was reserved), or that it
    /// closed by itself (a failed open, or nothing held any more): cost {}.
    void Update(Entry* entry, PoolCost cost);

    PoolStatistics Statistics() const;
    PoolLimits Limits() const { return m_limits; }

private:
    bool OverLocked() const;
    Entry* VictimLocked(const Entry* keep, bool forInput) const;
    bool LetGoLocked(const Entry* keep, bool forInput, std::unique_lock<std::mutex>& hold);
    void AddLocked(const PoolCost& cost, int sign);
    void Leave(Entry* entry);
    std::uint64_t ReservedLocked() const;
    int ShareLocked(int wanted) const;
    void UnlockAndTellCache(std::unique_lock<std::mutex>& hold);

    const PoolLimits m_limits;
    const bool m_bTellCache;
    mutable std::mutex m_lock;  // never held while a member is let go or opens
    std::condition_variable m_changed;
    std::list<std::shared_ptr<Entry>> m_entries;
    int m_inputs = 0, m_threads = 0;  // of the open members
    std::uint64_t m_bytes = 0;
    std::uint64_t m_tick = 0;
    PoolStatistics m_stats;
};

/// The bounds a value of each variable gives: unset (null) gives the default; a value
/// that is not a count (or byte count) logs a warning naming the variable and uses the
/// default.
PoolLimits PoolLimitsFrom(const char* inputs, const char* decoderBytes, const char* threads, std::uint64_t cacheBound);

/// The decoders' bound when the variable is unset: half the picture cache's bound, at
/// least 512 MiB.
std::uint64_t DefaultDecoderBytes(std::uint64_t cacheBound);

/// The names of the variables.
constexpr const char* kOpenInputsVariable = "MOX_READER_OPEN_INPUTS";
constexpr const char* kDecoderBytesVariable = "MOX_READER_DECODER_BYTES";
constexpr const char* kDecoderThreadsVariable = "MOX_DECODER_THREADS";

}  // namespace moxrt::media
