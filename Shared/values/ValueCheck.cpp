// IsValueText: whether a text is one that ToString writes for its type. A text is
// walked along its type's own print format (the table), field by field.
#include <array>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include "ValueTable.h"

namespace moxvalues {
namespace {

/// What the fields of a type are: the range of its integer fields, the range of its
/// floating fields, or a text of its own.
enum class Kind : std::uint8_t {
    kChar,
    kUChar,
    kShort,
    kUShort,
    kInt32,
    kUInt32,
    kInt64,
    kFloat,
    kDouble,
    kText,
    kBlob,
    kHex,
    kPointer,
    kWrapped
};

// In table order. "long" and "unsigned long" are written as 32-bit signed numbers,
// "unsigned short" as its value, the structures' fields as int or float.
constexpr Kind kKinds[] = {
    Kind::kChar,  Kind::kUChar,   Kind::kShort, Kind::kUShort,  Kind::kInt32, Kind::kUInt32, Kind::kInt32,
    Kind::kInt32, Kind::kInt64,   Kind::kFloat, Kind::kDouble,  Kind::kText,  Kind::kInt32,  Kind::kFloat,
    Kind::kInt32, Kind::kFloat,   Kind::kInt32, Kind::kFloat,   Kind::kInt64, Kind::kFloat,  Kind::kBlob,
    Kind::kHex,   Kind::kPointer, Kind::kInt32, Kind::kWrapped,
};
static_assert(std::size(kKinds) == kMoxValueTypeCount, "one kind per value type");

struct Limits {
    unsigned long long below;  // magnitude of the most negative value
    unsigned long long above;  // the largest value
};

Limits IntegerLimits(Kind kind) {
    switch (kind) {
        case Kind::kShort: return {32768, 32767};
        case Kind::kUShort: return {0, 65535};
        case Kind::kUInt32: return {0, 4294967295ull};
        case Kind::kInt64: return {9223372036854775808ull, 9223372036854775807ull};
        default: return {2147483648ull, 2147483647ull};
    }
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

/// "0" or digits without a leading zero; their value (saturated) in *value.
bool TakeDigits(std::wstring_view& s, unsigned long long* value, std::wstring_view* digits) {
    std::size_t n = 0;
    *value = 0;
    for (; n < s.size() && IsDigit(s[n]); ++n) {
        const auto digit = static_cast<unsigned>(s[n] - L'0');
        *value = *value > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : *value * 10 + digit;
    }
    if (n == 0 || (n > 1 && s[0] == L'0')) return false;
    if (digits) *digits = s.substr(0, n);
    s.remove_prefix(n);
    return true;
}

bool TakeSign(std::wstring_view& s) {
    if (s.empty() || s[0] != L'-') return false;
    s.remove_prefix(1);
    return true;
}

bool TakeText(std::wstring_view& s, std::wstring_view what) {
    if (s.substr(0, what.size()) != what) return false;
    s.remove_prefix(what.size());
    return true;
}

bool TakeInteger(std::wstring_view& s, Kind kind) {
    const Limits limits = IntegerLimits(kind);
    const bool negative = TakeSign(s);
    unsigned long long value = 0;
    if (!TakeDigits(s, &value, nullptr)) return false;
    return negative ? value != 0 && value <= limits.below : value <= limits.above;  // "%d" never writes "-0"
}

/// The integer digits of the largest finite float or double, as "%.0f" writes them.
std::wstring_view LargestDigits(bool single) {
    static const std::array<std::wstring, 2> digits = [] {
        char f[64], d[400];
        const int nf = std::snprintf(f, sizeof f, "%.0f", static_cast<double>(FLT_MAX));
        const int nd = std::snprintf(d, sizeof d, "%.0f", DBL_MAX);
        return std::array<std::wstring, 2>{std::wstring(f, f + nf), std::wstring(d, d + nd)};
    }();
    return digits[single ? 0 : 1];
}

/// "%.Nf" of a float or double: [-]digits.N digits, or the texts of the infinities
/// and NaN ("inf", "-inf", "nan", "-nan").
bool TakeFixed(std::wstring_view& s, int decimals, bool single) {
    const bool negative = TakeSign(s);
    (void)negative;
    if (TakeText(s, L"inf") || TakeText(s, L"nan")) return true;
    unsigned long long ignored = 0;
    std::wstring_view whole;
    if (!TakeDigits(s, &ignored, &whole) || !TakeText(s, L".")) return false;
    std::size_t n = 0;
    while (n < s.size() && IsDigit(s[n])) ++n;
    if (n != static_cast<std::size_t>(decimals)) return false;
    const std::wstring_view fraction = s.substr(0, n), largest = LargestDigits(single);
    s.remove_prefix(n);
    if (whole.size() != largest.size()) return whole.size() < largest.size();
    if (whole != largest) return whole < largest;
    return fraction.find_first_not_of(L'0') == std::wstring_view::npos;
}

bool TakeHex(std::wstring_view& s, int width) {
    if (s.size() < static_cast<std::size_t>(width)) return false;
    for (int i = 0; i < width; ++i)
        if (!IsDigit(s[i]) && !(s[i] >= L'A' && s[i] <= L'F')) return false;
    s.remove_prefix(static_cast<std::size_t>(width));
    return true;
}

/// "%lc": a zero character ends the text there (the text is empty); "char" is widened
/// with its sign to 16 bits.
bool TakeCharacter(std::wstring_view& s, Kind kind) {
    if (s.empty()) return true;
    const auto c = static_cast<std::uint32_t>(s[0]);
    s.remove_prefix(1);
    return kind == Kind::kChar ? (c >= 1 && c <= 0x7F) || (c >= 0xFF80 && c <= 0xFFFF) : c >= 1 && c <= 0xFF;
}

/// One conversion of a print format ("%08X", "%.7lf", "%lld", ...) at *format.
bool TakeField(const wchar_t*& format, std::wstring_view& s, Kind kind) {
    int width = 0, precision = 6;
    while (IsDigit(*format)) width = width * 10 + (*format++ - L'0');
    if (*format == L'.') {
        precision = 0;
        while (IsDigit(*++format)) precision = precision * 10 + (*format - L'0');
    }
    while (*format == L'l' || *format == L'h') ++format;
    switch (*format++) {
        case L'd':
        case L'u': return TakeInteger(s, kind);
        case L'f': return TakeFixed(s, precision, kind == Kind::kFloat);
        case L'X': return TakeHex(s, width);
        case L'c': return TakeCharacter(s, kind);
        default: return false;  // %p, %s: texts with rules of their own
    }
}

bool MatchesFormat(const wchar_t* format, std::wstring_view s, Kind kind) {
    while (*format) {
        if (*format == L'%') {
            ++format;
            if (!TakeField(format, s, kind)) return false;
        } else if (s.empty() || s[0] != *format++) {
            return false;
        } else {
            s.remove_prefix(1);
        }
    }
    return s.empty();
}

bool Check(std::wstring_view type, std::wstring_view text, int depth);

// "t:<type>, v:<text>" of a value (an empty value writes "t:, v:").
bool CheckWrapped(std::wstring_view text, int depth) {
    std::wstring_view type, inner;
    if (depth == kMaxWrapDepth || !SplitWrapped(text, &type, &inner)) return false;
    if (text.size() != 2 + type.size() + 4 + inner.size()) return false;  // ", v:" really there
    return (type.empty() && inner.empty()) || Check(type, inner, depth + 1);
}

bool Check(std::wstring_view type, std::wstring_view text, int depth) {
    const TypeRow* row = FindRow(type);
    if (!row) return false;
    const Kind kind = kKinds[static_cast<std::size_t>(row - kTypes)];
    switch (kind) {
        case Kind::kText: return true;
        case Kind::kPointer: return false;
        case Kind::kBlob: return IsBlobText(text);
        case Kind::kWrapped: return CheckWrapped(text, depth);
        default: break;
    }
    // The quotient of a "MoxRational" ("%.7lf ") is a double: only float kinds narrow it.
    return MatchesFormat(row->print, text, kind);
}

}  // namespace
}  // namespace moxvalues

bool IsValueText(const std::wstring& type, const std::wstring& text) {
    try {
        return moxvalues::Check(type, text, 0);
    } catch (...) {
        return false;  // no memory for a check: the text is not taken
    }
}
