// The notes a read leaves for the user: one line per kind of fallback, with how often it
// happened and the first clip it happened to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace moxhost::otio {

class NoteList {
public:
    /// Counts one case of what (a kind of fallback) for the named object; unit names what
    /// is counted ("clip", "transition").
    void Add(const std::string& what, const std::string& unit, const std::string& first, std::int64_t count = 1);
    /// "export: note: WHAT: N UNITs, first "NAME"" lines, in the order first seen.
    std::vector<std::string> Lines() const;

private:
    struct Note {
        std::string what, unit, first;
        std::int64_t count = 0;
    };
    std::vector<Note> notes_;
};

}  // namespace moxhost::otio
