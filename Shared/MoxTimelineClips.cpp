// CMoxTimelineBase: the ordered clip set (level, position, address), editing, lookups
// by identifier and frame range, the length computation and the render format.
#include <algorithm>
#include <functional>
#include <utility>
#include "MoxTimelineBase.h"
#include "MoxTimelineDetail.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"
#include "values/MoxSingleLock.h"

using namespace moxshared;

namespace {

// The timeline (its outer IUnknown) that a clip is joining on this thread: while the
// clip takes its format, what it would tell that parent is read back by the parent.
thread_local const IUnknown* t_joining = nullptr;

struct JoiningScope {
    explicit JoiningScope(const IUnknown* parent) : outer(std::exchange(t_joining, parent)) {}
    ~JoiningScope() { t_joining = outer; }
    JoiningScope(const JoiningScope&) = delete;
    JoiningScope& operator=(const JoiningScope&) = delete;
    const IUnknown* const outer;
};

// A clip's place in the set: its level, then its position, then its address. The
// key lives in the clip's own properties, so a clip whose key changes leaves the set
// and is appended again (the move handlers); nothing else re-sorts it. The set keeps
// each clip's key as read when it joined (its facts), so an ordered search reads none.
struct ClipKey {
    std::int32_t level;
    std::int32_t position;
    const IMoxTimelineBase* address;

    bool operator<(const ClipKey& o) const {
        if (level != o.level) return level < o.level;
        if (position != o.position) return position < o.position;
        return std::less<const IMoxTimelineBase*>()(address, o.address);
    }
};

ClipKey KeyOf(const MoxClipFacts& facts, const IMoxTimelineBase* clip) {
    return ClipKey{facts.level, facts.position, clip};
}

void RefreshClip(IMoxTimelineBase* clip) {
    if (CMoxComPtr<IMoxTimelineInfo> info = As<IMoxTimelineInfo>(clip, IID_IMoxTimelineInfo)) info->Refresh();
}

/// The identity of an object (its IUnknown), compared without keeping a reference.
IUnknown* IdentityOf(IUnknown* object) {
    const CMoxComPtr<IUnknown> identity = As<IUnknown>(object, IID_IUnknown);
    return identity.Get();
}

}  // namespace

bool CMoxTimelineBase::ContainsInChain(IMoxTimelineBase* clip) {
    // A timeline that became its own clip, directly or through its parents, would
    // make every walk over the clips (sizes, rates) recurse without end.
    IUnknown* const target = IdentityOf(clip);
    IUnknown* node = GetOwner();
    for (int depth = 0; node && depth < kMaxNesting; ++depth) {
        if (IdentityOf(node) == target) return true;
        const CMoxComPtr<IMoxService> service = As<IMoxService>(node, IID_IMoxService);
        node = service ? service->GetParent() : nullptr;
    }
    return false;
}

std::vector<CMoxComPtr<IMoxTimelineBase>> CMoxTimelineBase::SnapshotClips() {
    CMoxSingleLock lock(m_clipsLock.get());
    return m_clips;
}

void CMoxTimelineBase::FreshenClipFacts() {
    if (!m_bClipFactsStale.exchange(false)) return;
    for (std::size_t i = 0; i < m_clips.size(); ++i) m_clipFacts[i] = ReadClipFacts(m_clips[i].Get());
    m_clipIndex.Invalidate();
}

std::size_t CMoxTimelineBase::FindClip(IMoxTimelineBase* clip) {
    if (!clip || !m_clipAddresses.count(clip)) return MoxClipIndex::npos;
    // By its key first; a set whose order went stale (a place changed behind its back)
    // is walked.
    const ClipKey key = KeyOf(ReadClipFacts(clip), clip);
    std::size_t low = 0, high = m_clips.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (KeyOf(m_clipFacts[middle], m_clips[middle].Get()) < key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_clips.size() && m_clips[low].Get() == clip) return low;
    for (std::size_t i = 0; i < m_clips.size(); ++i)
        if (m_clips[i].Get() == clip) return i;
    return MoxClipIndex::npos;
}

HRESULT CMoxTimelineBase::InsertClip(IMoxTimelineBase* clip) {
    CMoxSingleLock lock(m_clipsLock.get());
    if (m_clipAddresses.count(clip)) return MOX_E_CLIPEXISTS;
    FreshenClipFacts();
    const MoxClipFacts facts = ReadClipFacts(clip);
    const ClipKey key = KeyOf(facts, clip);
    std::size_t at = 0;
    for (std::size_t high = m_clips.size(); at < high;) {  // the first clip after key
        const std::size_t middle = at + (high - at) / 2;
        if (key < KeyOf(m_clipFacts[middle], m_clips[middle].Get()))
            high = middle;
        else
            at = middle + 1;
    }
    const auto offset = static_cast<std::ptrdiff_t>(at);
    m_clipAddresses.insert(clip);
    try {
        m_clipFacts.insert(m_clipFacts.begin() + offset, facts);
        m_clips.insert(m_clips.begin() + offset, CMoxComPtr<IMoxTimelineBase>(clip));
    } catch (...) {
        if (m_clipFacts.size() > m_clips.size()) m_clipFacts.erase(m_clipFacts.begin() + offset);
        m_clipAddresses.erase(clip);
        throw;
    }
    m_clipIndex.Invalidate();
    if (CMoxComPtr<IMoxService> service = As<IMoxService>(clip, IID_IMoxService)) service->SetParent(GetOwner());
    SetRendersDirty(true);
    return S_OK;
}

HRESULT CMoxTimelineBase::AppendClip(IMoxTimelineBase* clip) {
    if (!clip) return E_INVALIDARG;
    return MoxGuarded([&]() -> HRESULT {
        const HRESULT hr = ContainsInChain(clip) ? E_INVALIDARG : InsertClip(clip);
        if (FAILED(hr)) {
            MOX_LOG(MoxLogLevel::kError, L"Invalid clip, failed to append ");
            return hr;
        }
        {
            // What the clip does with the format (a rate rescales its position) is read
            // back below, once, rather than told by the clip for every value.
            const JoiningScope joining(GetOwner());
            CopyRenderFormat(clip);
            RefreshClip(clip);
        }
        ReadFactsAgain(clip);
        ExtendLength(clip);
        Refresh();
        return S_OK;
    });
}

void CMoxTimelineBase::ForgetParent(IMoxTimelineBase* clip) {
    // The clip holds its parent without a reference: once it leaves this set it must
    // not keep pointing here, or a later move of it would reach a freed timeline.
    CMoxComPtr<IMoxService> service = As<IMoxService>(clip, IID_IMoxService);
    if (service && service->GetParent() == GetOwner()) service->SetParent(nullptr);
}

HRESULT CMoxTimelineBase::RemoveClip(IMoxTimelineBase* clip) {
    return MoxGuarded([&]() -> HRESULT {
        CMoxSingleLock lock(m_clipsLock.get());
        HRESULT hr = E_INVALIDARG;
        const std::size_t at = FindClip(clip);
        if (at != MoxClipIndex::npos) {
            const CMoxComPtr<IMoxTimelineBase> removed = m_clips[at];  // alive until the clip is told
            const auto offset = static_cast<std::ptrdiff_t>(at);
            m_clips.erase(m_clips.begin() + offset);
            m_clipFacts.erase(m_clipFacts.begin() + offset);
            m_clipIndex.Invalidate();
            m_clipAddresses.erase(clip);
            ForgetParent(clip);
            RefreshClip(clip);
            SetRendersDirty(true);
            hr = S_OK;
        }
        RecomputeLength();
        return hr;
    });
}

void CMoxTimelineBase::ReleaseAllClips() {
    CMoxSingleLock lock(m_clipsLock.get());
    std::vector<CMoxComPtr<IMoxTimelineBase>> clips;
    clips.swap(m_clips);
    m_clipFacts.clear();
    m_clipIndex.Invalidate();
    m_clipAddresses.clear();
    m_bClipsEndKnown = false;  // the length itself stays as it was
    for (const auto& clip : clips) ForgetParent(clip.Get());
}

HRESULT CMoxTimelineBase::RemoveAllClips() {
    return MoxGuarded([&]() -> HRESULT {
        ReleaseAllClips();
        SetRendersDirty(true);
        return S_OK;
    });
}

HRESULT CMoxTimelineBase::GetClipCount(std::int32_t* out) {
    if (!out) return E_INVALIDARG;
    CMoxSingleLock lock(m_clipsLock.get());
    *out = static_cast<std::int32_t>(m_clips.size());
    return S_OK;
}

HRESULT CMoxTimelineBase::Reserved7() { return S_OK; }

HRESULT CMoxTimelineBase::GetClipById(const GUID* id, IMoxTimelineBase** out) {
    if (!id || !out) return E_INVALIDARG;
    return MoxGuarded([&]() -> HRESULT {
        CMoxSingleLock lock(m_clipsLock.get());
        FreshenClipFacts();
        const auto answer = [&](std::size_t i) {
            *out = m_clips[i].Get();
            m_clips[i]->AddRef();
            return S_OK;
        };
        // The index knows the identifier each clip had when it joined the set. The clip
        // found is asked again; one whose identifier changed since sends the lookup the
        // long way, through every clip in set order.
        const std::size_t found = m_clipIndex.FindId(m_clipFacts, *id);
        GUID clipId{};
        if (found != MoxClipIndex::npos && SUCCEEDED(m_clips[found]->GetId(&clipId)) && IsEqualGUID(clipId, *id))
            return answer(found);
        for (std::size_t i = 0; i < m_clips.size(); ++i)
            if (SUCCEEDED(m_clips[i]->GetId(&clipId)) && IsEqualGUID(clipId, *id)) return answer(i);
        return MOX_E_NOTFOUND;
    });
}

HRESULT CMoxTimelineBase::GetClipIds(const MoxRange* frames, std::vector<GUID>* out) {
    if (!out) return E_INVALIDARG;
    out->clear();
    if (!frames || frames->start > frames->end) return E_INVALIDARG;
    return MoxGuarded([&]() -> HRESULT {
        CMoxSingleLock lock(m_clipsLock.get());
        FreshenClipFacts();
        std::vector<std::size_t> hits;
        m_clipIndex.Overlapping(m_clipFacts, frames->start, frames->end, &hits);
        out->reserve(hits.size());
        for (std::size_t i : hits) {
            GUID id{};
            if (SUCCEEDED(m_clips[i]->GetId(&id))) out->push_back(id);
        }
        return S_OK;
    });
}

HRESULT CMoxTimelineBase::Notify(const std::uint32_t* code) {
    if (code && *code == MoxNotify::kRecomputeLength)
        MoxGuarded([&]() -> HRESULT {
            RecomputeLength();
            return S_OK;
        });
    if (code && *code == kNotifyClipPlaceChanged) {
        // No lock: the clip may hold its own, and the order is the parent's before the clip's.
        m_bClipFactsStale.store(true);
        SetRendersDirty(true);
    }
    return S_OK;
}

void CMoxTimelineBase::ReadFactsAgain(IMoxTimelineBase* clip) {
    CMoxSingleLock lock(m_clipsLock.get());
    for (std::size_t i = 0; i < m_clips.size(); ++i) {
        if (m_clips[i].Get() != clip) continue;
        m_clipFacts[i] = ReadClipFacts(clip);
        m_clipIndex.Invalidate();
        return;
    }
}

void CMoxTimelineBase::TellParentPlaceChanged() {
    if (!GetParent() || GetParent() == t_joining) return;  // the parent reads it back itself
    const CMoxComPtr<IMoxTimelineBase> parent = As<IMoxTimelineBase>(GetParent(), IID_IMoxTimelineBase);
    const std::uint32_t code = kNotifyClipPlaceChanged;
    if (parent) parent->Notify(&code);
}

namespace {

/// Where a clip ends on its parent (position + length); nothing for an unbounded range.
bool ClipEnd(IMoxTimelineBase* clip, std::int64_t* end) {
    const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip);
    const MoxRange r = ReadOr(props.Get(), MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, -1});
    if (SameRange(r, MoxCommon::Const::RANGE_INFINITY)) return false;  // unbounded: does not count
    const std::int32_t position = ReadOr<std::int32_t>(props.Get(), MoxKey::Render::kRender_Position, 0);
    *end = std::int64_t{position} + static_cast<std::int32_t>(RangeLength(r));
    return true;
}

}  // namespace

void CMoxTimelineBase::RecomputeLength() {
    if (!m_pStore || !IsPlainTimeline()) return;
    CMoxSingleLock lock(m_clipsLock.get());
    std::int64_t total = 0;
    for (const auto& clip : m_clips) {
        std::int64_t end = 0;
        if (ClipEnd(clip.Get(), &end) && total <= end) total = end;
    }
    m_nClipsEnd = total;
    m_bClipsEndKnown = true;
    StoreLength(total);
}

void CMoxTimelineBase::ExtendLength(IMoxTimelineBase* clip) {
    if (!m_pStore || !IsPlainTimeline()) return;
    CMoxSingleLock lock(m_clipsLock.get());
    if (!m_bClipsEndKnown) return RecomputeLength();
    std::int64_t end = 0;
    if (ClipEnd(clip, &end) && m_nClipsEnd <= end) m_nClipsEnd = end;
    StoreLength(m_nClipsEnd);
}

void CMoxTimelineBase::StoreLength(std::int64_t total) {
    // Written into the store directly: no handler runs and nothing counts as a change.
    const std::int32_t frames = SatInt32(total);
    m_pStore->SetValue(MoxKey::Render::kRender_TotalFrameCount, CMoxValue(static_cast<int>(frames)));
    MoxRange range{};
    if (FAILED(m_pStore->GetRange(MoxKey::Render::kRender_RangFrameNumber, &range)) ||
        SameRange(range, MoxCommon::Const::RANGE_INFINITY))
        return;
    const std::int32_t end = SatInt32(std::int64_t{range.start} + frames - 1);
    if (range.end == end) return;
    range.end = end;
    m_pStore->SetValue(MoxKey::Render::kRender_RangFrameNumber, CMoxValue(range));
    TellParentPlaceChanged();  // this timeline's extent in its parent changed
}

void CMoxTimelineBase::CopyRenderFormat(IMoxTimelineBase* clip) {
    // In this order; the clip's own handlers react to each value.
    IMoxProperties* own = m_pStore;
    const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip);
    if (!props) return;
    props->SetRational(MoxKey::Render::kRender_Framerate,
                       ReadOr(own, MoxKey::Render::kRender_Framerate, MoxRational{0, 1}));
    props->SetInt(MoxKey::Render::kRender_SampleRate, ReadOr<std::int32_t>(own, MoxKey::Render::kRender_SampleRate, 0));
    props->SetSize(MoxKey::Render::kRender_Size, ReadOr(own, MoxKey::Render::kRender_Size, MoxSize{0, 0}));
    props->SetInt(MoxKey::Render::kRender_BitsPerSample,
                  ReadOr<std::int32_t>(own, MoxKey::Render::kRender_BitsPerSample, 0));
    props->SetInt(MoxKey::Render::kRender_Channels, ReadOr<std::int32_t>(own, MoxKey::Render::kRender_Channels, 0));
}

HRESULT CMoxTimelineBase::SyncClipFormats() {
    return MoxGuarded([&]() -> HRESULT {
        CMoxSingleLock lock(m_clipsLock.get());
        const std::vector<CMoxComPtr<IMoxTimelineBase>> clips = m_clips;
        if (clips.empty()) return E_FAIL;
        for (const auto& clip : clips) CopyRenderFormat(clip.Get());
        return S_OK;
    });
}
