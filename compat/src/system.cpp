// Aligned memory (C11 aligned_alloc), getrandom(2), uselocale(3) with a "C" locale
// made once per process, and kill(2) with no signal for whether a process runs.
#include "compat/system.h"
#include <locale.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>
#include <cerrno>
#include <clocale>
#include <cstdlib>

namespace compat {

void* AlignedAlloc(std::size_t alignment, std::size_t size) { return std::aligned_alloc(alignment, size); }
void AlignedFree(void* p) { std::free(p); }

std::size_t SystemRandom(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(bytes + done, size - done, 0);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

namespace {
locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}
}  // namespace

void* EnterClassicNumbers() { return ClassicLocale() ? uselocale(ClassicLocale()) : nullptr; }

void LeaveClassicNumbers(void* previous) {
    if (previous) uselocale(static_cast<locale_t>(previous));
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

bool ProcessIsGone(unsigned long id) {
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<unsigned long>(pid) != id) return false;  // kill would aim at a group
    return kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace compat
