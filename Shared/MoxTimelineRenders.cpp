// CMoxTimelineBase renders: GetRenders hands out the audio and video renders this
// timeline creates on first request and aggregates.
#include "MoxTimelineBase.h"
#include "mox/MoxGuids.h"

// The render bases (CMoxRenderBase and its audio and video forms) belong to the
// render framework. Until a derived timeline or the framework supplies CreateRender,
// no render is made: a request answers E_NOTIMPL, both render pointers stay null, and
// SetRendersDirty and ReleaseRenders have nothing to reach.
HRESULT CMoxTimelineBase::CreateRender(RenderKind, CMoxRenderBase** out) {
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CMoxTimelineBase::EnsureRender(RenderKind kind, CMoxRenderBase** slot) {
    if (*slot) return S_OK;
    return CreateRender(kind, slot);
}

HRESULT CMoxTimelineBase::QueryRender(CMoxRenderBase* render, IMoxRender** out) {
    // Reaches the render's non-delegating side once the render bases exist.
    (void)render;
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CMoxTimelineBase::GetRenders(IMoxRender** audio, IMoxRender** video) {
    if (!audio && !video) return E_FAIL;
    HRESULT hr = S_OK;
    const struct {
        IMoxRender** out;
        RenderKind kind;
        CMoxRenderBase** slot;
    } requests[] = {{audio, RenderKind::kAudio, &m_pAudioRender}, {video, RenderKind::kVideo, &m_pVideoRender}};
    for (const auto& request : requests) {
        if (!request.out) continue;
        *request.out = nullptr;
        hr = EnsureRender(request.kind, request.slot);
        if (FAILED(hr)) return hr;
        hr = QueryRender(*request.slot, request.out);
    }
    return hr;
}

void CMoxTimelineBase::SetRendersDirty(bool) {}

void CMoxTimelineBase::ReleaseRenders() {}
