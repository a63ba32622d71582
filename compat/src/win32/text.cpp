// UTF-16 wide text <-> UTF-8 through the Win32 conversions; unpaired surrogates and
// malformed sequences become U+FFFD, as on POSIX.
#include <windows.h>
#include "compat/text.h"

namespace compat {

// Converts in two passes each way: a call without an output buffer returns the length, then a
// second call fills a string of that size. Lengths are passed explicitly, so embedded nulls
// survive and no terminator is counted. Empty input returns early because the Win32 functions
// reject a zero length.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string ToUtf8(const wchar_t* text) { return text ? ToUtf8(std::wstring(text)) : std::string(); }

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Counts UTF-16 units, not characters: a four-byte UTF-8 sequence yields 2.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::wstring FromUtf8(const char* text) { return text ? FromUtf8(std::string(text)) : std::wstring(); }

}  // namespace compat
