// The pool's bookkeeping: members in a list with their state; room is made by letting
// members go, outside the lock, while they are marked so that nobody uses them meanwhile.
#include "media/StreamPool.h"
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include "cache/CacheBound.h"
#include "cache/PictureCache.h"
#include "compat/text.h"
#include "mox/MoxLogger.h"

namespace moxrt::media {

class StreamPool::Entry {
public:
    explicit Entry(PoolMember* m) : member(m) {}
    PoolMember* member;
    PoolCost cost;           // what it holds while open
    bool open = false;       // counted in the totals
    bool lettingGo = false;  // the pool is letting it go (outside the lock)
    bool read = false;       // read since it was last positioned: played
    int busy = 0;            // operations in progress
    std::uint64_t lastUse = 0;
    std::chrono::steady_clock::time_point lastRead{};
};

namespace {

constexpr int kDefaultInputs = 32;
constexpr int kDefaultThreads = 48;
// A picture stream read this recently is the one playing now (a frame is 17-42 ms).
constexpr std::chrono::milliseconds kPlayingNow{100};

void Warn(const char* variable, const char* value, const std::wstring& meaning, const std::wstring& fallback) {
    const std::wstring name = compat::FromUtf8(variable), text = compat::FromUtf8(value);
    MOX_LOG(MoxLogLevel::kWarning, L"reader pool: %s=\"%s\" is not %s; using %s", name.c_str(), text.c_str(),
            meaning.c_str(), fallback.c_str());
}

/// A count of at least 1 (decimal digits only), or the default with a warning.
int CountFrom(const char* variable, const char* value, int fallback) {
    if (!value) return fallback;
    const std::string text = value;
    const bool digits = !text.empty() && text.size() <= 9 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int n = digits ? std::stoi(text) : 0;
    if (n >= 1) return n;
    Warn(variable, value, L"a count of at least 1", std::to_wstring(fallback));
    return fallback;
}

std::uint64_t BytesFrom(const char* variable, const char* value, std::uint64_t fallback) {
    if (!value) return fallback;
    if (const auto bytes = cache::ParseBytes(value)) return *bytes;
    Warn(variable, value, L"a byte count (like 536870912, 512M or 2G)", std::to_wstring(fallback) + L" bytes");
    return fallback;
}

}  // namespace

// Half the cache's bound, and never so little that a clip's decoders (a 1080p picture
// stream with all its threads and its sound, two of them in a crossfade) push each other
// out when the cache is small or off.
std::uint64_t DefaultDecoderBytes(std::uint64_t cacheBound) {
    constexpr std::uint64_t kLeast = std::uint64_t{512} << 20;
    return std::max(cacheBound / 2, kLeast);
}

PoolLimits PoolLimitsFrom(const char* inputs, const char* decoderBytes, const char* threads, std::uint64_t cacheBound) {
    PoolLimits limits;
    limits.inputs = CountFrom(kOpenInputsVariable, inputs, kDefaultInputs);
    limits.decoderBytes = BytesFrom(kDecoderBytesVariable, decoderBytes, DefaultDecoderBytes(cacheBound));
    limits.threads = CountFrom(kDecoderThreadsVariable, threads, kDefaultThreads);
    return limits;
}

StreamPool& StreamPool::Process() {
    static auto* pool = new StreamPool(
        PoolLimitsFrom(std::getenv(kOpenInputsVariable), std::getenv(kDecoderBytesVariable),
                       std::getenv(kDecoderThreadsVariable), cache::PictureCache::Process().Statistics().capacity),
        true);  // the cache's bound, its variable read once
    return *pool;
}

StreamPool::StreamPool(PoolLimits limits, bool tellCache) : m_limits(limits), m_bTellCache(tellCache) {}

StreamPool::Membership& StreamPool::Membership::operator=(Membership&& other) noexcept {
    if (this != &other) {
        if (m_pool && m_entry) m_pool->Leave(m_entry.get());
        m_pool = other.m_pool;
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

StreamPool::Membership::~Membership() {
    if (m_pool && m_entry) m_pool->Leave(m_entry.get());
}

StreamPool::Membership StreamPool::Join(PoolMember* member) {
    auto entry = std::make_shared<Entry>(member);
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back(entry);
    ++m_stats.members;
    return Membership(this, std::move(entry));
}

void StreamPool::Leave(Entry* entry) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [entry] { return !entry->lettingGo; });
    if (entry->open) AddLocked(entry->cost, -1);
    entry->open = false;
    m_entries.remove_if([entry](const std::shared_ptr<Entry>& e) { return e.get() == entry; });
    --m_stats.members;
    UnlockAndTellCache(hold);
}

bool StreamPool::Begin(Entry* entry) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [entry] { return !entry->lettingGo; });
    ++entry->busy;
    return entry->open;
}

void StreamPool::End(Entry* entry, Use use) {
    std::lock_guard<std::mutex> hold(m_lock);
    --entry->busy;
    entry->lastUse = ++m_tick;
    if (use == Use::kRead) {
        entry->read = true;
        entry->lastRead = std::chrono::steady_clock::now();
    }
    if (use == Use::kPositioned) entry->read = false;
}

void StreamPool::AddLocked(const PoolCost& cost, int sign) {
    const std::uint64_t bytes = cost.Bytes();
    m_inputs += sign * cost.inputs;
    m_threads += sign * cost.threads;
    m_bytes = sign > 0 ? m_bytes + bytes : m_bytes - std::min(m_bytes, bytes);
    m_stats.open += sign;
}

bool StreamPool::OverLocked() const {
    return m_inputs > m_limits.inputs || m_threads > m_limits.threads || m_bytes > m_limits.decoderBytes;
}

// Played members before those about to play (only for an input); among the played the
// least recently used first, among those about to play the most recently positioned.
StreamPool::Entry* StreamPool::VictimLocked(const Entry* keep, bool forInput) const {
    const auto now = std::chrono::steady_clock::now();
    Entry* best = nullptr;
    for (const auto& e : m_entries) {
        if (e.get() == keep || !e->open || e->busy > 0 || e->lettingGo) continue;
        if (!forInput && (e->cost.picture == 0 || !e->read || now - e->lastRead < kPlayingNow)) continue;
        if (!best || (e->read && !best->read)) {
            best = e.get();
            continue;
        }
        if (e->read != best->read) continue;
        // Behind the playhead the one played longest ago, ahead of it the one positioned
        // last (the farthest ahead: clips are positioned as they come near).
        if (e->read ? e->lastUse < best->lastUse : e->lastUse > best->lastUse) best = e.get();
    }
    return best;
}

bool StreamPool::LetGoLocked(const Entry* keep, bool forInput, std::unique_lock<std::mutex>& hold) {
    Entry* victim = VictimLocked(keep, forInput);
    if (!victim) return false;
    victim->lettingGo = true;  // nobody begins with it, nobody else lets it go
    hold.unlock();
    victim->member->LetGo();
    hold.lock();
    AddLocked(victim->cost, -1);
    victim->open = victim->lettingGo = false;
    ++m_stats.letGo;
    m_changed.notify_all();
    return true;
}

bool StreamPool::LetGoOne(Entry* keep) {
    std::unique_lock<std::mutex> hold(m_lock);
    const bool went = LetGoLocked(keep, true, hold);
    UnlockAndTellCache(hold);
    return went;
}

// Threads as the budget allows: an even share among the decoders that stay open, this
// one and those in use or about to play (the played ones go first when threads are
// short). Measured on 1080p H.264 clips of 6 frames, each opened and positioned anew:
// 1 thread 5.8 ms a frame, 2 4.6, 4 3.8, 16 3.0 from a keyframe; 20.0, 16.4, 11.3, 4.9
// from mid-group. More threads never made a short clip slower, so a decoder takes all
// its share.
int StreamPool::ShareLocked(int wanted) const {
    int sharing = 1;
    for (const auto& e : m_entries) sharing += e->open && e->cost.threads > 0 && (e->busy > 0 || !e->read) ? 1 : 0;
    return std::clamp(m_limits.threads / sharing, 1, wanted);
}

int StreamPool::Reserve(Entry* entry, PoolCost wanted) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (entry->open) return std::max(1, entry->cost.threads);  // reserved meanwhile by another use
    if (wanted.threads > 1) wanted.threads = ShareLocked(wanted.threads);
    if (wanted.threads <= 1) wanted.threads = 0;
    // Counted first, so that a use of the same member on another thread finds it open.
    entry->cost = wanted;
    entry->open = true;
    AddLocked(wanted, +1);
    ++m_stats.opens;
    while (OverLocked() && LetGoLocked(entry, m_inputs > m_limits.inputs, hold)) {
    }
    // Nothing more can go: the threads left, at least the caller's own.
    if (m_threads > m_limits.threads && entry->cost.threads > 0) {
        AddLocked(entry->cost, -1);
        const int left = m_limits.threads - m_threads;
        entry->cost.threads = left > 1 ? left : 0;
        AddLocked(entry->cost, +1);
    }
    const int threads = std::max(1, entry->cost.threads);
    UnlockAndTellCache(hold);
    return threads;
}

void StreamPool::Update(Entry* entry, PoolCost cost) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (entry->open) AddLocked(entry->cost, -1);
    entry->open = cost.inputs > 0 || cost.Bytes() > 0 || cost.threads > 0;
    entry->cost = cost;
    if (entry->open) AddLocked(cost, +1);
    UnlockAndTellCache(hold);
}

// The pictures of every open decoder but the largest count in the cache's bound (with
// one decoder open, as with one file, the cache keeps its whole bound).
std::uint64_t StreamPool::ReservedLocked() const {
    std::uint64_t pictures = 0, largest = 0;
    for (const auto& e : m_entries) {
        if (!e->open || e->cost.picture == 0) continue;
        const std::uint64_t b = e->cost.Bytes();
        pictures += b;
        largest = std::max(largest, b);
    }
    return pictures - largest;
}

void StreamPool::UnlockAndTellCache(std::unique_lock<std::mutex>& hold) {
    const std::uint64_t reserved = ReservedLocked();
    hold.unlock();
    if (m_bTellCache) cache::PictureCache::Process().SetReserved(reserved);  // a leaf lock of its own
}

PoolStatistics StreamPool::Statistics() const {
    std::lock_guard<std::mutex> hold(m_lock);
    PoolStatistics s = m_stats;
    s.inputs = m_inputs;
    s.threads = m_threads;
    s.bytes = m_bytes;
    return s;
}

}  // namespace moxrt::media
