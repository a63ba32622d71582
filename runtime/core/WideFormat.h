// Windows wide-format convention on glibc: in a wide format %s and %c take wide
// arguments, %S and %C (and %hs, %hc) narrow ones.
#pragma once
#include <cstdarg>
#include <string>

namespace moxrt {

/// The format with every %s/%c conversion spelt for glibc's vswprintf.
std::wstring ToGlibcWideFormat(const wchar_t* format);

/// Formats with the Windows convention; never fails (an unformattable message yields
/// the format text itself).
std::wstring FormatWindowsWide(const wchar_t* format, va_list args);

}  // namespace moxrt
