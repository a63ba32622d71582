// The clip set's index: entries sorted by where each clip starts, with a tree of the
// furthest end under each span, so that the clips meeting a range are found without
// looking at those that cannot; and the identifiers in a hash map.
#include "MoxClipIndex.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "MoxHelpers.h"
#include "mox/MoxKeys.h"

namespace moxshared {

MoxClipFacts ReadClipFacts(IMoxTimelineBase* clip) {
    MoxClipFacts facts;
    const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip);
    facts.level = ReadOr<std::int32_t>(props.Get(), MoxKey::Base::kLevel, 0);
    facts.position = ReadOr<std::int32_t>(props.Get(), MoxKey::Render::kRender_Position, 0);
    // The set counts a length in 32 bits, as its frame-range listing always has.
    const MoxRange range = ReadOr(props.Get(), MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, -1});
    facts.length = static_cast<std::int32_t>(RangeLength(range));
    facts.hasId = clip && SUCCEEDED(clip->GetId(&facts.id));
    return facts;
}

std::size_t MoxClipIndex::GuidHash::operator()(const GUID& id) const {
    std::uint64_t halves[2];
    std::memcpy(halves, &id, sizeof(halves));
    return static_cast<std::size_t>(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull));
}

bool MoxClipIndex::GuidEqual::operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

void MoxClipIndex::Build(const std::vector<MoxClipFacts>& facts) {
    m_byStart.clear();
    m_byId.clear();
    m_byStart.reserve(facts.size());
    for (std::size_t i = 0; i < facts.size(); ++i) {
        m_byStart.push_back(Entry{facts[i].position, facts[i].Last(), i});
        if (facts[i].hasId) m_byId.emplace(facts[i].id, i);  // the first in set order stays
    }
    std::stable_sort(m_byStart.begin(), m_byStart.end(),
                     [](const Entry& a, const Entry& b) { return a.start < b.start; });
    // Node 1 spans every entry; node n's children are 2n and 2n + 1, each half of its span.
    m_maxLast.assign(4 * std::max<std::size_t>(m_byStart.size(), 1), std::numeric_limits<std::int64_t>::min());
    struct Filler {
        MoxClipIndex* self;
        std::int64_t operator()(std::size_t node, std::size_t begin, std::size_t end) const {
            if (end - begin == 1) return self->m_maxLast[node] = self->m_byStart[begin].last;
            const std::size_t middle = begin + (end - begin) / 2;
            return self->m_maxLast[node] = std::max((*this)(2 * node, begin, middle),
                                                    (*this)(2 * node + 1, middle, end));
        }
    };
    if (!m_byStart.empty()) Filler{this}(1, 0, m_byStart.size());
    m_bBuilt = true;
}

void MoxClipIndex::Collect(std::size_t node, std::size_t begin, std::size_t end, std::size_t limit, std::int64_t first,
                           std::vector<std::size_t>* out) const {
    if (begin >= limit || m_maxLast[node] < first) return;  // starts too late, or ends too early
    if (end - begin == 1) {
        out->push_back(m_byStart[begin].index);
        return;
    }
    const std::size_t middle = begin + (end - begin) / 2;
    Collect(2 * node, begin, middle, limit, first, out);
    Collect(2 * node + 1, middle, end, limit, first, out);
}

void MoxClipIndex::Overlapping(const std::vector<MoxClipFacts>& facts, std::int64_t first, std::int64_t last,
                               std::vector<std::size_t>* out) {
    out->clear();
    if (!m_bBuilt) Build(facts);
    if (m_byStart.empty() || first > last) return;
    // Only the entries that start at or before `last` can meet the range.
    const auto limit = std::upper_bound(m_byStart.begin(), m_byStart.end(), last,
                                        [](std::int64_t value, const Entry& e) { return value < e.start; });
    Collect(1, 0, m_byStart.size(), static_cast<std::size_t>(limit - m_byStart.begin()), first, out);
    std::sort(out->begin(), out->end());
}

std::size_t MoxClipIndex::FindId(const std::vector<MoxClipFacts>& facts, const GUID& id) {
    if (!m_bBuilt) Build(facts);
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? npos : found->second;
}

}  // namespace moxshared
