// The counted object base of every runtime object: one atomic reference count and
// QueryInterface answered by the class's own Answer(iid) table. The count starts at 0;
// RtCreate takes the first reference (so a new object is never seen at 0 by a caller).
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include "compat/windows.h"
#include "mox/MoxGuard.h"

namespace moxrt {

/// Derived implements `void* Answer(REFIID iid)`: the interface pointer for iid, or null.
/// Every listed interface's IUnknown slots land on the one count here.
template <class Derived, class... Interfaces>
class RtComObject : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = static_cast<Derived*>(this)->Answer(iid);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }
    ULONG Release() override {
        const std::int32_t left = m_cRef.fetch_sub(1) - 1;
        if (left == 0) delete static_cast<Derived*>(this);
        return static_cast<ULONG>(left);
    }

protected:
    RtComObject() = default;
    RtComObject(const RtComObject&) = delete;
    RtComObject& operator=(const RtComObject&) = delete;
    ~RtComObject() = default;

private:
    std::atomic<std::int32_t> m_cRef{0};
};

/// Creates T with the given arguments and queries iid into out: one reference for the
/// caller, or out null and the failure (E_OUTOFMEMORY when construction throws or fails).
template <class T, class... Args>
HRESULT RtCreate(REFIID iid, void** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return MoxGuarded([&] {
        T* object = new T(static_cast<Args&&>(args)...);
        object->AddRef();
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    });
}

/// The one guard under its older runtime name, for the media objects that still spell
/// it; the mapping itself is MoxGuarded's.
template <class Body>
HRESULT RtGuard(Body&& body) noexcept {
    return MoxGuarded(static_cast<Body&&>(body));
}

}  // namespace moxrt
