// The end of the platform's threads when the process exits or the platform library is
// unloaded: the work they run must finish before the platform's static objects go, and
// work still queued is not waited for. Steps run once, from the C library's exit handlers
// of this library (at exit, or when it is unloaded), in the order of their phase.
#pragma once

namespace moxrt {

enum class ExitPhase {
    kExecutor = 0,  ///< the prepare executor's queues: queued seeks dropped, running ones finished
    kWorkers = 1,   ///< the shared workers: their short tasks finished, threads joined
};

/// Adds a step for the end of the process (kept once per phase and function). Cheap
/// after the first call; thread-safe.
void AtPlatformExit(ExitPhase phase, void (*step)());

/// Whether the system has already ended the process's other threads: on Windows while
/// a process ends (a library's static objects go after that); never elsewhere. Nobody
/// may wait for a thread then.
bool ProcessEnding();

}  // namespace moxrt
