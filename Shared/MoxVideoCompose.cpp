// CMoxVideoRenderBase: the own frame and the region frame, transitions, and composing
// the region into the target through the image processor or a transition.
#include <cwchar>
#include <string>
#include "MoxVideoRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"
#include "values/MoxValue.h"

using moxrender::ReadInt;
using moxrender::TruncInt32;

namespace {
// The whole picture stands in for a missing region.
MoxRectF ReadRegion(IMoxProperties* props) {
    // Region values are fractions of the target size, so {0, 0, 1, 1} covers all of it.
    return moxrender::ReadRectF(props, MoxKey::Render::kRender_Region, MoxRectF{0, 0, 1, 1});
}

// Turns a fraction of the target into pixels: 0.25 of 1920 gives 480.
std::int32_t Scaled(float fraction, std::int32_t size) { return TruncInt32(fraction * static_cast<float>(size)); }

bool SameRect(const MoxRect& a, const MoxRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// ToString also yields a type name, which the log text leaves out.
std::wstring RectText(const MoxRect& rect) {
    std::wstring type, text;
    ToString(rect, type, text);
    return text;
}

// A frame without an image counts as a mismatch, so the callers then create a new one.
bool ImageIs(IMoxFrame* frame, std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxImage> image = moxrender::ImageOf(frame);
    return image && image->GetWidth() == width && image->GetHeight() == height;
}
}  // namespace

// Besides returning the frame, this sets m_regionRect, the place in the target where Compose puts
// the picture. The result is null when CreateVideoFrame gives none, so the caller has to check it.
CMoxComPtr<IMoxFrame> CMoxVideoRenderBase::GetRegionFrame() {
    if (GetPropertyVersion() == m_nLastPropertyVersion && m_bPropertiesChanged == 0 && m_pRegionFrame &&
        m_bTargetSizeChanged == 0)
        return m_pRegionFrame;
    MoxOwnerProperties owner = GetOwnerProperties();
    MoxRectF region = ReadRegion(owner.Get());
    // A non-zero kRender_RawEnabled overrides the region property: the picture takes the whole
    // target.
    if (ReadInt(owner.Get(), MoxKey::Render::kRender_RawEnabled) != 0) region = MoxRectF{0, 0, 1, 1};
    // Region {0.5, 0, 0.5, 1} on a 1920 x 1080 target gives left 960, top 0, width 960, height
    // 1080.
    const MoxRect rect{Scaled(region.left, m_targetSize.cx), Scaled(region.top, m_targetSize.cy),
                       Scaled(region.width, m_targetSize.cx), Scaled(region.height, m_targetSize.cy)};
    // Size alone decides about a new frame; a region that merely moves keeps its frame and changes
    // m_regionRect.
    if (!ImageIs(m_pRegionFrame.Get(), rect.width, rect.height))
        m_pRegionFrame = moxrender::CreateVideoFrame(rect.width, rect.height);
    // Has to run before the assignment below, which overwrites the old rectangle.
    if (!SameRect(rect, m_regionRect))
        MOX_LOG(MoxLogLevel::kInfo, L"render region change:%s -->%s", RectText(m_regionRect).c_str(), RectText(rect).c_str());
    m_regionRect = rect;
    return m_pRegionFrame;
}

HRESULT CMoxVideoRenderBase::CreateFrame(IMoxFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_pFrameBuffer || GetPropertyVersion() != m_nLastPropertyVersion || m_bPropertiesChanged != 0) {
        const MoxRectF region = ReadRegion(GetOwnerProperties().Get());
        std::int32_t width = Scaled(region.width, m_targetSize.cx);
        // Half of a target 1366 wide is 683; 683 % 4 is 3, so this frame is 680 wide. The region
        // frame is not rounded and keeps 683.
        width -= width % 4;  // toward zero, to a multiple of 4
        const std::int32_t height = Scaled(region.height, m_targetSize.cy);
        if (!ImageIs(m_pFrameBuffer.Get(), width, height)) m_pFrameBuffer = moxrender::CreateVideoFrame(width, height);
        if (!m_pFrameBuffer) {
            MOX_LOG(MoxLogLevel::kError, L"Failed to create video frame, size:(%d, %d)", width, height);
            return E_OUTOFMEMORY;
        }
    }
    const HRESULT hr = m_pFrameBuffer->QueryInterface(IID_IMoxFrame, reinterpret_cast<void**>(out));
    if (FAILED(hr)) return hr;
    // The buffer is kept between frames and may still carry an earlier picture, so it is painted
    // over before use.
    if (CMoxComPtr<IMoxImage> image = moxrender::ImageOf(*out)) image->Fill(MoxCommon::Const::Color::BLACK_OPAQUE);
    return S_OK;
}

// Creates the processor on first need. The returned pointer is borrowed from m_pImageProc, so the
// caller must not release it. A failure is not remembered: the next call tries again.
IMoxImageProc* CMoxVideoRenderBase::GetImageProc() {
    if (!m_pImageProc &&
        (FAILED(MoxCommon::GetInterface(CLSID_MoxImageProc, nullptr, 0, IID_IMoxImageProc, m_pImageProc.OutVoid())) ||
         !m_pImageProc)) {
        m_pImageProc.Reset();
        MOX_LOG(MoxLogLevel::kError, L"Failed to create imageproc instance");
    }
    return m_pImageProc.Get();
}

// Lets go of the frames as well as the transition object. pRender and szId stay as they are;
// UpdateTransition writes szId again before StartTransition uses it.
void CMoxVideoRenderBase::ResetTransition() {
    m_transition.pTarget.Reset();
    m_transition.pRegion.Reset();
    m_transition.pTarget2.Reset();
    m_transition.pTransition.Reset();
    m_transition.bActive = 0;
}

// With an empty transition identifier the context stays active without a transition
// object; such a frame is composed as if no transition ran (copy or blend), so it
// needs the image processor like any plain frame.
HRESULT CMoxVideoRenderBase::WillCompose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target) {
    m_transition.pRender = this;
    m_transition.pTarget = target;
    m_transition.pRegion = std::move(region);
    // Moved last, after the copy into pTarget, which would otherwise receive an emptied pointer.
    // Both name the same frame: it is the transition's destination and also the picture beneath.
    m_transition.pTarget2 = std::move(target);
    // Needs pTarget in place, since StartTransition takes the picture size from it.
    UpdateTransition();
    // Without a transition the frames stored above are dropped again; Compose then works from its
    // own arguments.
    if (!m_transition.bActive) ResetTransition();
    if (!m_transition.pTransition && !GetImageProc()) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to get image proc");
        return MOX_E_NOTFOUND;
    }
    return S_OK;
}

// Both first and last belong to the transition, so 0 to 75 makes 76 frames. The differences are
// taken in 64 bits because two int32 values can lie further apart than int32 reaches.
void CMoxVideoRenderBase::StartTransition(std::int32_t position, std::int32_t first, std::int32_t last) {
    MoxTransitionContext& t = m_transition;
    HRESULT hr = S_OK;
    if (!t.pTransition) hr = MoxCommon::GetInterface(CLSID_MoxTransition, nullptr, 0, IID_IMoxTransition, t.pTransition.OutVoid());
    // Each step runs on the success of those before it, so the first failure code reaches the
    // check below unchanged.
    if (SUCCEEDED(hr) && t.pTransition) hr = t.pTransition->SetId(t.szId);
    CMoxComPtr<IMoxImage> image = moxrender::ImageOf(t.pTarget.Get());
    if (SUCCEEDED(hr) && t.pTransition)
        hr = t.pTransition->SetSize(image ? image->GetWidth() : 0, image ? image->GetHeight() : 0);
    if (SUCCEEDED(hr) && t.pTransition)
        hr = t.pTransition->SetFrameCount(moxrender::SatInt32(static_cast<std::int64_t>(last) - first + 1));
    // The frame falls back to a plain copy or blend: bActive 0 makes WillCompose reset the context
    // and ask for the image processor.
    if (FAILED(hr) || !t.pTransition) {
        t.pTransition.Reset();
        t.szId[0] = L'\0';
        t.bActive = 0;
        return;
    }
    t.pTransition->SetCurrentFrame(moxrender::SatInt32(static_cast<std::int64_t>(position) - first));
    t.bActive = 1;
}

// Decides anew for each WillCompose. Being switched off, out of range or without a readable
// identifier ends the transition; any non-empty identifier goes to StartTransition, which may
// still clear bActive.
std::int32_t CMoxVideoRenderBase::UpdateTransition() {
    namespace T = MoxKey::Transition;
    MoxTransitionContext& t = m_transition;
    const std::int32_t position = GetPosition();
    MoxOwnerProperties owner = GetOwnerProperties();
    const MoxRange time = moxrender::ReadRange(owner.Get(), T::kTransition_RangeTime);
    const double fps = moxrender::ReadFps(owner.Get());
    const std::int32_t first = moxrender::MsToFrames(time.start, fps);
    // The end is counted from first. The default range {0, 3000} milliseconds at 25 frames a
    // second gives first 0 and last 75, and both positions are inside.
    const std::int32_t last = moxrender::SatInt32(static_cast<std::int64_t>(first) + moxrender::MsToFrames(time.end, fps));
    wchar_t id[128] = {};
    if (ReadInt(owner.Get(), T::kTransition_Enable) == 0 || position < first || position > last) {
        t.pTransition.Reset();
        t.bActive = 0;
    } else if (FAILED(owner->GetString(T::kTransition_ID, id, 128))) {
        t.pTransition.Reset();
        t.szId[0] = L'\0';
        t.bActive = 0;
    } else if (id[0] == L'\0') {
        t.pTransition.Reset();
        t.szId[0] = L'\0';
        t.bActive = 1;
    } else {
        // wcsncpy writes no terminator when the text fills all 127 places, hence the explicit one
        // after it.
        std::wcsncpy(t.szId, id, 127);
        t.szId[127] = L'\0';
        StartTransition(position, first, last);
    }
    return t.bActive;
}

// Compose has checked that the transition object exists. The region argument serves when the
// context holds no region frame.
HRESULT CMoxVideoRenderBase::ComposeTransition(IMoxFrame* region) {
    MoxTransitionContext& t = m_transition;
    CMoxComPtr<IMoxImage> target = moxrender::ImageOf(t.pTarget.Get());
    CMoxComPtr<IMoxImage> picture = moxrender::ImageOf(t.pRegion ? t.pRegion.Get() : region);
    CMoxComPtr<IMoxImage> beneath = moxrender::ImageOf(t.pTarget2.Get());
    if (!target || !picture || !beneath) return E_INVALIDARG;
    const HRESULT hr = t.pTransition->SetSize(target->GetWidth(), target->GetHeight());
    if (FAILED(hr)) return hr;
    return t.pTransition->Compose(target.Get(), picture.Get(), beneath.Get());
}

// WillCompose must have run for this frame: it sets up the transition or the image processor, and
// nothing is created here.
HRESULT CMoxVideoRenderBase::Compose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target) {
    if (m_transition.bActive && m_transition.pTransition) return ComposeTransition(region.Get());
    if (!m_pImageProc) return MOX_E_NOTFOUND;
    CMoxComPtr<IMoxImage> source = moxrender::ImageOf(region.Get());
    CMoxComPtr<IMoxImage> destination = moxrender::ImageOf(target.Get());
    if (!source || !destination) return E_INVALIDARG;
    const MoxRect& r = m_regionRect;
    // The source's blend flag chooses between mixing with the target's pixels and overwriting
    // them.
    if (source->GetBlendFlag() != 0)
        m_pImageProc->Blend(destination.Get(), source.Get(), r.left, r.top, r.width, r.height, 0, 0);
    else
        m_pImageProc->Copy(destination.Get(), source.Get(), r.left, r.top, r.width, r.height, 0);
    return S_OK;
}
