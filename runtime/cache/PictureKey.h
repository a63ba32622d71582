// What a cached picture is a picture of: one stream of one file (known by its path, the
// file's number on its volume, its size and modification time, so an edited or replaced
// file never serves its old pictures, also when the new one has the same size and times)
// under one set of settings that change the stored picture.
#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace moxrt::cache {

/// A file as it is now. Two identities are equal only for the same path naming the same
/// file (device and inode, or volume and file ID) with the same size and modification time.
struct FileIdentity {
    std::string path;           ///< as given (UTF-8); made absolute and normal when it can be
    std::uint64_t device = 0;   ///< the volume the file is on
    std::uint64_t inode = 0;    ///< the file's number on that volume
    std::uint64_t size = 0;     ///< bytes
    std::int64_t modified = 0;  ///< modification time, nanoseconds since 1970
    auto operator<=>(const FileIdentity&) const = default;

    /// Whether the path named a file that could be read when the identity was taken.
    bool Readable() const { return device != 0 || inode != 0; }
    /// The identity of the file at path now; a path that cannot be read keeps the numbers
    /// 0 (and so can never match a readable file's pictures).
    static FileIdentity Of(const std::string& path);
    /// The file at the same path as this identity, taken again (the path is not normalised
    /// again: cheaper, for checking whether an open file is still the one opened).
    FileIdentity Now() const;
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
