// The notes of an export, gathered by kind so that a fallback hit by 2,000 clips is one line.
#include "Notes.h"
#include <cstdio>

namespace moxhost {
namespace {
const char kPrefix[] = "export: note: ";
}

void Notes::Add(const std::string& kind, const std::string& clip) {
    for (Kind& k : m_kinds)
        if (k.kind == kind) return static_cast<void>(++k.count);
    m_kinds.push_back(Kind{kind, clip, 1});
}

void Notes::AddLine(const std::string& line) { m_lines.push_back(line.rfind(kPrefix, 0) == 0 ? line : kPrefix + line); }

std::vector<std::string> Notes::Lines() const {
    std::vector<std::string> out = m_lines;
    for (const Kind& k : m_kinds)
        out.push_back(kPrefix + k.kind + " (" + std::to_string(k.count) + (k.count == 1 ? " clip" : " clips") +
                      ", first: " + k.first + ")");
    return out;
}

void Notes::Print(bool quiet) const {
    if (quiet) return;
    for (const std::string& line : Lines()) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace moxhost
