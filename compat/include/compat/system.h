// Small system services whose calls differ between POSIX and Windows: aligned memory,
// the system's random source, the "C" locale for number texts on this thread, and
// process ids.
#pragma once
#include <cstddef>

namespace compat {
/// size bytes aligned to `alignment` (a power of two; size a multiple of it), or null.
/// Free with AlignedFree.
void* AlignedAlloc(std::size_t alignment, std::size_t size);
void AlignedFree(void* p);

/// Fills buffer from the system's random source; returns how many bytes it filled (less
/// than size only when the system refused).
std::size_t SystemRandom(void* buffer, std::size_t size);

/// Switches this thread to the "C" locale for number texts (the decimal point is '.');
/// returns what LeaveClassicNumbers needs to restore the previous locale, or null when
/// nothing is to be restored.
void* EnterClassicNumbers();
void LeaveClassicNumbers(void* previous);

/// This process's id.
unsigned long CurrentProcessId();
/// Whether no process with that id (above 0) runs. One the caller may not inspect (another user's)
/// still counts as running.
bool ProcessIsGone(unsigned long id);
}  // namespace compat
