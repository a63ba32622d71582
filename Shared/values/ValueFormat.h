// Wide formatting and scanning with the Windows format rule (%s and %c take wide
// arguments), and the growing formatter behind the value texts.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

namespace moxvalues {

/// A format rewritten for the C library: %s/%c/%[ without a length become
/// %ls/%lc/%l[, %hs/%hc become %s/%c (narrow, as on Windows); the rest is unchanged.
class CWideFormat {
public:
    explicit CWideFormat(const wchar_t* format);
    CWideFormat(const CWideFormat&) = delete;
    CWideFormat& operator=(const CWideFormat&) = delete;
    const wchar_t* c_str() const { return m_pText; }

private:
    wchar_t m_small[160];
    std::wstring m_large;
    wchar_t* m_pText;
};

/// vswprintf with the Windows rule; -1 when the text does not fit (the buffer then
/// holds the cut text, terminated).
int VFormatWideChecked(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args);

/// Formats into out, starting with a buffer of `initial` characters and growing it
/// until the whole text fits, so a value text is never cut; in the "C" locale.
/// Throws std::bad_alloc.
void FormatGrowing(std::wstring& out, std::size_t initial, const wchar_t* format, ...);

/// Holds the "C" locale on this thread while value texts are written or read, so a
/// host's locale (a decimal comma) never changes an exchange text.
class CClassicNumbers {
public:
    CClassicNumbers();
    ~CClassicNumbers();
    CClassicNumbers(const CClassicNumbers&) = delete;
    CClassicNumbers& operator=(const CClassicNumbers&) = delete;

private:
    void* m_previous;
};

/// vswscanf with the Windows rule, in the "C" locale. Returns what swscanf returns.
int ScanWide(const wchar_t* text, const wchar_t* format, ...);

}  // namespace moxvalues
