// How many bytes of decoded pictures the process keeps: a process-wide resource, so it
// is set for the process (MOX_PICTURE_CACHE_BYTES), not per timeline.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace moxrt::cache {

/// The variable that bounds the process's picture cache.
constexpr const char* kCacheBytesVariable = "MOX_PICTURE_CACHE_BYTES";

/// 1 GiB or a quarter of physical memory, whichever is smaller.
std::uint64_t DefaultCacheBytes();
/// A byte count: decimal digits, optionally followed by K, M or G (binary multiples, any
/// case, an optional "B" or "iB" after it). Nothing else: no sign, no spaces, no overflow.
std::optional<std::uint64_t> ParseBytes(std::string_view text);
/// The bound for a value of the variable: unset (null) gives the default; a text that is
/// not a byte count gives the default and a warning naming the variable and the text.
std::uint64_t CacheBytesFrom(const char* value);

}  // namespace moxrt::cache
