// Aligned memory from the CRT, random bytes from the system's preferred generator, a
// per-thread "C" locale (the CRT's locale is process-wide unless a thread asks), and
// process ids through OpenProcess.
#include "compat/system.h"
#include <windows.h>
#include <bcrypt.h>
#include <malloc.h>
#include <clocale>
#include <cstring>
#include <string>

namespace compat {

void* AlignedAlloc(std::size_t alignment, std::size_t size) { return _aligned_malloc(size, alignment); }
void AlignedFree(void* p) { _aligned_free(p); }

std::size_t SystemRandom(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ULONG chunk = static_cast<ULONG>(size - done > 0x10000000 ? 0x10000000 : size - done);
        if (BCryptGenRandom(nullptr, bytes + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) break;
        done += chunk;
    }
    return done;
}

namespace {
struct SavedLocale {
    int mode;
    std::string name;
};
}  // namespace

void* EnterClassicNumbers() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    if (current && std::strcmp(current, "C") == 0) return nullptr;
    auto* saved = new SavedLocale{_configthreadlocale(_ENABLE_PER_THREAD_LOCALE), current ? current : "C"};
    std::setlocale(LC_NUMERIC, "C");
    return saved;
}

void LeaveClassicNumbers(void* previous) {
    auto* saved = static_cast<SavedLocale*>(previous);
    if (!saved) return;
    std::setlocale(LC_NUMERIC, saved->name.c_str());
    _configthreadlocale(saved->mode);
    delete saved;
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

// OpenProcess refuses an id no process has with ERROR_INVALID_PARAMETER; an ended process
// whose handle someone still holds opens, and its exit code tells.
bool ProcessIsGone(unsigned long id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

}  // namespace compat
