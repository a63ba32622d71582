// The object base: counts, owner, and the guarded self-deletion.
#include "CUnknown.h"

namespace scombase {
namespace {
constexpr std::int32_t kDestroyingCount = 1 << 30;
}

std::atomic<std::int32_t>& ActiveObjectCount() {
    static std::atomic<std::int32_t> count{0};
    return count;
}

CUnknown::CUnknown(IUnknown* outer) : m_nonDelegating(this), m_pUnknown(outer ? outer : &m_nonDelegating) {
    ActiveObjectCount().fetch_add(1);
}

CUnknown::~CUnknown() { ActiveObjectCount().fetch_sub(1); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = GetNonDelegatingUnknown();
        NonDelegatingAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    const std::int32_t count = m_cRef.fetch_add(1) + 1;
    return count == 0 ? 1u : static_cast<ULONG>(count);
}

ULONG CUnknown::NonDelegatingRelease() {
    const std::int32_t count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) {
        // A destructor may release objects whose IUnknown lands on this one again
        // (embedded renders, references to the owner dropped on the way out); a
        // count far from zero keeps any such Release from deleting twice.
        m_cRef.store(kDestroyingCount);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

}  // namespace scombase
