// Process-wide state of a server module: its handle (recorded by DllMain) and the
// server lock count. The count of live objects is scombase::ActiveObjectCount().
#pragma once
#include <atomic>
#include <cstdint>
#include "compat/windows.h"

/// Records the handle on process attach and clears it on process detach; thread
/// notifications leave it alone. TRUE always.
/// On ELF the module calls it itself from its load and unload hooks.
extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace moxserver {

/// The handle DllMain recorded last, or null.
HMODULE ModuleHandle();
/// Changed only by IClassFactory::LockServer.
std::atomic<std::int32_t>& ServerLockCount();

}  // namespace moxserver
