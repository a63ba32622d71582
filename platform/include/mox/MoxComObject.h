// The counted base of every object that is not a framework CUnknown (the runtime's
// platform objects, the property link, the class factory): one atomic reference count
// and QueryInterface answered by the class's own Answer(iid) table. The count starts
// at 0; the creator takes the first reference (MoxNewHeld and MoxCreate do), so a caller never sees
// a new object at 0. Header-only.
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include "compat/windows.h"
#include "mox/MoxGuard.h"

/// Derived implements `void* Answer(REFIID iid)`: the interface pointer for iid, or null.
/// Every listed interface's IUnknown slots land on the one count here.
template <class Derived, class... Interfaces>
class MoxComObject : public Interfaces... {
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
    MoxComObject() = default;
    MoxComObject(const MoxComObject&) = delete;
    MoxComObject& operator=(const MoxComObject&) = delete;
    ~MoxComObject() = default;
    /// The count right now (1: only the creator holds the object).
    std::int32_t RefCount() const { return m_cRef.load(); }

private:
    std::atomic<std::int32_t> m_cRef{0};
};

/// A new T (a MoxComObject) that holds one reference, the caller's.
template <class T, class... Args>
T* MoxNewHeld(Args&&... args) {
    T* object = new T(static_cast<Args&&>(args)...);
    object->AddRef();
    return object;
}

/// Creates T with the given arguments and queries iid into out: one reference for the
/// caller, or out null and the failure (E_OUTOFMEMORY when construction throws or fails).
template <class T, class... Args>
HRESULT MoxCreate(REFIID iid, void** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return MoxGuarded([&] {
        T* object = MoxNewHeld<T>(static_cast<Args&&>(args)...);
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    });
}
