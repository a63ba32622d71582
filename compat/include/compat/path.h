// UTF-8 texts to and from std::filesystem paths. The narrow strings of std::filesystem
// are the ANSI code page on Windows; UTF-8 is what the code passes around everywhere.
#pragma once
#include <filesystem>
#include <string>

namespace compat {
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
/// The path as UTF-8, with '/' between its parts.
inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}
}  // namespace compat
