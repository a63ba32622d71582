// The boundary of an interface operation: no exception leaves it. Allocation
// failures become E_OUTOFMEMORY, anything else E_FAIL. The one guard of every layer
// (runtime, framework, server, modules); header-only, so it links nothing.
#pragma once
#include <new>
#include "compat/windows.h"

/// Runs body (returning an HRESULT) and turns an escaping exception into a result code.
template <class Body>
HRESULT MoxGuarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
