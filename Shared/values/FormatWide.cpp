// FormatWide and the wide format rewrite: Windows reads %s and %c of a wide format as
// wide arguments, the C library here as narrow ones.
#include <clocale>
#include <cwchar>
#include <new>
#include "MoxValue.h"
#include "ValueFormat.h"
#include "compat/system.h"

namespace moxvalues {
namespace {

bool IsFlag(wchar_t c) {
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\'' || c == L'*' || c == L'$';
}
bool IsLength(wchar_t c) {
    return c == L'h' || c == L'l' || c == L'L' || c == L'j' || c == L'z' || c == L't' || c == L'q';
}

// Appends to a caller's buffer that is known to be large enough (twice the format).
struct Sink {
    wchar_t* p;
    void operator+=(wchar_t c) { *p++ = c; }
};

// Copies one conversion that starts after its '%' and returns the position after it.
const wchar_t* RewriteConversion(const wchar_t* p, Sink& out) {
    while (IsFlag(*p) || (*p >= L'0' && *p <= L'9') || *p == L'.') out += *p++;
    const wchar_t* length = p;
    while (IsLength(*p)) ++p;
    const std::size_t lengthSize = static_cast<std::size_t>(p - length);
    const wchar_t conv = *p;
    if ((conv == L'S' || conv == L'C') && lengthSize == 0) {  // %S/%C: narrow on Windows
        out += static_cast<wchar_t>(conv == L'S' ? L's' : L'c');
        return p + 1;
    }
    const bool textual = conv == L's' || conv == L'c' || conv == L'[';
    if (textual && lengthSize == 0) {
        out += L'l';
    } else if (!(textual && lengthSize == 1 && *length == L'h')) {  // %hs: narrow, spelled %s here
        for (std::size_t i = 0; i < lengthSize; ++i) out += length[i];
    }
    if (conv == 0) return p;
    out += *p++;
    if (conv != L'[') return p;
    if (*p == L'^') out += *p++;
    if (*p == L']') out += *p++;
    while (*p && *p != L']') out += *p++;
    if (*p) out += *p++;
    return p;
}

// Every conversion grows by at most one character, so 2 * length + 1 always holds it.
void Rewrite(const wchar_t* format, wchar_t* buffer) {
    Sink out{buffer};
    for (const wchar_t* p = format; *p;) {
        out += *p;
        if (*p++ != L'%') continue;
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        p = RewriteConversion(p, out);
    }
    out += L'\0';
}

}  // namespace

CWideFormat::CWideFormat(const wchar_t* format) : m_pText(m_small) {
    // Value formats are short literals: they are rewritten on the stack.
    const std::size_t need = std::wcslen(format) * 2 + 1;
    if (need > std::size(m_small)) {
        m_large.assign(need, L'\0');
        m_pText = m_large.data();
    }
    Rewrite(format, m_pText);
}

CClassicNumbers::CClassicNumbers() : m_previous(compat::EnterClassicNumbers()) {}

CClassicNumbers::~CClassicNumbers() { compat::LeaveClassicNumbers(m_previous); }

int VFormatWideChecked(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args) {
    if (!buffer || count == 0) return -1;
    buffer[0] = 0;
    buffer[count - 1] = 0;
    const CWideFormat rewritten(format ? format : L"");
    const int n = std::vswprintf(buffer, count, rewritten.c_str(), args);
    buffer[count - 1] = 0;
    // A text that does not fit is a failure (-1 in C); MinGW's vswprintf returns the
    // length it would have needed instead, as snprintf does.
    return n >= 0 && static_cast<std::size_t>(n) < count ? n : -1;
}

void FormatGrowing(std::wstring& out, std::size_t initial, const wchar_t* format, ...) {
    const CClassicNumbers classic;
    // Most value texts fit the stack buffer; the heap is used only when they do not.
    wchar_t small[256];
    if (initial <= std::size(small)) {
        va_list args;
        va_start(args, format);
        const int n = VFormatWideChecked(small, std::size(small), format, args);
        va_end(args);
        if (n >= 0) {
            out.assign(small, std::wcslen(small));
            return;
        }
        initial = std::size(small) * 2;
    }
    std::wstring buffer(initial < 16 ? 16 : initial, L'\0');
    for (int growth = 0;; ++growth) {
        va_list args;
        va_start(args, format);
        const int n = VFormatWideChecked(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (n >= 0) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        if (growth == 8) break;  // not a matter of room: a malformed format
        buffer.assign(buffer.size() * 2, L'\0');
    }
    // Texts end at their first NUL, as a C string would ("%lc" of a zero char is "").
    buffer.resize(std::wcslen(buffer.c_str()));
    out = std::move(buffer);
}

int ScanWide(const wchar_t* text, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    if (std::wcscmp(format, L"%lc") == 0) {
        // One character as it stands, read here: where wchar_t has 16 bits, U+FFFF is
        // WEOF, and MinGW's scanf takes it for the end of the text.
        const int n = *text ? 1 : EOF;
        if (*text) *va_arg(args, wchar_t*) = *text;
        va_end(args);
        return n;
    }
    const CClassicNumbers classic;
    const CWideFormat rewritten(format);
    const int n = std::vswscanf(text, rewritten.c_str(), args);
    va_end(args);
    return n;
}

}  // namespace moxvalues

std::wstring ToLibcWideFormat(const wchar_t* format) {
    const moxvalues::CWideFormat rewritten(format ? format : L"");
    return rewritten.c_str();
}

int FormatWide(wchar_t* buffer, std::size_t count, const wchar_t* format, ...) {
    if (!buffer || count == 0) return 0;
    try {
        va_list args;
        va_start(args, format);
        moxvalues::VFormatWideChecked(buffer, count, format, args);
        va_end(args);
    } catch (const std::bad_alloc&) {
        buffer[0] = 0;
    }
    return static_cast<int>(std::wcslen(buffer));
}
