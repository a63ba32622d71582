// Writing pictures: BGRA rows to a PNG file through libavcodec's png encoder, under a
// temporary name renamed into place, so no half-written file carries the final name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace moxhost {

/// What a PNG keeps of the pictures' alpha: nothing (every pixel opaque, the colour as
/// composed over black), or straight alpha divided back from premultiplied pixels.
enum class PngAlpha { kOpaque, kStraight };

/// Writes width x height packed BGRA pixels as PNG to path. False with the reason.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bgra, std::int32_t width, std::int32_t height,
              std::string* error, PngAlpha alpha = PngAlpha::kOpaque);

/// Writes bytes to a temporary file beside path and renames it into place.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

/// The name a file is written under before it is renamed to path ("PATH.part-PID").
std::string TemporaryName(const std::string& path);

/// Removes the temporary files of path left behind by processes that no longer run
/// (killed half-way); never the file of a process that still runs.
void RemoveStaleParts(const std::string& path);

}  // namespace moxhost
