// The exit steps: one handler registered with the C library the first time a step is
// added, so it runs before the static objects made earlier than any of the platform's
// threads go (the objects those threads use are never destroyed).
#ifdef _WIN32
#include <windows.h>
#endif
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>
#include "executor/ProcessExit.h"

namespace moxrt {
namespace {

struct ExitSteps {
    std::mutex lock;
    std::vector<std::pair<ExitPhase, void (*)()>> steps;
    bool registered = false, ran = false;
};

ExitSteps& Steps() {
    static auto* steps = new ExitSteps;  // never destroyed: read by the exit handler itself
    return *steps;
}

void RunSteps() {
    ExitSteps& all = Steps();
    std::vector<std::pair<ExitPhase, void (*)()>> steps;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        if (all.ran) return;
        all.ran = true;
        steps = all.steps;
    }
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& step : steps) step.second();
}

}  // namespace

void AtPlatformExit(ExitPhase phase, void (*step)()) {
    ExitSteps& all = Steps();
    std::lock_guard<std::mutex> hold(all.lock);
    const auto entry = std::make_pair(phase, step);
    if (std::find(all.steps.begin(), all.steps.end(), entry) == all.steps.end()) all.steps.push_back(entry);
    if (!all.registered) all.registered = std::atexit(RunSteps) == 0;
}

#ifdef _WIN32
// While a Windows process ends, the system has already ended every other thread before
// the libraries' static objects go (DLL_PROCESS_DETACH): a task on a worker never
// finishes then, and nobody may wait for it. RtlDllShutdownInProgress says so.
bool ProcessEnding() {
    using Query = unsigned char(__stdcall*)();
    static const Query query = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        void* entry = ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")) : nullptr;
        return reinterpret_cast<Query>(entry);
    }();
    return query && query() != 0;
}
#else
// Elsewhere the threads run on until the static objects are gone.
bool ProcessEnding() { return false; }
#endif

}  // namespace moxrt
