// Helpers shared by the property service's files: the result of an operation on a
// service without a store, and a printable key for log lines.
#pragma once
#include "compat/windows.h"

namespace moxshared {

/// Every property operation of a service whose inner store could not be created
/// fails with this code; nothing is dereferenced.
constexpr HRESULT kNoStore = E_UNEXPECTED;

/// The key for a log line (a null key prints as "(null)").
inline const wchar_t* KeyText(const wchar_t* key) { return key ? key : L"(null)"; }

}  // namespace moxshared
