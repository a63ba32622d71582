// File identities from the file system.
#include "cache/PictureKey.h"
#include <filesystem>
#include <system_error>

namespace moxrt::cache {

FileIdentity FileIdentity::Of(const std::string& path) {
    namespace fs = std::filesystem;
    // Size and time stay 0 unless both queries below succeed, so a file is never known by only one
    // of them.
    FileIdentity id;
    std::error_code error;
    const fs::path given = fs::u8path(path);
    const fs::path normal = fs::weakly_canonical(given, error);
    // When the path cannot be resolved, the spelling given is kept, so the identity still has a
    // path to compare.
    const std::u8string text = (error ? given : normal).u8string();
    id.path.assign(text.begin(), text.end());
    const auto size = fs::file_size(given, error);
    if (error) return id;
    const auto modified = fs::last_write_time(given, error);
    if (error) return id;
    id.size = static_cast<std::uint64_t>(size);
    id.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    return id;
}

}  // namespace moxrt::cache
