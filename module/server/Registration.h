// Self-registration under HKEY_CLASSES_ROOT\CLSID\{...}: the display text, the
// server path (InprocServer32) and the threading model "Both".
#pragma once
#include "ServerTypes.h"

namespace moxserver {

/// Not the class's own code: SELFREG_E_CLASS, "the class could not be (un)registered".
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);

/// Writes the keys of one row for the module at modulePath.
HRESULT RegisterClassRow(const ClassRow& row, const wchar_t* modulePath);
/// Removes the row's key and everything below it; S_OK also when it was absent.
HRESULT UnregisterClassRow(const ClassRow& row);
/// Deletes parent\name with all its subkeys, depth first. Returns the result of the
/// final RegDeleteKeyW, or of the open when the key cannot be opened.
LONG DeleteKeyTree(HKEY parent, const wchar_t* name);

}  // namespace moxserver
