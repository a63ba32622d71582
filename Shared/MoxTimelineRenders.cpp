// CMoxTimelineBase renders: GetRenders hands out the audio and video renders this
// timeline creates on first request and aggregates.
#include <new>
#include <utility>
#include "MoxAudioRenderBase.h"
#include "MoxGuardedRender.h"
#include "MoxTimelineBase.h"
#include "MoxVideoRenderBase.h"
#include "mox/MoxGuids.h"

// A plain render base of the kind, aggregated: its IMoxRender's IUnknown operations land
// on this timeline (GetOwner), and the timeline keeps the one non-delegating reference.
// It guards itself with a lock: the prepare executor may seek it while a parent renders.
HRESULT CMoxTimelineBase::CreateRender(RenderKind kind, CMoxRenderBase** out) {
    *out = nullptr;
    CMoxRenderBase* render = nullptr;
    if (kind == RenderKind::kAudio)
        render = new (std::nothrow) CMoxGuardedRender<CMoxAudioRenderBase>(GetOwner());
    else if (auto* video = new (std::nothrow) CMoxGuardedRender<CMoxVideoRenderBase>(GetOwner())) {
        video->SetPassThrough(true);  // draws nothing of its own
        render = video;
    }
    if (!render) return E_OUTOFMEMORY;
    render->NonDelegatingAddRef();
    *out = render;
    return S_OK;
}

HRESULT CMoxTimelineBase::EnsureRender(RenderKind kind, CMoxRenderBase** slot) {
    if (*slot) return S_OK;
    return CreateRender(kind, slot);
}

// The reference added goes to the owner (the render's delegating AddRef).
HRESULT CMoxTimelineBase::QueryRender(CMoxRenderBase* render, IMoxRender** out) {
    *out = nullptr;
    if (!render) return E_NOINTERFACE;
    return render->NonDelegatingQueryInterface(IID_IMoxRender, reinterpret_cast<void**>(out));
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

void CMoxTimelineBase::SetRendersDirty(bool dirty) {
    for (CMoxRenderBase* render : {m_pAudioRender, m_pVideoRender})
        if (render) render->SetClipsChanged(dirty);
}

// The render's destructor releases its children; nothing in it calls back into this
// timeline, so the timeline may be half destroyed here.
void CMoxTimelineBase::ReleaseRenders() {
    for (CMoxRenderBase** slot : {&m_pAudioRender, &m_pVideoRender})
        if (CMoxRenderBase* render = std::exchange(*slot, nullptr)) render->NonDelegatingRelease();
}
