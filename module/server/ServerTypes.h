// The class table that drives an in-process server: each module hands its own table
// to the shared server code.
#pragma once
#include <cstddef>
#include "CUnknown.h"
#include "compat/windows.h"

namespace moxserver {

/// Creates an object for `outer` (may be null): its non-delegating side with one
/// reference and S_OK in *result, or null with the failure in *result.
using CreateFunction = scombase::INonDelegatingUnknown* (*)(IUnknown* outer, HRESULT* result);

/// One creatable class. Only the identifier and the function are read; the name is a label.
struct ClassRow {
    const wchar_t* name;
    const CLSID* clsid;
    CreateFunction create;
};

struct ClassTable {
    const ClassRow* rows;
    std::size_t count;

    /// The first row with this class identifier (all 16 bytes), or null.
    const ClassRow* Find(REFCLSID clsid) const {
        for (std::size_t i = 0; i < count; ++i)
            if (rows[i].clsid && IsEqualCLSID(*rows[i].clsid, clsid)) return &rows[i];
        return nullptr;
    }
};

}  // namespace moxserver
