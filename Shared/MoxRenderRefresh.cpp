// CMoxRenderBase: which child renders matter at a frame. Boundary frames, collection and
// classification into preparing, active and ended children, drawing order, pending seeks.
#include <algorithm>
#include <cmath>
#include "MoxRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

using moxshared::MoxClipPlace;
using moxshared::MsToFrames;
using moxshared::SatInt32;

struct CMoxRenderBase::RefreshContext {
    std::int64_t frame;
    std::int32_t preFrames;
    std::int32_t postFrames;
    std::int32_t openAheadFrames;
    bool clipsChanged;
    bool force;  // a host's seek: the children are sought to the frame after the refresh
    MoxRenderList oldEnded, oldActive, oldPreparing;
    std::vector<MoxWaitingSeek> oldWaiting;
};

namespace {
MoxClipPlace PlaceOf(IUnknown* object) { return moxshared::ReadClipPlace(moxshared::PropertiesOf(object).Get()); }

// Identifiers of all the owner's clips, whatever frames they cover.
HRESULT ListClipIds(IMoxTimelineBase* owner, std::vector<GUID>* ids) {
    if (!owner) return E_FAIL;
    return owner->GetClipIds(&MoxCommon::Const::RANGE_INFINITY, ids);
}

bool SameRate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool WaitsIn(const std::vector<MoxWaitingSeek>& list, IMoxRender* render) {
    for (const auto& entry : list)
        if (entry.pRender.Get() == render) return true;
    return false;
}

// The queued seeks of a child that left the prepare list are of no use any more.
void WithdrawSeeks(IMoxRender* child) {
    if (IMoxPrepareExecutor* executor = g_pPrepareExecutor.load()) executor->Withdraw(child);
}
}  // namespace

HRESULT CMoxRenderBase::BuildBoundaryFrames() {
    m_boundaryFrames.clear();
    const MoxRange range = ReadOwnRange();
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    std::vector<GUID> ids;
    const HRESULT hr = ListClipIds(owner.Get(), &ids);
    if (FAILED(hr)) return hr;
    // The children are classified with the owner's rate: where its rolls begin and end is
    // a boundary too when a clip counts at another rate, or a frame between boundaries
    // could need a classification that no boundary asks for.
    const double ownFps = moxshared::ReadFps(GetOwnerProperties().Get());
    const auto add = [&](const MoxClipPlace& place, double fps) {
        const std::int64_t preStart = static_cast<std::int64_t>(place.position) - MsToFrames(m_nPrerollMs, fps);
        const std::int64_t postEnd = place.End() + MsToFrames(m_nPostrollMs, fps);
        for (std::int64_t value : {static_cast<std::int64_t>(place.position), place.End(),
                                   std::max<std::int64_t>(0, preStart), std::min<std::int64_t>(range.end, postEnd)})
            m_boundaryFrames.push_back(SatInt32(value));
    };
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        if (FAILED(owner->GetClipById(&id, clip.Out())) || !clip) continue;
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(clip.Get());
        const MoxClipPlace place = moxshared::ReadClipPlace(props.Get());
        const double fps = moxshared::ReadFps(props.Get());
        add(place, fps);
        if (MsToFrames(m_nPrerollMs, fps) != MsToFrames(m_nPrerollMs, ownFps) ||
            MsToFrames(m_nPostrollMs, fps) != MsToFrames(m_nPostrollMs, ownFps))
            add(place, ownFps);
    }
    std::sort(m_boundaryFrames.begin(), m_boundaryFrames.end());
    m_boundaryFrames.erase(std::unique(m_boundaryFrames.begin(), m_boundaryFrames.end()), m_boundaryFrames.end());
    return S_OK;
}

void CMoxRenderBase::CollectNewRenders(RefreshContext& ctx, MoxRenderList* fresh) {
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    if (!owner) return;
    // The clips that cover the frame or start within the pre-roll are those that meet
    // [frame, frame + preFrames]: the owner's index finds them without the others.
    const MoxRange window{SatInt32(ctx.frame), SatInt32(ctx.frame + std::max(0, ctx.preFrames))};
    std::vector<GUID> ids;
    if (FAILED(owner->GetClipIds(&window, &ids)) && FAILED(ListClipIds(owner.Get(), &ids))) return;
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        if (FAILED(owner->GetClipById(&id, clip.Out())) || !clip) continue;
        const MoxClipPlace place = PlaceOf(clip.Get());
        const bool startsSoon = ctx.frame < place.position && place.position <= ctx.frame + ctx.preFrames;
        if (!place.Covers(ctx.frame) && !startsSoon) continue;
        CMoxComPtr<IMoxRender> render;
        GetClipRender(&render, clip.Get());
        if (!render || MoxListHolds(ctx.oldActive, render.Get()) || MoxListHolds(ctx.oldEnded, render.Get()) ||
            MoxListHolds(ctx.oldPreparing, render.Get()))
            continue;
        fresh->push_back(std::move(render));
    }
}

// Whether the child's timeline is still one of the owner's clips: looked up by its
// identifier in the owner's index.
bool CMoxRenderBase::IsOwnedClip(IMoxRender* child) {
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    CMoxComPtr<IMoxTimelineBase> childTimeline;
    child->QueryInterface(IID_IMoxTimelineBase, childTimeline.OutVoid());
    GUID id{};
    if (!owner || !childTimeline || FAILED(childTimeline->GetId(&id))) return false;
    CMoxComPtr<IMoxTimelineBase> clip;
    return SUCCEEDED(owner->GetClipById(&id, clip.Out())) && clip.Get() == childTimeline.Get();
}

void CMoxRenderBase::PrepareSoon(RefreshContext& ctx, IMoxRender* child, std::int64_t start) {
    if (start - ctx.frame <= ctx.openAheadFrames)
        m_pendingSeeks.push_back(MoxRenderSeek{CMoxComPtr<IMoxRender>(child), 0});
    else
        m_waitingSeeks.push_back(MoxWaitingSeek{CMoxComPtr<IMoxRender>(child), start});
}

void CMoxRenderBase::BringToFrame(IMoxRender* child, std::int32_t local) {
    WithdrawSeeks(child);
    std::int32_t scratch = MoxCommon::Const::FRAMEINDEX_MIN;
    if (child->GetPosition() != local) child->Seek(local, &scratch);
}

void CMoxRenderBase::StartPlaying(RefreshContext& ctx, IMoxRender* child, std::int64_t position) {
    if (ctx.force || !MoxListHolds(ctx.oldPreparing, child)) return;
    // A seek still queued would move the child back after it has started to play.
    BringToFrame(child, SatInt32(ctx.frame - position));
}

void CMoxRenderBase::ClassifyRender(RefreshContext& ctx, IMoxRender* child) {
    const bool wasPreparing = MoxListHolds(ctx.oldPreparing, child);
    if (ctx.clipsChanged && !IsOwnedClip(child)) {
        if (wasPreparing) WithdrawSeeks(child);
        child->Close();
        return;
    }
    const MoxClipPlace place = PlaceOf(child);
    const std::int64_t frame = ctx.frame;
    if (frame < place.position && place.position <= frame + ctx.preFrames) {
        m_preparingRenders.emplace_back(child);
        // Brought to its first frame once, when its clip comes within the open-ahead
        // distance; until then it holds no open input.
        if (!wasPreparing || WaitsIn(ctx.oldWaiting, child)) PrepareSoon(ctx, child, place.position);
        return;
    }
    if (wasPreparing) WithdrawSeeks(child);
    if (frame >= place.position && frame < place.End()) {
        m_activeRenders.emplace_back(child);
        StartPlaying(ctx, child, place.position);
        return;
    }
    if (place.End() <= frame && frame - ctx.postFrames < place.End()) {
        m_endedRenders.emplace_back(child);
        return;
    }
    child->Close();
    child->Control(MoxControl::kControl_Closed, static_cast<std::intptr_t>(frame), nullptr);
}

// Orders by level, then position. The address settles ties, because std::sort is not stable and
// equal children could otherwise swap places between passes over the same list.
void CMoxRenderBase::SortActiveRenders() {
    struct Keyed {
        std::int32_t level, position;
        std::uintptr_t address;
        CMoxComPtr<IMoxRender> render;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_activeRenders.size());
    for (auto& child : m_activeRenders) {
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(child.Get());
        // Braced initialisers run left to right, so the address is read before the move empties
        // the child's holder.
        keyed.push_back(Keyed{moxshared::ReadInt(props.Get(), MoxKey::Base::kLevel),
                              moxshared::ReadInt(props.Get(), MoxKey::Render::kRender_Position),
                              reinterpret_cast<std::uintptr_t>(child.Get()), std::move(child)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.level != b.level) return a.level < b.level;
        if (a.position != b.position) return a.position < b.position;
        return a.address < b.address;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) m_activeRenders[i] = std::move(keyed[i].render);
}

bool CMoxRenderBase::NeedsClassifying(std::int64_t frame) const {
    if (m_nClassifiedFrame == INT64_MIN || m_bClassifiedInRange != m_bInRange) return true;
    if (std::binary_search(m_boundaryFrames.begin(), m_boundaryFrames.end(), frame)) return true;
    // A boundary passed over (an advance by several frames, a step back) changes the
    // lists as one stopped at would.
    const std::int64_t low = std::min(frame, m_nClassifiedFrame), high = std::max(frame, m_nClassifiedFrame);
    const auto next = std::upper_bound(m_boundaryFrames.begin(), m_boundaryFrames.end(), low,
                                       [](std::int64_t value, std::int32_t b) { return value < b; });
    return next != m_boundaryFrames.end() && *next <= high;
}

void CMoxRenderBase::ClassifyAll(std::int64_t frame, bool force, bool clipsChanged) {
    const double fps = moxshared::ReadFps(GetOwnerProperties().Get());
    RefreshContext ctx{frame,
                       MsToFrames(m_nPrerollMs, fps),
                       MsToFrames(m_nPostrollMs, fps),
                       MsToFrames(m_nOpenAheadMs, fps),
                       clipsChanged,
                       force,
                       {},
                       {},
                       {},
                       {}};
    ctx.oldEnded.swap(m_endedRenders);
    ctx.oldActive.swap(m_activeRenders);
    ctx.oldPreparing.swap(m_preparingRenders);
    ctx.oldWaiting.swap(m_waitingSeeks);
    MoxRenderList fresh;
    if (m_bInRange) CollectNewRenders(ctx, &fresh);
    for (const MoxRenderList* list : {&fresh, &ctx.oldEnded, &ctx.oldActive, &ctx.oldPreparing})
        for (const auto& child : *list) ClassifyRender(ctx, child.Get());
    SortActiveRenders();
    m_nClassifiedFrame = frame;
    m_bClassifiedInRange = m_bInRange;
}

void CMoxRenderBase::PromoteWaitingSeeks(std::int64_t frame) {
    if (m_waitingSeeks.empty()) return;
    const std::int32_t distance = MsToFrames(m_nOpenAheadMs, moxshared::ReadFps(GetOwnerProperties().Get()));
    auto keep = m_waitingSeeks.begin();
    for (auto& entry : m_waitingSeeks) {
        if (entry.nStart - frame <= distance)
            m_pendingSeeks.push_back(MoxRenderSeek{std::move(entry.pRender), 0});
        else
            *keep++ = std::move(entry);
    }
    m_waitingSeeks.erase(keep, m_waitingSeeks.end());
}

// Between boundaries the lists stay as they are: a frame whose clips did not change costs
// the visible children and the few waiting ones, whatever the number of clips.
HRESULT CMoxRenderBase::RefreshRenders(std::int32_t frame, bool force) {
    const MoxRange range = ReadOwnRange();
    m_bInRange = range.start <= frame && frame <= range.end;
    const bool clipsChanged = m_bClipsChanged.exchange(false);
    // The boundaries follow from the clips, the own range and the rate: built again when
    // one of those changed, not on every seek (a jump costs what the frame's clips cost).
    const double fps = moxshared::ReadFps(GetOwnerProperties().Get());
    if (clipsChanged || m_boundaryFrames.empty() || range.start != m_boundaryRange.start ||
        range.end != m_boundaryRange.end || !SameRate(fps, m_fBoundaryFps)) {
        const HRESULT hr = BuildBoundaryFrames();
        if (FAILED(hr)) return hr;
        m_boundaryRange = range;
        m_fBoundaryFps = fps;
    }
    if (force || clipsChanged || NeedsClassifying(frame)) ClassifyAll(frame, force, clipsChanged);
    PromoteWaitingSeeks(frame);
    UpdateRenderList(frame);
    FlushPendingSeeks();
    return m_bInRange ? S_OK : E_FAIL;
}

void CMoxRenderBase::FlushPendingSeeks() {
    if (m_pendingSeeks.empty()) return;
    std::vector<MoxRenderSeek> seeks;
    seeks.swap(m_pendingSeeks);
    IMoxPrepareExecutor* executor = g_pPrepareExecutor.load();
    if (executor) {  // video and audio children alike open ahead on the platform's workers
        // The executor takes references of its own to what it keeps; ours go when
        // `seeks` does.
        std::vector<MoxPendingSeek> handed;
        handed.reserve(seeks.size());
        for (const auto& seek : seeks) handed.emplace_back(seek.pRender.Get(), seek.nFrame);
        executor->Submit(&handed);
        return;
    }
    for (const auto& seek : seeks) {
        if (seek.pRender->GetPosition() == seek.nFrame) continue;
        std::int32_t scratch = MoxCommon::Const::FRAMEINDEX_MIN;
        seek.pRender->Seek(seek.nFrame, &scratch);
    }
}
