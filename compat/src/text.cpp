// Wide text <-> UTF-8, total and lossless on every byte string: a byte that is not part
// of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF and goes back out as the same
// byte, so a file name that is not UTF-8 survives the round trip. wchar_t holds UTF-32 on
// POSIX and UTF-16 on Windows, where characters past U+FFFF take a surrogate pair.
#include "compat/text.h"
#include <type_traits>

namespace compat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

bool IsEscapedByte(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

bool IsScalar(char32_t c) { return c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF); }

void AppendUtf8(std::string& out, char32_t c) {
    if (IsEscapedByte(c)) {
        out += static_cast<char>(c - kEscapeBase);
        return;
    }
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of the valid sequence at s[i], advancing i past it; else 0xFFFFFFFF
// with i unchanged.
constexpr char32_t kInvalid = 0xFFFFFFFF;
char32_t DecodeValid(const std::string& s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return ++i, lead;
    int extra = 0;
    char32_t c = 0, min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        min = 0x10000;
    } else
        return kInvalid;
    std::size_t at = i + 1;
    for (int k = 0; k < extra; ++k, ++at) {
        if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return kInvalid;
        c = (c << 6) | (static_cast<unsigned char>(s[at]) & 0x3F);
    }
    if (c < min || !IsScalar(c)) return kInvalid;
    i = at;
    return c;
}

// One character from s[i]: a valid sequence, or its first byte escaped.
char32_t DecodeOne(const std::string& s, std::size_t& i) {
    const char32_t c = DecodeValid(s, i);
    if (c != kInvalid) return c;
    return kEscapeBase + static_cast<unsigned char>(s[i++]);
}

constexpr bool kUtf16 = sizeof(wchar_t) == 2;

bool IsHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char32_t NextCodePoint(const std::wstring& text, std::size_t& i) {
    const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i++]));
    if (!kUtf16 || !IsHigh(c) || i >= text.size()) return c;
    const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
    if (!IsLow(low)) return c;
    ++i;
    return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
}

void AppendCodePoint(std::wstring& out, char32_t c) {
    if (kUtf16 && c >= 0x10000) {
        out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        return;
    }
    out += static_cast<wchar_t>(c);
}

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
    return out;
}

std::string ToUtf8(const wchar_t* text) { return text ? ToUtf8(std::wstring(text)) : std::string(); }

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendCodePoint(out, DecodeOne(text, i));
    return out;
}

std::wstring FromUtf8(const char* text) { return text ? FromUtf8(std::string(text)) : std::wstring(); }

}  // namespace compat
