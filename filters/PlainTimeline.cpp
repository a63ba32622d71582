// Creation of the plain timeline: allocate, take the first reference, initialise.
#include "PlainTimeline.h"
#include <new>
#include "MoxTimelineBase.h"

scombase::INonDelegatingUnknown* CreateMoxTimeline(IUnknown* outer, HRESULT* result) {
    HRESULT ignored = S_OK;
    HRESULT& hr = result ? *result : ignored;
    auto* timeline = new (std::nothrow) CMoxTimelineBase(outer);
    if (!timeline) {
        hr = E_OUTOFMEMORY;
        return nullptr;
    }
    timeline->NonDelegatingAddRef();
    hr = static_cast<IMoxService*>(timeline)->Init();
    if (FAILED(hr)) {
        timeline->NonDelegatingRelease();  // destroys the half-made object
        return nullptr;
    }
    return timeline;
}
