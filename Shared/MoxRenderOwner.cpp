// CMoxRenderBase: the owning timeline and its interfaces, reached through the render's
// own IUnknown (which lands on the owner); the render holds no reference on it.
#include "MoxRenderBase.h"
#include "mox/MoxGuids.h"

CMoxComPtr<IMoxTimelineBase> CMoxRenderBase::GetOwnerTimeline() {
    CMoxComPtr<IMoxTimelineBase> owner;
    if (FAILED(GetOwner()->QueryInterface(IID_IMoxTimelineBase, owner.OutVoid()))) owner.Reset();
    return owner;
}

CMoxComPtr<IMoxService> CMoxRenderBase::GetOwnerService() {
    CMoxComPtr<IMoxService> service;
    if (FAILED(GetOwner()->QueryInterface(IID_IMoxService, service.OutVoid()))) service.Reset();
    return service;
}

MoxOwnerProperties CMoxRenderBase::GetOwnerProperties() {
    MoxOwnerProperties owner;
    owner.pProps = moxshared::PropertiesOf(GetOwner());
    return owner;
}

std::int32_t CMoxRenderBase::GetPropertyVersion() {
    CMoxComPtr<IMoxService> service = GetOwnerService();
    return service ? service->GetChangeCount() : -1;
}

CMoxComPtr<IMoxRender> CMoxRenderBase::GetParentRender() {
    CMoxComPtr<IMoxRender> render;
    CMoxComPtr<IMoxService> service = GetOwnerService();
    IUnknown* parent = service ? service->GetParent() : nullptr;  // no reference: the clip set holds one
    CMoxComPtr<IMoxTimelineBase> timeline;
    if (!parent || FAILED(parent->QueryInterface(IID_IMoxTimelineBase, timeline.OutVoid()))) return render;
    const HRESULT hr = IsAudio() ? timeline->GetRenders(render.Out(), nullptr)
                                 : timeline->GetRenders(nullptr, render.Out());
    if (FAILED(hr)) render.Reset();
    return render;
}
