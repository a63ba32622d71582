// CMoxVideoRenderBase: transitions, and composing the region into the target through
// the image processor or a transition object.
#include <cwchar>
#include "MoxVideoRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

using moxshared::ReadInt;

// The identifier in szId and the pRender pointer stay as they are. WillCompose calls this whenever
// UpdateTransition reports no transition, so the frames it has just stored are not held past that
// point.
void CMoxVideoRenderBase::ResetTransition() {
    m_transition.pTarget.Reset();
    m_transition.pRegion.Reset();
    m_transition.pTarget2.Reset();
    m_transition.pTransition.Reset();
    m_transition.bActive = 0;
}

// Each step runs only if the one before succeeded. A failure drops the object and leaves the
// context inactive, so WillCompose then asks for the image processor and the frame is composed
// plainly.
void CMoxVideoRenderBase::StartTransition(std::int32_t position, std::int32_t first, std::int32_t last) {
    MoxTransitionContext& t = m_transition;
    HRESULT hr = S_OK;
    // The object is kept from frame to frame while the transition runs; only the settings below
    // are renewed.
    if (!t.pTransition)
        hr = MoxCommon::GetInterface(CLSID_MoxTransition, nullptr, 0, IID_IMoxTransition, t.pTransition.OutVoid());
    if (SUCCEEDED(hr) && t.pTransition) hr = t.pTransition->SetId(t.szId);
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(t.pTarget.Get());
    if (SUCCEEDED(hr) && t.pTransition)
        hr = t.pTransition->SetSize(image ? image->GetWidth() : 0, image ? image->GetHeight() : 0);
    // Both ends count: first 25 and last 75 make 51 frames, and position 25 is then frame 0,
    // position 75 frame 50. The 64-bit difference saturates instead of overflowing.
    if (SUCCEEDED(hr) && t.pTransition)
        hr = t.pTransition->SetFrameCount(moxshared::SatInt32(static_cast<std::int64_t>(last) - first + 1));
    if (FAILED(hr) || !t.pTransition) {
        t.pTransition.Reset();
        t.szId[0] = L'\0';
        t.bActive = 0;
        return;
    }
    t.pTransition->SetCurrentFrame(moxshared::SatInt32(static_cast<std::int64_t>(position) - first));
    t.bActive = 1;
}

std::int32_t CMoxVideoRenderBase::UpdateTransition() {
    namespace T = MoxKey::Transition;
    MoxTransitionContext& t = m_transition;
    const std::int32_t position = GetPosition();
    MoxOwnerProperties owner = GetOwnerProperties();
    const MoxRange time = moxshared::ReadRange(owner.Get(), T::kTransition_RangeTime);
    const double fps = moxshared::ReadFps(owner.Get());
    const std::int32_t first = moxshared::MsToFrames(time.start, fps);
    // The range's end is used as a length, added to the start: 1000 and 2000 ms at 25 fps run from
    // frame 25 to 25 + 50 = 75.
    const std::int32_t last = moxshared::SatInt32(static_cast<std::int64_t>(first) +
                                                  moxshared::MsToFrames(time.end, fps));
    wchar_t id[128] = {};
    if (ReadInt(owner.Get(), T::kTransition_Enable) == 0 || position < first || position > last) {
        t.pTransition.Reset();
        t.bActive = 0;
    } else if (FAILED(owner->GetString(T::kTransition_ID, id, 128))) {
        t.pTransition.Reset();
        t.szId[0] = L'\0';
        t.bActive = 0;
    } else if (id[0] == L'\0') {
        // Active without an object: the context keeps its frames, but Compose takes the copy or
        // blend path.
        t.pTransition.Reset();
        t.szId[0] = L'\0';
        t.bActive = 1;
    } else {
        // wcsncpy writes no terminator when it fills all 127 characters, so the next line sets
        // one.
        std::wcsncpy(t.szId, id, 127);
        t.szId[127] = L'\0';
        StartTransition(position, first, last);
    }
    return t.bActive;
}

// Needs a transition object, which Compose checks first. It works on the frames WillCompose stored
// during Prepare; the argument only stands in for a missing region.
HRESULT CMoxVideoRenderBase::ComposeTransition(IMoxFrame* region) {
    MoxTransitionContext& t = m_transition;
    CMoxComPtr<IMoxImage> target = moxshared::ImageOf(t.pTarget.Get());
    CMoxComPtr<IMoxImage> picture = moxshared::ImageOf(t.pRegion ? t.pRegion.Get() : region);
    CMoxComPtr<IMoxImage> beneath = moxshared::ImageOf(t.pTarget2.Get());
    if (!target || !picture || !beneath) return E_INVALIDARG;
    const HRESULT hr = t.pTransition->SetSize(target->GetWidth(), target->GetHeight());
    if (FAILED(hr)) return hr;
    // A picture with alpha comes in over what it covers, not as its transparency.
    IMoxImage* coming = picture->GetBlendFlag() != 0 ? RegionOverTarget(picture.Get(), beneath.Get()) : picture.Get();
    // The coming picture is a borrowed pointer, kept alive by the local reference or by
    // m_pTransitionPicture.
    return t.pTransition->Compose(target.Get(), coming, beneath.Get());
}

// Relies on WillCompose having created the image processor, and on Render having set the region's
// blend flag through MarkFrameAlpha beforehand.
HRESULT CMoxVideoRenderBase::Compose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target) {
    if (m_transition.bActive && m_transition.pTransition) return ComposeTransition(region.Get());
    if (!m_pImageProc) return MOX_E_NOTFOUND;
    CMoxComPtr<IMoxImage> source = moxshared::ImageOf(region.Get());
    CMoxComPtr<IMoxImage> destination = moxshared::ImageOf(target.Get());
    if (!source || !destination) return E_INVALIDARG;
    const MoxRect& r = m_regionRect;
    // The top-most level's picture is the host's frame: copied with its alpha, which the
    // host reads from the frame's flag. Beneath it, a picture with alpha is blended over
    // the level below and an opaque one copied.
    const bool alpha = source->GetBlendFlag() != 0;
    const bool topMost = IsTopMost();
    if (alpha && !topMost)
        m_pImageProc->Blend(destination.Get(), source.Get(), r.left, r.top, r.width, r.height, 0, 0);
    else
        m_pImageProc->Copy(destination.Get(), source.Get(), r.left, r.top, r.width, r.height, 0);
    // Lower levels leave the flag alone, since the parent marks its own frame.
    if (topMost) destination->SetBlendFlag(alpha ? 1 : 0);
    return S_OK;
}
