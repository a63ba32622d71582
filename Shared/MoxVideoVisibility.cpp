// CMoxVideoRenderBase: which children are drawn at a frame. Hidden and disabled children
// are skipped, and a child that covers the picture long enough hides those beneath it.
#include <algorithm>
#include <cmath>
#include "MoxVideoRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

using moxshared::MoxClipPlace;
using moxshared::ReadInt;

// Builds the list of children to draw at a frame. UpdateRenderList walks the active renders from
// the top down, asks MayCover whether a drawn child can hide the rest, and from then on passes the
// children beneath to KeepReadyForCoverEnd, which edits m_pendingSeeks instead of drawing them.
void CMoxVideoRenderBase::GetClipRender(CMoxComPtr<IMoxRender>* out, IMoxTimelineBase* clip) {
    out->Reset();
    if (clip && FAILED(clip->GetRenders(nullptr, out->Out()))) out->Reset();
}

bool CMoxVideoRenderBase::MayCover(IMoxProperties* child) {
    namespace R = MoxKey::Render;
    // NoCover is tested first and so wins when both flags are set.
    if (ReadInt(child, R::kRender_NoCover) != 0) return false;
    if (ReadInt(child, R::kRender_FullCover) != 0) return true;
    const MoxRectF region = moxshared::ReadRectF(child, R::kRender_Region, MoxRectF{0, 0, 1, 1});
    const float full[4] = {0, 0, 1, 1};
    const float got[4] = {region.left, region.top, region.width, region.height};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(static_cast<double>(got[i]) - full[i]) < 0.001)) return false;
    wchar_t mask[256] = {};
    if (child) child->GetString(R::kRender_MaskFile, mask, 256);
    mask[255] = L'\0';
    return ReadInt(child, MoxKey::Motion::kMotion_Enable) == 0 && mask[0] == L'\0' &&
           ReadInt(child, MoxKey::Transition::kTransition_Enable) == 0;
}

// A child hidden by a cover is kept ready for the frame where the cover ends, when its
// clip still runs then; otherwise any seek it had pending is dropped.
void CMoxVideoRenderBase::KeepReadyForCoverEnd(IMoxRender* child, const MoxClipPlace& place, std::int64_t coverEnd) {
    auto pending = std::find_if(m_pendingSeeks.begin(), m_pendingSeeks.end(),
                                [child](const MoxRenderSeek& s) { return s.pRender.Get() == child; });
    // The cover's end in the child's own frames: a clip placed at 100 under a cover ending at 250
    // gives 150. A child at 40 whose clip ends at 400 gets a seek to 150; one whose clip ends at
    // 250 gets none.
    const std::int64_t local = coverEnd - place.position;
    if (child->GetPosition() < local && place.End() > coverEnd) {
        // An existing entry is changed in place, so this adds no second seek for the same child.
        if (pending != m_pendingSeeks.end())
            pending->nFrame = moxshared::SatInt32(local);
        else
            m_pendingSeeks.push_back(MoxRenderSeek{CMoxComPtr<IMoxRender>(child), moxshared::SatInt32(local)});
    } else if (pending != m_pendingSeeks.end()) {
        m_pendingSeeks.erase(pending);
    }
}

void CMoxVideoRenderBase::UpdateRenderList(std::int32_t frame) {
    namespace R = MoxKey::Render;
    m_renderList.clear();
    MoxRenderList wasCovered;
    wasCovered.swap(m_coveredRenders);
    bool covered = false;
    std::int64_t coverEnd = MoxCommon::Const::FRAMEINDEX_MIN;
    for (std::size_t i = m_activeRenders.size(); i-- > 0;) {  // top-most first
        IMoxRender* child = m_activeRenders[i].Get();
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(child);
        if (ReadInt(props.Get(), R::kRender_Hidden) != 0 || ReadInt(props.Get(), R::kRender_Hidden_Video) != 0 ||
            ReadInt(props.Get(), R::kRender_VideoEnable) == 0)
            continue;
        const double fps = moxshared::ReadFps(props.Get());
        const MoxClipPlace place = moxshared::ReadClipPlace(props.Get());
        if (!place.Covers(frame)) continue;
        if (covered) {
            KeepReadyForCoverEnd(child, place, coverEnd);
            m_coveredRenders.emplace_back(child);
            continue;
        }
        // Not advanced while it was hidden, and perhaps sought to the cover's end: a child
        // drawn again must show its own frame of this one.
        if (MoxListHolds(wasCovered, child)) BringToFrame(child, moxshared::SatInt32(frame - place.position));
        child->Control(MoxControl::kControl_Visible, frame, nullptr);
        m_renderList.emplace_back(child);
        if (m_activeRenders.size() < 2) break;
        // Only an opaque picture hides what lies beneath it, and only while it stays opaque.
        if (MayCover(props.Get())) {
            const std::int64_t opaqueEnd = ChildOpaqueEnd(child, props.Get(), place, frame);
            if (opaqueEnd > frame) {
                coverEnd = opaqueEnd;
                if (coverEnd - frame >= moxshared::MsToFrames(m_nCoverMs, fps)) covered = true;
            }
        }
    }
    std::reverse(m_renderList.begin(), m_renderList.end());
}
