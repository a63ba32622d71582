// CMoxTimelineBase: the ordered clip set (level, position, address), editing, lookups
// by identifier and frame range, the length computation and the render format.
#include <algorithm>
#include <functional>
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

// A clip's place in the set: its level, then its position, then its address. The
// key lives in the clip's own properties, so a clip whose key changes leaves the set
// and is appended again (the move handlers); nothing else re-sorts it.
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

ClipKey KeyOf(IMoxTimelineBase* clip) {
    const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip);
    return ClipKey{ReadOr<std::int32_t>(props.Get(), MoxKey::Base::kLevel, 0),
                   ReadOr<std::int32_t>(props.Get(), MoxKey::Render::kRender_Position, 0), clip};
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

HRESULT CMoxTimelineBase::InsertClip(IMoxTimelineBase* clip) {
    CMoxSingleLock lock(m_clipsLock.get());
    if (m_clipAddresses.count(clip)) return MOX_E_CLIPEXISTS;
    const ClipKey key = KeyOf(clip);
    const auto at = std::upper_bound(
        m_clips.begin(), m_clips.end(), key,
        [](const ClipKey& k, const CMoxComPtr<IMoxTimelineBase>& c) { return k < KeyOf(c.Get()); });
    m_clipAddresses.insert(clip);
    try {
        m_clips.insert(at, CMoxComPtr<IMoxTimelineBase>(clip));
    } catch (...) {
        m_clipAddresses.erase(clip);
        throw;
    }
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
        CopyRenderFormat(clip);
        RefreshClip(clip);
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
        const auto at = std::find_if(m_clips.begin(), m_clips.end(),
                                     [clip](const CMoxComPtr<IMoxTimelineBase>& c) { return clip && c.Get() == clip; });
        if (at != m_clips.end()) {
            const CMoxComPtr<IMoxTimelineBase> removed = *at;  // alive until the clip is told
            m_clips.erase(at);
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
    CMoxSingleLock lock(m_clipsLock.get());
    for (const auto& clip : m_clips) {
        GUID clipId{};
        if (FAILED(clip->GetId(&clipId)) || !IsEqualGUID(clipId, *id)) continue;
        *out = clip.Get();
        clip->AddRef();
        return S_OK;
    }
    return MOX_E_NOTFOUND;
}

HRESULT CMoxTimelineBase::GetClipIds(const MoxRange* frames, std::vector<GUID>* out) {
    if (!out) return E_INVALIDARG;
    out->clear();
    if (!frames || frames->start > frames->end) return E_INVALIDARG;
    return MoxGuarded([&]() -> HRESULT {
        CMoxSingleLock lock(m_clipsLock.get());
        for (const auto& clip : m_clips) {
            const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip.Get());
            const std::int64_t p = ReadOr<std::int32_t>(props.Get(), MoxKey::Render::kRender_Position, 0);
            const MoxRange r = ReadOr(props.Get(), MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, -1});
            const std::int64_t n = static_cast<std::int32_t>(RangeLength(r));
            GUID id{};
            if (frames->start <= p + n - 1 && frames->end >= p && SUCCEEDED(clip->GetId(&id))) out->push_back(id);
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
    return S_OK;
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
    range.end = SatInt32(std::int64_t{range.start} + frames - 1);
    m_pStore->SetValue(MoxKey::Render::kRender_RangFrameNumber, CMoxValue(range));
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
