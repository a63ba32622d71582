// A library that holds what its host gives it until the library's static objects are
// destroyed: at the end of the process, after the host's main; on Windows in the library's
// DLL_PROCESS_DETACH, when the process's other threads have already been ended.
#include <vector>
#include "mox/MoxPtr.h"

#ifdef _WIN32
#define MOX_EXIT_HOLDER_API extern "C" __declspec(dllexport)
#else
#define MOX_EXIT_HOLDER_API extern "C" __attribute__((visibility("default")))
#endif

namespace {
struct Holder {
    std::vector<CMoxComPtr<IUnknown>> held;
    ~Holder() {
        while (!held.empty()) held.pop_back();  // the last given goes first
    }
} g_holder;
}  // namespace

/// Keeps one reference to object until the library goes.
MOX_EXIT_HOLDER_API void MoxTestHoldUntilUnload(IUnknown* object) { g_holder.held.emplace_back(object); }
