// What a cached picture is a picture of: one stream of one file (known by its path, size
// and modification time, so an edited or replaced file never serves its old pictures)
// under one set of settings that change the stored picture.
#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace moxrt::cache {

/// A file as it is now. Two identities are equal only for the same path with the same
/// size and modification time.
struct FileIdentity {
    std::string path;           ///< as given (UTF-8); made absolute and normal when it can be
    std::uint64_t size = 0;     ///< bytes
    std::int64_t modified = 0;  ///< modification time, in the file system's clock ticks
    auto operator<=>(const FileIdentity&) const = default;

    /// The identity of the file at path now; a path that cannot be read keeps size and
    /// time 0 (and so can never match a readable file's pictures).
    static FileIdentity Of(const std::string& path);
};

/// Every setting that changes the stored picture, as numbers, in the order its owner
/// adds them (for decoder output: deinterlacing, the rate mapping, a picture filter...).
/// The cache compares them and knows nothing of what they mean.
class PictureSettings {
public:
    PictureSettings& Add(std::int64_t value) {
        m_values.push_back(value);
        return *this;
    }
    auto operator<=>(const PictureSettings&) const = default;

private:
    std::vector<std::int64_t> m_values;
};

/// Which pictures: one stream of one file under one set of settings.
struct TrackKey {
    FileIdentity file;
    std::int32_t stream = 0;
    PictureSettings settings;
    auto operator<=>(const TrackKey&) const = default;
};

}  // namespace moxrt::cache
