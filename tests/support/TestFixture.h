// Where the fixture scripts put their files: $MOX_FIXTURE_DIR (set by ctest), else
// "fixtures" under the working folder.
#pragma once
#include <cstdlib>
#include <string>

namespace moxtest {

/// The path of fixture `name` in the fixture folder `folder` (media, picture, ...).
inline std::string FixtureIn(const std::string& folder, const std::string& name) {
    const char* dir = std::getenv("MOX_FIXTURE_DIR");
    return std::string(dir ? dir : "fixtures") + "/" + folder + "/" + name;
}

}  // namespace moxtest
