// The table-driven option parser shared by every moxhost command.
#include "Options.h"
#include <cerrno>
#include <cstdlib>

namespace moxhost {
namespace {

// Scans in table order, so the first row with the name wins. The pointer leads into the caller's
// table and is good only as long as that table lives.
const OptionSpec* FindOption(const std::vector<OptionSpec>& table, const std::string& name) {
    for (const OptionSpec& row : table)
        if (name == row.name) return &row;
    return nullptr;
}

// Splits at the first separator, so "640x480x2" fails because "480x2" is no integer. *a may
// already be written when the second half fails, which is why callers pass locals.
bool SplitPair(const std::string& text, char separator, std::int64_t* a, std::int64_t* b) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    return ParseInteger(text.substr(0, at), a) && ParseInteger(text.substr(at + 1), b);
}

}  // namespace

bool ParseInteger(const std::string& text, std::int64_t* out) {
    if (text.empty() || text.size() > 19) return false;
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // A lone sign has no digits to read.
    if (i == text.size()) return false;
    // strtoll alone would skip leading spaces and stop quietly at the "x" of "12x", so each
    // character is checked first.
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // must be wiped. Nineteen nines pass the checks above and are caught here.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0) return false;
    *out = value;
    return true;
}

bool Options::Parse(const char* command, const std::vector<OptionSpec>& table, const Args& args,
                    std::size_t minPositional, std::size_t maxPositional) {
    // The pointer is kept, not the text, so the command name must outlive this object: the typed
    // readers use it in their messages. Earlier values are not cleared, so parse once per object.
    m_command = command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument or a lone "-" counts as positional.
        if (arg.size() < 2 || arg[0] != '-') {
            m_positional.push_back(arg);
            continue;
        }
        // "-json" and "--json" give the same key, so using both counts as given twice.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : arg.substr(1);
        const OptionSpec* row = FindOption(table, name);
        if (!row) return UsageError(command, "unknown option '" + arg + "'"), false;
        if (m_values.count(name)) return UsageError(command, "option '" + arg + "' given twice"), false;
        if (row->takesValue && i + 1 >= args.size())
            return UsageError(command, "option '" + arg + "' needs a value"), false;
        // The next argument is taken whatever it looks like, so "--video-stream -1" reads -1 as
        // the value. A flag stores empty text, and Has tells it from an absent option.
        m_values[name] = row->takesValue ? args[++i] : "";
    }
    if (m_positional.size() < minPositional) return UsageError(command, "missing input"), false;
    if (m_positional.size() > maxPositional)
        return UsageError(command, "unexpected argument '" + m_positional[maxPositional] + "'"), false;
    return true;
}

std::string Options::Text(const std::string& name, const std::string& fallback) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

// The fallback is not held to the range, so a caller can pass one outside it to recognise an
// absent option.
bool Options::Int(const std::string& name, std::int64_t low, std::int64_t high, std::int64_t fallback,
                  std::int64_t* out) const {
    *out = fallback;
    if (!Has(name)) return true;
    std::int64_t value = 0;
    if (!ParseInteger(Text(name), &value) || value < low || value > high) {
        UsageError(m_command, "--" + name + " must be an integer from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not '" + Text(name) + "'");
        return false;
    }
    *out = value;
    return true;
}

// When the option is absent, width and height stay untouched, so the caller sets its defaults
// beforehand.
bool Options::Size(const std::string& name, std::int32_t* width, std::int32_t* height) const {
    if (!Has(name)) return true;
    std::int64_t w = 0, h = 0;
    if (!SplitPair(Text(name), 'x', &w, &h) || w < 2 || h < 2 || w > 8192 || h > 8192 || w % 2 || h % 2) {
        UsageError(m_command,
                   "--" + name + " must be WIDTHxHEIGHT, even numbers from 2 to 8192, not '" + Text(name) + "'");
        return false;
    }
    *width = static_cast<std::int32_t>(w);
    *height = static_cast<std::int32_t>(h);
    return true;
}

bool Options::Rational(const std::string& name, MoxRational* out) const {
    if (!Has(name)) return true;
    std::int64_t n = 0, d = 1;
    // "25" gives 25 over the initial d of 1. "30000/1001" fails here and goes to SplitPair.
    const bool plain = ParseInteger(Text(name), &n);
    if ((!plain && !SplitPair(Text(name), '/', &n, &d)) || n < 1 || d < 1 || n > 1000000 || d > 1000000 ||
        static_cast<double>(n) / static_cast<double>(d) > 1000.0) {
        UsageError(m_command,
                   "--" + name + " must be N/D frames per second (positive, at most 1000), not '" + Text(name) + "'");
        return false;
    }
    *out = MoxRational{n, d};
    return true;
}

// The list must not be empty, since its first word is read before anything else.
bool Options::Choice(const std::string& name, const std::vector<std::string>& words, std::string* out) const {
    *out = words.front();
    if (!Has(name)) return true;
    for (const std::string& word : words)
        if (Text(name) == word) return *out = word, true;
    std::string list;
    for (const std::string& word : words) list += (list.empty() ? "" : "|") + word;
    UsageError(m_command, "--" + name + " must be " + list + ", not '" + Text(name) + "'");
    return false;
}

}  // namespace moxhost
