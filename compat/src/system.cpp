// Aligned memory (C11 aligned_alloc), getrandom(2), and uselocale(3) with a "C" locale
// made once per process.
#include "compat/system.h"
#include <sys/random.h>
#include <clocale>
#include <cstdlib>
#include <locale.h>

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

}  // namespace compat
