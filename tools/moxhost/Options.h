// The one option parser of moxhost: each command lists its options in a table and gets
// back the values by name, the positional arguments, and typed, range-checked readers.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Command.h"
#include "mox/MoxTypes.h"

namespace moxhost {

/// One option of a command: "--name" alone (a flag) or followed by a value.
struct OptionSpec {
    const char* name;  // without the leading dashes
    bool takesValue;
};

/// The result of parsing a command line against a table.
class Options {
public:
    /// Parses args; false after a one-line usage message (unknown option, missing value,
    /// an option given twice, or a positional count outside [minPositional, maxPositional]).
    bool Parse(const char* command, const std::vector<OptionSpec>& table, const Args& args, std::size_t minPositional,
               std::size_t maxPositional);

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    std::string Text(const std::string& name, const std::string& fallback = "") const;
    const Args& Positional() const { return m_positional; }

    /// Typed readers: the fallback when the option is absent; false after a usage message
    /// when the value does not parse or lies outside [low, high].
    bool Int(const std::string& name, std::int64_t low, std::int64_t high, std::int64_t fallback,
             std::int64_t* out) const;
    bool Size(const std::string& name, std::int32_t* width, std::int32_t* height) const;
    bool Rational(const std::string& name, MoxRational* out) const;
    /// One of the listed words; the first when the option is absent.
    bool Choice(const std::string& name, const std::vector<std::string>& words, std::string* out) const;

private:
    const char* m_command = "";
    std::map<std::string, std::string> m_values;
    Args m_positional;
};

/// Parses a whole decimal integer (optional sign); false for anything else or overflow.
bool ParseInteger(const std::string& text, std::int64_t* out);

}  // namespace moxhost
