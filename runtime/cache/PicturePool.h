// Memory for decoded pictures, shared by every decoder of the process: a picture's block,
// once its last reference goes, is kept warm for the next picture of the same size
// instead of going back to the system. Fresh memory costs far more than the decoding that
// writes it (the kernel faults every page in on first touch), and FFmpeg's own pool zeroes
// every buffer it makes and cannot take back the memory of pictures the cache let go.
//
// The blocks kept idle count in the picture cache's byte bound: the pool keeps a block
// only while the cached pictures and the idle blocks together stay within it, and lets
// idle blocks go (other sizes first) when the cache needs the room. A bound of 0 keeps
// nothing idle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace moxrt::cache {

struct CacheStatistics;

struct PoolStatistics {
    std::uint64_t idleBytes = 0;  ///< bytes of the blocks kept for reuse
    std::uint64_t reused = 0;     ///< blocks handed out warm
    std::uint64_t fresh = 0;      ///< blocks taken from the system when none was idle
    std::uint64_t released = 0;   ///< blocks given back to the system
};

class PicturePool {
public:
    /// How many bytes the pool may keep idle now (the bound less what the cache holds).
    using Room = std::function<std::uint64_t()>;

    /// The process's pool, with the room the process's picture cache leaves.
    static PicturePool& Process();

    explicit PicturePool(Room room);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    /// A block of `size` bytes, 64-byte aligned: an idle one (its old contents left) or
    /// fresh memory (zeroed); null when the system has none.
    std::uint8_t* Take(std::size_t size);
    /// A block from Take, no longer used: kept idle when there is room, else freed.
    void Give(std::uint8_t* block, std::size_t size);

    /// Lets idle blocks go until at most `keep` bytes stay idle (other sizes than the
    /// one last given back first).
    void Trim(std::uint64_t keep);
    PoolStatistics Statistics() const;

private:
    struct Size {
        std::vector<std::uint8_t*> idle;
    };
    bool FitsLocked(std::size_t size, std::uint64_t room) const;
    void TrimLocked(std::uint64_t keep, std::size_t spare, std::vector<std::pair<std::uint8_t*, std::size_t>>* out);

    Room m_room;
    mutable std::mutex m_lock;  // a leaf: memory is mapped and unmapped outside it
    std::map<std::size_t, Size> m_sizes;
    std::size_t m_lastGiven = 0;  // the size in use
    PoolStatistics m_stats;
};

/// How many bytes of idle blocks the process's pool may keep beside the picture cache
/// `cache` describes: the room its pictures leave of its bound, and a little more (a
/// sixteenth of the bound, at most 64 MiB), so that a decoder's working pictures stay
/// warm while a full cache lets one picture go for each it keeps. Nothing with caching off.
std::uint64_t IdleRoom(const CacheStatistics& cache);

/// Maps `size` bytes of fresh, zeroed memory (64-byte aligned, pages faulted in as they
/// are first touched). Null when the system has none.
std::uint8_t* MapBlock(std::size_t size);
void UnmapBlock(std::uint8_t* block, std::size_t size);

}  // namespace moxrt::cache
