// Wide text and UTF-8 conversion for paths handed to the OS (wchar_t is UTF-32 on POSIX,
// UTF-16 on Windows). Linked privately into each library of this build; hosts call the
// same converter as MoxCommon::Text::ToUtf8 / FromUtf8 (mox/MoxCommon.h), which
// libMoxPlatform exports.
#pragma once
#include <string>

namespace compat {
/// Wide text (UTF-32; UTF-16 with surrogate pairs on Windows) to UTF-8. U+DC80..U+DCFF
/// (what FromUtf8 makes of bytes that are not UTF-8) become those bytes again; other
/// characters that are not valid code points become U+FFFD.
std::string ToUtf8(const std::wstring& text);
std::string ToUtf8(const wchar_t* text);
/// UTF-8 to wide text, never an exception: each byte that is not part of a valid
/// sequence becomes U+DC00 + the byte (U+DC80..U+DCFF), so ToUtf8 gives back the same
/// bytes.
std::wstring FromUtf8(const std::string& text);
std::wstring FromUtf8(const char* text);

/// The character at text[i], advancing i past it: a surrogate pair of UTF-16 wide text is
/// joined into one code point; any other unit stands for itself.
char32_t NextCodePoint(const std::wstring& text, std::size_t& i);
/// Appends one code point: a pair of surrogates where wide text is UTF-16, else one unit.
void AppendCodePoint(std::wstring& out, char32_t c);
}  // namespace compat
