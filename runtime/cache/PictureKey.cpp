// File identities from the file system.
#include "cache/PictureKey.h"
#include <filesystem>
#include <system_error>
#include "compat/file.h"

namespace moxrt::cache {

namespace {
void Stamp(FileIdentity* id) {
    compat::FileStamp stamp;
    // A failed look-up leaves the numbers at the 0 both callers start with, so Readable() is then
    // false.
    if (compat::StampOf(id->path, &stamp) != 0) return;
    id->device = stamp.device;
    id->inode = stamp.inode;
    id->size = stamp.size;
    id->modified = stamp.modifiedNs;
}
}  // namespace

FileIdentity FileIdentity::Of(const std::string& path) {
    namespace fs = std::filesystem;
    FileIdentity id;
    std::error_code error;
    const fs::path given = fs::u8path(path);
    const fs::path normal = fs::weakly_canonical(given, error);
    // On an error weakly_canonical returns an empty path, so the given one stands in.
    const std::u8string text = (error ? given : normal).u8string();
    id.path.assign(text.begin(), text.end());
    Stamp(&id);
    return id;
}

FileIdentity FileIdentity::Now() const {
    FileIdentity id;
    // Copied unchanged, so the result differs from this identity only when the file's numbers do.
    id.path = path;
    Stamp(&id);
    return id;
}

}  // namespace moxrt::cache
