// A test double: an IUnknown that only counts its references.
#pragma once
#include <atomic>
#include "compat/unknown.h"

class CountingUnknown : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    virtual ULONG Release() override { return static_cast<ULONG>(--m_refs); }
    int Refs() const { return m_refs; }

private:
    std::atomic<int> m_refs{1};
};
