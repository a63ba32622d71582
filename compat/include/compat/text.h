// Wide text and UTF-8 conversion for paths handed to the OS (wchar_t is UTF-32 on POSIX,
// UTF-16 on Windows).
#pragma once
#include <string>

namespace compat {
/// UTF-32 wide text to UTF-8; characters that are not valid code points become U+FFFD.
std::string ToUtf8(const std::wstring& text);
std::string ToUtf8(const wchar_t* text);
/// UTF-8 to wide text; malformed sequences become U+FFFD (never an exception).
std::wstring FromUtf8(const std::string& text);
std::wstring FromUtf8(const char* text);
}  // namespace compat
