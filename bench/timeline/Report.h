// The figures of every case as tables, and the goals judged beside them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tlbench {

/// What the phases of one case printed: figures by key and notes by key.
struct CaseResult {
    std::string name, label;
    std::int32_t clips = 0;
    std::map<std::string, double> values;
    std::map<std::string, std::string> notes;

    bool Has(const std::string& key) const { return values.count(key) != 0; }
    double At(const std::string& key) const;
    std::string NoteOf(const std::string& key) const;
    /// Takes one "R key value" or "N key text" line.
    void Take(const std::string& line);
};

void PrintTables(const std::vector<CaseResult>& results);
/// The goals of the full set; below 15 cores every judgement is "unverified".
void PrintGoals(const std::vector<CaseResult>& results, std::int32_t cores);

}  // namespace tlbench
