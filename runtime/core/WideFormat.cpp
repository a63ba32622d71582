// Rewriting of Windows wide formats for glibc and formatting into a growing buffer.
#include "core/WideFormat.h"
#include <cwchar>
#include <cwctype>
#include <vector>

namespace moxrt {
namespace {

bool IsFlagOrWidth(wchar_t c) {
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'*' || c == L'.' ||
           c == L'$' || std::iswdigit(static_cast<wint_t>(c));
}

// Copies one conversion starting after '%' and returns the position after it.
const wchar_t* RewriteConversion(const wchar_t* p, std::wstring& out) {
    while (*p && IsFlagOrWidth(*p)) out += *p++;
    if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) {  // %hs: narrow on Windows
        out += p[1];
        return p + 2;
    }
    if (*p == L'l' && (p[1] == L's' || p[1] == L'c')) {  // already explicit
        out.append(p, 2);
        return p + 2;
    }
    switch (*p) {
        case L's': out += L"ls"; return p + 1;
        case L'c': out += L"lc"; return p + 1;
        case L'S': out += L's'; return p + 1;
        case L'C': out += L'c'; return p + 1;
        default: return p;  // length modifiers and conversions copied by the caller
    }
}

}  // namespace

std::wstring ToGlibcWideFormat(const wchar_t* format) {
    std::wstring out;
    if (!format) return out;
    for (const wchar_t* p = format; *p;) {
        out += *p;
        if (*p++ != L'%') continue;
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        p = RewriteConversion(p, out);
    }
    return out;
}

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
