// The reference-counted object base: an owner pointer set once, a non-delegating
// IUnknown side, and the module's live-object count.
#pragma once
#include <atomic>
#include <cstdint>
#include "compat/windows.h"

namespace scombase {

struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

/// Objects of this module that are alive (CUnknown-based objects and class factories).
std::atomic<std::int32_t>& ActiveObjectCount();

class CUnknown : public INonDelegatingUnknown {
public:
    /// outer: the aggregating object, or null (the object is then its own owner).
    explicit CUnknown(IUnknown* outer);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown();

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    /// Where the forwarding IUnknown operations of every further interface land.
    IUnknown* GetOwner() const { return m_pUnknown; }
    /// The non-delegating side as an IUnknown (what IID_IUnknown answers).
    IUnknown* GetNonDelegatingUnknown() { return &m_nonDelegating; }

private:
    // A real IUnknown whose three operations reach the non-delegating ones, so the
    // owner pointer of an object without an outer object is a genuine IUnknown.
    class NonDelegatingSide final : public IUnknown {
    public:
        explicit NonDelegatingSide(CUnknown* self) : m_self(self) {}
        HRESULT QueryInterface(REFIID iid, void** out) override {
            return m_self->NonDelegatingQueryInterface(iid, out);
        }
        ULONG AddRef() override { return m_self->NonDelegatingAddRef(); }
        ULONG Release() override { return m_self->NonDelegatingRelease(); }

    private:
        CUnknown* m_self;
    };

    NonDelegatingSide m_nonDelegating;
    IUnknown* m_pUnknown;

protected:
    std::atomic<std::int32_t> m_cRef{0};
};

/// Answers iid with `itf` and adds a reference through it.
template <class T>
HRESULT GetInterface(T* itf, void** out) {
    if (!out) return E_POINTER;
    *out = itf;
    itf->AddRef();
    return S_OK;
}

}  // namespace scombase

/// The three forwarding IUnknown operations of an interface implemented by a CUnknown.
#define DECLARE_IUNKNOWN                                                                                     \
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); } \
    ULONG AddRef() override { return GetOwner()->AddRef(); }                                                 \
    ULONG Release() override { return GetOwner()->Release(); }
