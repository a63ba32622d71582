// Rewriting of Windows wide formats for glibc and formatting into a growing buffer.
#include "core/WideFormat.h"
#include <cwchar>
#include <vector>
#include "values/MoxValue.h"

namespace moxrt {

// The rule itself lives with the value texts, so the logger and the value texts agree.
std::wstring ToGlibcWideFormat(const wchar_t* format) { return format ? ::ToLibcWideFormat(format) : std::wstring(); }

std::wstring FormatWindowsWide(const wchar_t* format, va_list args) {
    if (!format) return {};
    const std::wstring glibc = ToGlibcWideFormat(format);
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    for (std::size_t size = 512; size <= kLimit; size *= 4) {
        std::vector<wchar_t> buffer(size);
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), glibc.c_str(), copy);
        va_end(copy);
        if (n >= 0) return std::wstring(buffer.data(), static_cast<std::size_t>(n));
    }
    return format;
}

}  // namespace moxrt
