// GUID text in the registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
// when written, either case when read.
#include "compat/guid.h"
#include <cwchar>

namespace {

// Gives 0 to 15, or -1 for anything else. The terminating null also gives -1, which is what stops
// ReadHex at the end of the text.
int WideHexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-digit (or the end).
bool ReadHex(const wchar_t* text, std::size_t pos, int digits, std::uint64_t* value) {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = WideHexDigit(text[pos + i]);
        if (d < 0) return false;
        // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

// Expects the 36 characters without braces; the caller has checked the length, so the fixed
// offsets below stay inside the text.
bool ParseBare(const wchar_t* s, GUID* out) {
    static const std::size_t kDashes[] = {8, 13, 18, 23};
    for (std::size_t d : kDashes)
        if (s[d] != L'-') return false;
    std::uint64_t v = 0;
    if (!ReadHex(s, 0, 8, &v)) return false;
    out->Data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(s, 9, 4, &v)) return false;
    out->Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(s, 14, 4, &v)) return false;
    out->Data3 = static_cast<std::uint16_t>(v);
    // Start of each two-digit byte; the step from 21 to 24 passes over the dash at 23.
    static const std::size_t kBytes[] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(s, kBytes[i], 2, &v)) return false;
        out->Data4[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

}  // namespace

HRESULT CLSIDFromString(const wchar_t* text, CLSID* out) {
    if (!out) return E_INVALIDARG;
    *out = GUID{};
    if (!text) return CO_E_CLASSSTRING;
    const std::size_t length = std::wcslen(text);
    // Parsing goes into a local because ParseBare fills fields as it goes; on failure the caller
    // sees the zeroed GUID, not half of one.
    GUID parsed{};
    bool ok = false;
    // 38 characters is the braced form; skipping the brace lets both forms share the same offsets.
    if (length == 38 && text[0] == L'{' && text[37] == L'}')
        ok = ParseBare(text + 1, &parsed);
    else if (length == 36)
        ok = ParseBare(text, &parsed);
    if (!ok) return CO_E_CLASSSTRING;
    *out = parsed;
    return S_OK;
}

// The count is in characters and includes the terminator: 38 of text plus 1 is 39. A smaller
// buffer is left unwritten and gives 0.
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int count) {
    if (!buffer || count < 39) return 0;
    std::swprintf(buffer, 39, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(guid.Data1),
                  static_cast<unsigned>(guid.Data2), static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return 39;
}
