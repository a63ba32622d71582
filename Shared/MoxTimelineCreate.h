// The one creation path of timeline classes: allocate, take the first reference,
// initialise, and destroy the half-made object when initialisation fails.
#pragma once
#include <new>
#include "MoxTimelineBase.h"

/// A new T built from args, initialised through IMoxService::Init; afterInit(object)
/// runs only when Init succeeded. *result (when given) receives S_OK, E_OUTOFMEMORY or
/// Init's failure; the object comes back with one reference, or null.
template <class T, class AfterInit, class... Args>
scombase::INonDelegatingUnknown* CreateTimelineObject(HRESULT* result, AfterInit&& afterInit, Args&&... args) {
    HRESULT ignored = S_OK;
    HRESULT& hr = result ? *result : ignored;
    T* timeline = new (std::nothrow) T(static_cast<Args&&>(args)...);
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
    afterInit(*timeline);
    return static_cast<CMoxTimelineBase*>(timeline);
}

/// Nothing to do after Init.
inline constexpr auto kNoAfterInit = [](auto&) {};
