// CMoxRenderBase: which child renders matter at a frame. Boundary frames, collection and
// classification into preparing, active and ended children, drawing order, pending seeks.
#include <algorithm>
#include "MoxRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

using moxshared::MoxClipPlace;
using moxshared::MsToFrames;
using moxshared::SatInt32;

// State of one reclassification pass. The old lists are the render's own lists swapped out, so
// they keep their children referenced until the pass ends, even a child that is closed and put in
// no new list. The 64-bit frame keeps sums such as frame + preFrames from overflowing.
struct CMoxRenderBase::RefreshContext {
    std::int64_t frame;
    std::int32_t preFrames;
    std::int32_t postFrames;
    bool clipsChanged;
    MoxRenderList oldEnded, oldActive, oldPreparing;
};

namespace {
MoxClipPlace PlaceOf(IUnknown* object) { return moxshared::ReadClipPlace(moxshared::PropertiesOf(object).Get()); }

// Identifiers of all the owner's clips, whatever frames they cover.
HRESULT ListClipIds(IMoxTimelineBase* owner, std::vector<GUID>* ids) {
    // Callers use the owner without a check of their own once this succeeds, so a null owner has
    // to fail here.
    if (!owner) return E_FAIL;
    return owner->GetClipIds(&MoxCommon::Const::RANGE_INFINITY, ids);
}
}  // namespace

HRESULT CMoxRenderBase::BuildBoundaryFrames() {
    // After a failure the list stays empty, which makes the next RefreshRenders build it again;
    // the same happens while the owner has no clips.
    m_boundaryFrames.clear();
    const MoxRange range = ReadOwnRange();
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    std::vector<GUID> ids;
    const HRESULT hr = ListClipIds(owner.Get(), &ids);
    if (FAILED(hr)) return hr;
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        if (FAILED(owner->GetClipById(&id, clip.Out())) || !clip) continue;
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(clip.Get());
        const MoxClipPlace place = moxshared::ReadClipPlace(props.Get());
        const double fps = moxshared::ReadFps(props.Get());
        const std::int64_t preStart = static_cast<std::int64_t>(place.position) - MsToFrames(m_nPrerollMs, fps);
        const std::int64_t postEnd = place.End() + MsToFrames(m_nPostrollMs, fps);
        // A clip at 100 with length 50, and 1000 ms of preroll and postroll at 25 fps, gives 100,
        // 150, 75 and 175. A preroll reaching below zero is cut to 0, and a postroll passing the
        // render's own range is cut to the range end.
        for (std::int64_t value : {static_cast<std::int64_t>(place.position), place.End(),
                                   std::max<std::int64_t>(0, preStart), std::min<std::int64_t>(range.end, postEnd)})
            m_boundaryFrames.push_back(SatInt32(value));
    }
    // unique drops only neighbouring duplicates, and RefreshRenders uses a binary search, so the
    // sort must come first.
    std::sort(m_boundaryFrames.begin(), m_boundaryFrames.end());
    m_boundaryFrames.erase(std::unique(m_boundaryFrames.begin(), m_boundaryFrames.end()), m_boundaryFrames.end());
    return S_OK;
}

void CMoxRenderBase::CollectNewRenders(RefreshContext& ctx, MoxRenderList* fresh) {
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    std::vector<GUID> ids;
    if (FAILED(ListClipIds(owner.Get(), &ids))) return;
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        if (FAILED(owner->GetClipById(&id, clip.Out())) || !clip) continue;
        const MoxClipPlace place = PlaceOf(clip.Get());
        const bool startsSoon = ctx.frame < place.position && place.position <= ctx.frame + ctx.preFrames;
        if (!place.Covers(ctx.frame) && !startsSoon) continue;
        CMoxComPtr<IMoxRender> render;
        GetClipRender(&render, clip.Get());
        // Renders in an old list are classified from there; taking them here as well would put
        // them in a new list twice.
        if (!render || MoxListHolds(ctx.oldActive, render.Get()) || MoxListHolds(ctx.oldEnded, render.Get()) ||
            MoxListHolds(ctx.oldPreparing, render.Get()))
            continue;
        fresh->push_back(std::move(render));
    }
}

// Compares IMoxTimelineBase pointers while walking the owner's clips. A missing owner, child
// timeline or iterator counts as not owned, and ClassifyRender then closes the child.
bool CMoxRenderBase::IsOwnedClip(IMoxRender* child) {
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    CMoxComPtr<IMoxTimelineBase> childTimeline;
    child->QueryInterface(IID_IMoxTimelineBase, childTimeline.OutVoid());
    CMoxComPtr<IMoxIterator> iterator;
    if (!owner || !childTimeline || FAILED(owner->GetIterator(iterator.Out())) || !iterator) return false;
    for (HRESULT step = iterator->First(); SUCCEEDED(step); step = iterator->Next()) {
        // Current hands out one reference, carried by the non-counting holder.
        CMoxComPtr<IUnknown> element = CMoxComPtr<IUnknown>::Attach(iterator->Current().Get());
        CMoxComPtr<IMoxTimelineBase> clip;
        if (element && SUCCEEDED(element->QueryInterface(IID_IMoxTimelineBase, clip.OutVoid())) &&
            clip.Get() == childTimeline.Get())
            return true;
    }
    return false;
}

void CMoxRenderBase::ClassifyRender(RefreshContext& ctx, IMoxRender* child) {
    // The walk over the clips is made only after a clip change. A child found to be removed is
    // closed without the kControl_Closed call that ends this method.
    if (ctx.clipsChanged && !IsOwnedClip(child)) {
        child->Close();
        return;
    }
    const MoxClipPlace place = PlaceOf(child);
    const std::int64_t frame = ctx.frame;
    // With position 100, length 50 and 25 frames of preroll and postroll, a child is preparing at
    // 75 to 99, active at 100 to 149 and ended at 150 to 174. At 74 or 175 it falls through all
    // three tests and is closed.
    if (frame < place.position && place.position <= frame + ctx.preFrames) {
        m_preparingRenders.emplace_back(child);
        // Queued only on entering the preroll, so a child that stays in it over several passes is
        // not sent back to frame 0 each time.
        if (!MoxListHolds(ctx.oldPreparing, child))
            m_pendingSeeks.push_back(MoxRenderSeek{CMoxComPtr<IMoxRender>(child), 0});
        return;
    }
    if (frame >= place.position && frame < place.End()) {
        m_activeRenders.emplace_back(child);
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

HRESULT CMoxRenderBase::RefreshRenders(std::int32_t frame, bool force) {
    const MoxRange range = ReadOwnRange();
    // Both ends of the range count as inside.
    m_bInRange = range.start <= frame && frame <= range.end;
    // Read and cleared in one step, so a change flagged after this line is kept for the next
    // refresh.
    const bool clipsChanged = m_bClipsChanged.exchange(false);
    if (force || clipsChanged || m_boundaryFrames.empty()) {
        const HRESULT hr = BuildBoundaryFrames();
        if (FAILED(hr)) return hr;
    }
    const bool atBoundary = std::binary_search(m_boundaryFrames.begin(), m_boundaryFrames.end(), frame);
    // Between boundaries the three lists stay as they are; a jump over a boundary reclassifies
    // only with force or a clip change.
    if (atBoundary || force || clipsChanged) {
        const double fps = moxshared::ReadFps(GetOwnerProperties().Get());
        RefreshContext ctx{frame, MsToFrames(m_nPrerollMs, fps), MsToFrames(m_nPostrollMs, fps), clipsChanged, {}, {},
                           {}};
        ctx.oldEnded.swap(m_endedRenders);
        ctx.oldActive.swap(m_activeRenders);
        ctx.oldPreparing.swap(m_preparingRenders);
        MoxRenderList fresh;
        // Out of range nothing new is collected, but the children already held are still
        // classified, so they can end and close.
        if (m_bInRange) CollectNewRenders(ctx, &fresh);
        for (const MoxRenderList* list : {&fresh, &ctx.oldEnded, &ctx.oldActive, &ctx.oldPreparing})
            for (const auto& child : *list) ClassifyRender(ctx, child.Get());
        SortActiveRenders();
    }
    UpdateRenderList(frame);
    FlushPendingSeeks();
    // Out of range is reported only after the lists, UpdateRenderList and the seeks have been
    // dealt with.
    return m_bInRange ? S_OK : E_FAIL;
}

void CMoxRenderBase::FlushPendingSeeks() {
    if (m_pendingSeeks.empty()) return;
    std::vector<MoxRenderSeek> seeks;
    // Emptied before any seek runs, so a seek queued meanwhile waits for the next flush and cannot
    // disturb the loops below.
    seeks.swap(m_pendingSeeks);
    IMoxPrepareExecutor* executor = g_pPrepareExecutor.load();
    // Audio seeks run on the calling thread even when an executor is set, as do video seeks
    // without one.
    if (executor && !IsAudio()) {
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
