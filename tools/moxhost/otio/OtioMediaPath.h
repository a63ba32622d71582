// A media reference's target_url turned into a local file path: a path as written
// (relative to the timeline file's folder) or a file:// URL. Other schemes and network
// shares are refused, so that reading a timeline opens nothing but local media files.
#pragma once
#include <string>

namespace moxhost::otio {

/// The local path target names, resolved against folder (the timeline file's folder,
/// UTF-8). False with the reason in *error for a URL of another scheme, a network
/// share or a malformed escape.
bool LocalPathOf(const std::string& target, const std::string& folder, std::string* path, std::string* error);

/// The file name the target ends in (escapes of a file:// URL decoded): what relinking
/// looks for.
std::string FileNameOf(const std::string& target);

}  // namespace moxhost::otio
