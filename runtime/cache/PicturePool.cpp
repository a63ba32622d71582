// The pool's bookkeeping: idle blocks by size and the byte count, under one leaf lock;
// memory is mapped and unmapped outside it.
#include "cache/PicturePool.h"
#include <algorithm>
#include <new>
#include "cache/PictureCache.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace moxrt::cache {
namespace {
using Blocks = std::vector<std::pair<std::uint8_t*, std::size_t>>;

void UnmapAll(const Blocks& blocks) {
    for (const auto& [block, size] : blocks) UnmapBlock(block, size);
}
}  // namespace

#ifdef _WIN32
std::uint8_t* MapBlock(std::size_t size) {
    return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}
// VirtualFree takes a size of 0 with MEM_RELEASE and frees the whole reservation, so the size is
// not needed here.
void UnmapBlock(std::uint8_t* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }
#else
std::uint8_t* MapBlock(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}
void UnmapBlock(std::uint8_t* block, std::size_t size) { munmap(block, size); }
#endif

// With a bound of 512 MiB and 500 MiB of pictures, the room is 12 MiB plus a sixteenth of the
// bound, 32 MiB: 44 MiB. From a bound of 1 GiB up, the extra stays at 64 MiB.
std::uint64_t IdleRoom(const CacheStatistics& cache) {
    if (cache.capacity == 0) return 0;
    // The min keeps the unsigned subtraction from wrapping when the pictures hold more than the
    // bound.
    const std::uint64_t room = cache.capacity - std::min(cache.capacity, cache.bytes);
    return room + std::min<std::uint64_t>(cache.capacity / 16, std::uint64_t{64} << 20);
}

PicturePool& PicturePool::Process() {
    // Never destroyed: pictures may still be let go while the process exits.
    static PicturePool* pool = new PicturePool([] { return IdleRoom(PictureCache::Process().Statistics()); });
    return *pool;
}

PicturePool::PicturePool(Room room) : m_room(std::move(room)) {}

PicturePool::~PicturePool() {
    Blocks all;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        TrimLocked(0, 0, &all);
    }
    UnmapAll(all);
}

std::uint8_t* PicturePool::Take(std::size_t size) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto at = m_sizes.find(size);
        if (at != m_sizes.end() && !at->second.idle.empty()) {
            // Only an exact size matches, and the block given back last goes out first.
            std::uint8_t* block = at->second.idle.back();
            at->second.idle.pop_back();
            m_stats.idleBytes -= size;
            ++m_stats.reused;
            return block;
        }
        ++m_stats.fresh;
    }
    return MapBlock(size);
}

bool PicturePool::FitsLocked(std::size_t size, std::uint64_t room) const { return m_stats.idleBytes + size <= room; }

void PicturePool::Give(std::uint8_t* block, std::size_t size) {
    if (!block) return;
    // Asked before m_lock is taken: the process's pool reads the cache's statistics here, which
    // takes the cache's lock, and m_lock must stay a leaf.
    const std::uint64_t room = m_room();
    Blocks freed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Blocks of other sizes are a picture format no decoder asks for now: they go
        // first, so that the size in use stays warm.
        m_lastGiven = size;
        // Makes place for this block first: with room 100, 90 idle and a size of 20, it trims to
        // 80 and the block then fits exactly. A block larger than the room empties the pool and is
        // itself freed.
        if (!FitsLocked(size, room)) TrimLocked(room > size ? room - size : 0, size, &freed);
        bool kept = false;
        if (FitsLocked(size, room)) {
            try {
                // The bytes are counted only after the push succeeds; if it throws, the count is
                // still right and the block is freed below.
                m_sizes[size].idle.push_back(block);
                m_stats.idleBytes += size;
                kept = true;
            } catch (const std::bad_alloc&) {
            }
        }
        if (!kept) {
            freed.emplace_back(block, size);
            ++m_stats.released;
        }
    }
    UnmapAll(freed);
}

// Drains in three passes, each stopping once idleBytes is down to `keep`: first sizes that are
// neither `spare` nor the last given, then all but `spare`, then `spare` too. Blocks are only
// moved to `out`; the caller unmaps them after letting go of the lock.
void PicturePool::TrimLocked(std::uint64_t keep, std::size_t spare, Blocks* out) {
    const auto drain = [&](std::size_t size, Size& s) {
        while (m_stats.idleBytes > keep && !s.idle.empty()) {
            // Listed before it is popped, so a failed allocation leaves the block idle and still
            // counted.
            out->emplace_back(s.idle.back(), size);
            s.idle.pop_back();
            m_stats.idleBytes -= size;
            ++m_stats.released;
        }
    };
    for (auto& [size, s] : m_sizes)
        if (size != spare && size != m_lastGiven) drain(size, s);
    for (auto& [size, s] : m_sizes)
        if (size != spare) drain(size, s);
    for (auto& [size, s] : m_sizes) drain(size, s);
}

void PicturePool::Trim(std::uint64_t keep) {
    Blocks freed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stats.idleBytes <= keep) return;
        try {
            TrimLocked(keep, 0, &freed);
        } catch (const std::bad_alloc&) {  // what could not be listed stays idle
        }
    }
    UnmapAll(freed);
}

PoolStatistics PicturePool::Statistics() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stats;
}

}  // namespace moxrt::cache
