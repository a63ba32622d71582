// The cache bound from the environment, and the process's one cache.
#include "cache/CacheBound.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include "cache/PictureCache.h"
#include "cache/PicturePool.h"
#include "compat/memory.h"
#include "compat/text.h"
#include "mox/MoxLogger.h"

namespace moxrt::cache {
namespace {
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct Suffix {
    char letter;
    int shift;
};
constexpr Suffix kSuffixes[] = {{'K', 10}, {'M', 20}, {'G', 30}};

// dwLength has to be set before the call, which uses it to recognise the structure's version. A
// failed query gives 0, which DefaultCacheBytes takes as unknown.
std::uint64_t PhysicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}
}  // namespace

std::uint64_t DefaultCacheBytes() {
    const std::uint64_t physical = PhysicalMemory();
    // 2 GiB of memory gives 512 MiB, 16 GiB gives the full 1 GiB, and an unknown size also gives 1
    // GiB.
    return physical ? std::min(kGiB, physical / 4) : kGiB;
}

std::optional<std::uint64_t> ParseBytes(std::string_view text) {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const auto d = static_cast<std::uint64_t>(text[digits] - '0');
        // Tested before multiplying, because unsigned overflow would wrap silently.
        // 18446744073709551615 passes; with a final 6 the limit drops to 1844674407370955160,
        // below the value so far, and the text is refused.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    if (digits == 0) return std::nullopt;
    std::string_view rest = text.substr(digits);
    if (rest.empty()) return value;
    // Clearing bit 0x20 folds ASCII lower case to upper: 'm' (0x6D) becomes 'M' (0x4D).
    const char letter = static_cast<char>(rest[0] & ~0x20);
    const auto suffix = std::find_if(std::begin(kSuffixes), std::end(kSuffixes),
                                     [&](const Suffix& s) { return s.letter == letter; });
    rest.remove_prefix(1);
    // The multiple's letter is required before any "B", so "512MB" parses and "512B" does not.
    if (suffix == std::end(kSuffixes) || !(rest.empty() || rest == "B" || rest == "iB" || rest == "b"))
        return std::nullopt;
    // For G the limit is 17179869183; one more would shift bits out of the top.
    if (value > (UINT64_MAX >> suffix->shift)) return std::nullopt;
    return value << suffix->shift;
}

std::uint64_t CacheBytesFrom(const char* value) {
    const std::uint64_t fallback = DefaultCacheBytes();
    if (!value) return fallback;
    // "0" is a valid count, not a request for the default: with capacity 0, InsertRun keeps
    // nothing.
    if (const auto bytes = ParseBytes(value)) return *bytes;
    const std::wstring variable = compat::FromUtf8(kCacheBytesVariable), text = compat::FromUtf8(value);
    MOX_LOG(MoxLogLevel::kWarning,
            L"picture cache: %s=\"%s\" is not a byte count (like 536870912, 512M or 2G); using %llu bytes",
            variable.c_str(), text.c_str(), static_cast<unsigned long long>(fallback));
    return fallback;
}

PictureCache& PictureCache::Process() {
    // Built on first use and never destroyed: readers may still let go of pictures while
    // the process exits.
    // The picture pool's idle blocks count in the same bound: they give way to pictures.
    static PictureCache* cache = [] {
        auto* made = new PictureCache(CacheBytesFrom(std::getenv(kCacheBytesVariable)));
        // Set before the reference is handed out, since the cache reads the callback without
        // holding its lock.
        made->OnRoomLeft([](const CacheStatistics& s) { PicturePool::Process().Trim(IdleRoom(s)); });
        return made;
    }();
    return *cache;
}

}  // namespace moxrt::cache
