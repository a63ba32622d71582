// Notes gathered by kind.
#include "OtioNotes.h"

namespace moxhost::otio {

void NoteList::Add(const std::string& what, const std::string& unit, const std::string& first, std::int64_t count) {
    // Notes are matched by what alone, so unit and first stay those of the first call. Adding 2
    // markers for "A" and then 3 for "B" reads: 5 markers, first "A".
    for (Note& note : notes_) {
        if (note.what != what) continue;
        note.count += count;
        return;
    }
    notes_.push_back({what, unit, first, count});
}

std::vector<std::string> NoteList::Lines() const {
    std::vector<std::string> lines;
    for (const Note& note : notes_) {
        lines.push_back("export: note: " + note.what + ": " + std::to_string(note.count) + " " + note.unit +
                        (note.count == 1 ? "" : "s") + ", first \"" + note.first + "\"");
    }
    return lines;
}

}  // namespace moxhost::otio
