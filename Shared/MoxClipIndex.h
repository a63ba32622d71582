// The index a timeline keeps with its clip set: what each clip's place was when it joined
// the set, the clips that meet a frame range and the clip of an identifier, each found in
// O(log N) (plus the clips found) instead of a walk over every clip.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "mox/IMoxTimeline.h"
#include "mox/MoxTypes.h"

namespace moxshared {

/// A clip's key in the set and its extent on the parent, as the clip set reads them:
/// level and position (0 when missing), the length of its frame range (the empty range
/// [0, -1] when missing) in the set's 32-bit rule, and its identifier.
struct MoxClipFacts {
    std::int32_t level = 0;
    std::int32_t position = 0;
    std::int64_t length = 0;
    GUID id{};
    bool hasId = false;

    /// The last frame it covers: position + length - 1 (position - 1 when empty).
    std::int64_t Last() const { return std::int64_t{position} + length - 1; }
};

/// Reads the facts of a clip from its properties and its GetId.
MoxClipFacts ReadClipFacts(IMoxTimelineBase* clip);

/// Built from the facts of the set (one entry per clip, in set order) on the first query
/// after Invalidate; every edit of the set and every change of a clip's place invalidates
/// it. Not thread-safe: the clip set's lock guards it.
class MoxClipIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void Invalidate() { m_bBuilt = false; }
    /// Set indices, ascending, of the clips whose extent [position, Last()] meets
    /// [first, last].
    void Overlapping(const std::vector<MoxClipFacts>& facts, std::int64_t first, std::int64_t last,
                     std::vector<std::size_t>* out);
    /// Set index of the first clip (in set order) that had the identifier, or npos.
    std::size_t FindId(const std::vector<MoxClipFacts>& facts, const GUID& id);

private:
    struct Entry {
        std::int64_t start, last;
        std::size_t index;
    };
    struct GuidHash {
        std::size_t operator()(const GUID& id) const;
    };
    struct GuidEqual {
        bool operator()(const GUID& a, const GUID& b) const;
    };
    void Build(const std::vector<MoxClipFacts>& facts);
    void Collect(std::size_t node, std::size_t begin, std::size_t end, std::size_t limit, std::int64_t first,
                 std::vector<std::size_t>* out) const;

    bool m_bBuilt = false;
    std::vector<Entry> m_byStart;         // ascending by start
    std::vector<std::int64_t> m_maxLast;  // a tree over m_byStart: the largest last of each span
    std::unordered_map<GUID, std::size_t, GuidHash, GuidEqual> m_byId;
};

}  // namespace moxshared
