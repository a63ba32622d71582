// What an export did other than asked (a fallback), told to the user: one line per kind,
// "export: note: KIND (N clips, first: NAME)", on standard error whatever the log level;
// --quiet hides them (never an error).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace moxhost {

class Notes {
public:
    /// Counts one clip under a kind of fallback; the first clip named is kept.
    void Add(const std::string& kind, const std::string& clip);
    /// A line a reader made itself ("export: note: ..." is added when it lacks it).
    void AddLine(const std::string& line);
    /// Writes every note, in the order the kinds first came; nothing when quiet.
    void Print(bool quiet) const;
    std::vector<std::string> Lines() const;

private:
    struct Kind {
        std::string kind, first;
        std::int64_t count = 0;
    };
    std::vector<Kind> m_kinds;
    std::vector<std::string> m_lines;
};

}  // namespace moxhost
