// A small reference-counted base for the media objects of the runtime (they are never
// aggregated): an atomic count starting at 1 and `delete this` at zero.
#pragma once
#include <atomic>
#include <new>
#include "compat/windows.h"

namespace moxrt::media {

class RtObject {
public:
    RtObject(const RtObject&) = delete;
    RtObject& operator=(const RtObject&) = delete;

protected:
    RtObject() = default;
    virtual ~RtObject() = default;
    ULONG AddRefImpl() { return m_cRef.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG ReleaseImpl() {
        ULONG n = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }
    /// The count right now (1: only the creator holds the object).
    ULONG RefCount() const { return m_cRef.load(std::memory_order_acquire); }

private:
    std::atomic<ULONG> m_cRef{1};
};

/// AddRef and Release of a class derived from RtObject (for every interface it has).
#define MOXRT_REFCOUNT                               \
    ULONG AddRef() override { return AddRefImpl(); } \
    ULONG Release() override { return ReleaseImpl(); }

}  // namespace moxrt::media
