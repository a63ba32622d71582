// What each property key holds and who writes it: the one table docs/keys.md is made
// from (the key texts come from the platform's key table, the defaults from a fresh
// timeline).
#pragma once
#include <string>

namespace keydoc {

struct KeyFact {
    const char* cppName = nullptr;  // "MoxKey::Render::kRender_Size"
    const char* type = nullptr;     // the value's type name as the property store gives it
    const char* writtenBy = nullptr;
    const char* note = nullptr;  // what a host should know beyond type and writer
};

/// The row of a key, or null when the table lacks it.
const KeyFact* FindFact(const std::string& cppName);

}  // namespace keydoc
