// Writing pictures: BGRA rows to a PNG file through libavcodec's png encoder, under a
// temporary name renamed into place, so no half-written file carries the final name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace moxhost {

/// Writes width x height packed BGRA pixels as PNG to path. False with the reason.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bgra, std::int32_t width, std::int32_t height,
              std::string* error);

/// Writes bytes to a temporary file beside path and renames it into place.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

/// The name a file is written under before it is renamed to path.
std::string TemporaryName(const std::string& path);

}  // namespace moxhost
