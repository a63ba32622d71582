// RapidJSON with the flags the interchange dialect needs, and the one rewrite it cannot
// do itself: an integer too long for a double (only ever metadata) is read as infinity.
#include "OtioJson.h"
#include <rapidjson/error/en.h>
#include <cctype>
#include <cstddef>

namespace moxhost::otio {
namespace {

// Iterative: a deeply nested text cannot exhaust the stack. Numbers take the library's
// default conversion, within a unit in the last place of the text (every time and rate is
// rounded to frames or matched within 1e-3 afterwards): its full-precision path counts
// the leading zeros of a zero on some inputs, which is undefined.
constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;

// Integers longer than this are beyond a double and make RapidJSON stop.
constexpr std::size_t kLongestInteger = 300;

std::string Where(const std::string& text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The text with every integer of more than kLongestInteger digits outside strings
// replaced by Infinity (its sign kept), which the NaN-and-infinity flag reads.
std::string WithoutHugeIntegers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') inString = true;
        if (!IsDigit(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsDigit(text[end])) ++end;
        // Digits after '.' or an exponent's 'e' are no integer of their own.
        const char before = i > 0 ? text[i - 1] : ' ';
        const char sign = i > 1 ? text[i - 2] : ' ';
        const bool inside = before == '.' || before == 'e' || before == 'E' ||
                            ((before == '+' || before == '-') && (sign == 'e' || sign == 'E'));
        const bool integer = !inside &&
                             (end >= text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E'));
        out += (integer && end - i > kLongestInteger) ? std::string("Infinity") : text.substr(i, end - i);
        i = end;
    }
    return out;
}

std::size_t BomLength(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

bool Parse(const std::string& text, rapidjson::Document* doc) {
    // A byte-order mark is no JSON, but editors write one.
    const std::size_t skip = BomLength(text);
    doc->Parse<kFlags>(text.c_str() + skip, text.size() - skip);
    return !doc->HasParseError();
}

}  // namespace

bool ParseJson(const std::string& text, rapidjson::Document* doc, std::string* error) {
    if (Parse(text, doc)) return true;
    const rapidjson::ParseErrorCode code = doc->GetParseError();
    const std::size_t offset = doc->GetErrorOffset() + BomLength(text);
    if (code == rapidjson::kParseErrorNumberTooBig && Parse(WithoutHugeIntegers(text), doc)) return true;
    *error = "malformed JSON at " + Where(text, offset) + ": " + rapidjson::GetParseError_En(code);
    return false;
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string TextOf(const rapidjson::Value& object, const char* name, const std::string& fallback) {
    const rapidjson::Value* value = Member(object, name);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : fallback;
}

}  // namespace moxhost::otio
