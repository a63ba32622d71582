// CMoxVideoRenderBase: identity, the host-facing operations, time stamps, and which
// children are drawn (visibility and the cover test).
#include "MoxVideoRenderBase.h"
#include <algorithm>
#include <cmath>
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

using moxrender::Guarded;
using moxrender::MoxClipPlace;
using moxrender::ReadInt;

CMoxVideoRenderBase::CMoxVideoRenderBase(IUnknown* outer) : CMoxRenderBase(outer) {}

// Members go in reverse order: region frame, own frame, frame buffer, the transition
// object and the context's frames, then the image processor.
CMoxVideoRenderBase::~CMoxVideoRenderBase() = default;

HRESULT CMoxVideoRenderBase::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_MoxVideoRender)) return scombase::GetInterface(static_cast<IMoxRender*>(this), out);
    return CMoxRenderBase::NonDelegatingQueryInterface(iid, out);
}

void CMoxVideoRenderBase::GetClipRender(CMoxComPtr<IMoxRender>* out, IMoxTimelineBase* clip) {
    out->Reset();
    if (clip && FAILED(clip->GetRenders(nullptr, out->Out()))) out->Reset();
}

HRESULT CMoxVideoRenderBase::WillRender(IMoxFrame* /*frame*/) { return S_OK; }

bool CMoxVideoRenderBase::MayCover(IMoxProperties* child) {
    namespace R = MoxKey::Render;
    if (ReadInt(child, R::kRender_NoCover) != 0) return false;
    if (ReadInt(child, R::kRender_FullCover) != 0) return true;
    const MoxRectF region = moxrender::ReadRectF(child, R::kRender_Region, MoxRectF{0, 0, 1, 1});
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
    const std::int64_t local = coverEnd - place.position;
    if (child->GetPosition() < local && place.End() > coverEnd) {
        if (pending != m_pendingSeeks.end())
            pending->nFrame = moxrender::SatInt32(local);
        else
            m_pendingSeeks.push_back(MoxRenderSeek{CMoxComPtr<IMoxRender>(child), moxrender::SatInt32(local)});
    } else if (pending != m_pendingSeeks.end()) {
        m_pendingSeeks.erase(pending);
    }
}

void CMoxVideoRenderBase::UpdateRenderList(std::int32_t frame) {
    namespace R = MoxKey::Render;
    m_renderList.clear();
    bool covered = false;
    std::int64_t coverEnd = MoxCommon::Const::FRAMEINDEX_MIN;
    for (std::size_t i = m_activeRenders.size(); i-- > 0;) {  // top-most first
        IMoxRender* child = m_activeRenders[i].Get();
        CMoxComPtr<IMoxProperties> props = moxrender::PropertiesOf(child);
        if (ReadInt(props.Get(), R::kRender_Hidden) != 0 || ReadInt(props.Get(), R::kRender_Hidden_Video) != 0 ||
            ReadInt(props.Get(), R::kRender_VideoEnable) == 0)
            continue;
        const double fps = moxrender::ReadFps(props.Get());
        const MoxClipPlace place = moxrender::ReadClipPlace(props.Get());
        if (!place.Covers(frame)) continue;
        if (covered) {
            KeepReadyForCoverEnd(child, place, coverEnd);
            continue;
        }
        child->Control(MoxControl::kControl_Visible, frame, nullptr);
        m_renderList.emplace_back(child);
        if (m_activeRenders.size() < 2) break;
        if (MayCover(props.Get())) {
            coverEnd = place.End();
            if (coverEnd - frame >= moxrender::MsToFrames(m_nCoverMs, fps)) covered = true;
        }
    }
    std::reverse(m_renderList.begin(), m_renderList.end());
}

HRESULT CMoxVideoRenderBase::PrepareComposition(IMoxFrame* target) {
    if (!target) return E_POINTER;
    MoxOwnerProperties owner = GetOwnerProperties();
    CMoxComPtr<IMoxImage> image = moxrender::ImageOf(target);
    const MoxSize size = image ? MoxSize{image->GetWidth(), image->GetHeight()} : MoxSize{0, 0};
    m_bTargetSizeChanged = (size.cx != m_targetSize.cx || size.cy != m_targetSize.cy) ? 1 : 0;
    m_targetSize = size;
    m_pRegionFrame = GetRegionFrame();
    if (!m_pRegionFrame) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to create region frame");
        return E_OUTOFMEMORY;
    }
    HRESULT hr = CreateFrame(m_pOwnFrame.Out());
    if (FAILED(hr)) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to prepare intenal");
        return hr;
    }
    CMoxRenderBase::Prepare(m_pOwnFrame.Get());  // the children prepare into the own frame
    hr = WillPostprocess(m_pOwnFrame, m_pRegionFrame, owner.pProps);
    if (FAILED(hr)) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to will postprocess");
        return hr;
    }
    hr = WillCompose(m_pRegionFrame, CMoxComPtr<IMoxFrame>(target));
    if (FAILED(hr)) MOX_LOG(MoxLogLevel::kError, L"Failed to will compose");
    return hr;
}

HRESULT CMoxVideoRenderBase::Prepare(IMoxFrame* target) {
    return Guarded([&] {
        m_pOwnFrame.Reset();
        if (!m_bInRange) return S_OK;
        return PrepareComposition(target);
    });
}

HRESULT CMoxVideoRenderBase::RenderComposition(IMoxFrame* target) {
    HRESULT hr = WillRender(m_pOwnFrame.Get());
    if (SUCCEEDED(hr)) hr = CMoxRenderBase::Render(m_pOwnFrame.Get());
    if (FAILED(hr)) return hr;
    CMoxComPtr<IMoxImage> image = moxrender::ImageOf(m_pOwnFrame.Get());
    if (image && image->GetBlendFlag() == 0 && m_pRegionFrame)
        if (CMoxComPtr<IMoxFrameData> data = moxrender::FrameDataOf(m_pRegionFrame.Get())) data->SetAlphaFlag(0);
    hr = Postprocess(m_pOwnFrame, m_pRegionFrame);
    return SUCCEEDED(hr) ? Compose(m_pRegionFrame, CMoxComPtr<IMoxFrame>(target)) : hr;
}

void CMoxVideoRenderBase::StampTarget(IMoxFrame* target) {
    if (!target) return;
    const double fps = moxrender::ReadFps(GetOwnerProperties().Get());
    const std::int32_t position = GetPosition();
    const std::int64_t duration = moxrender::TruncInt64(10000000.0 / fps);
    const float scaled = static_cast<float>(static_cast<std::int64_t>(position) * 10000000);
    target->SetTime(moxrender::TruncInt64(static_cast<double>(scaled) / fps), duration);
    if (CMoxComPtr<IMoxFrameData> data = moxrender::FrameDataOf(target)) data->SetFrameNumber(position);
}

HRESULT CMoxVideoRenderBase::Render(IMoxFrame* target) {
    return Guarded([&] {
        HRESULT result = MOX_E_NOTFOUND;
        if (m_bInRange && m_pOwnFrame) result = RenderComposition(target);
        StampTarget(target);
        m_pOwnFrame.Reset();
        if (m_pPostRequest) m_pPostRequest->EndFrame();
        return result;
    });
}

HRESULT CMoxVideoRenderBase::Seek(std::int32_t frame, std::int32_t* reached) {
    MOX_LOG(MoxLogLevel::kInfo, L"seek pos:%d", frame);
    std::int32_t local = 0;
    const HRESULT hr = CMoxRenderBase::Seek(frame, &local);
    if (reached) *reached = local;
    return hr;
}

HRESULT CMoxVideoRenderBase::Advance(std::int32_t count, std::int32_t* done) {
    std::int32_t local = 0;
    const HRESULT hr = CMoxRenderBase::Advance(count, &local);
    if (done) *done = local;
    return hr;
}

HRESULT CMoxVideoRenderBase::Close() {
    const HRESULT hr = CMoxRenderBase::Close();
    m_pImageProc.Reset();
    m_pRegionFrame.Reset();
    ResetTransition();
    return hr;
}
