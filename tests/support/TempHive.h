// Test helpers: a private registry hive and a private folder (TempDir.h) for each test.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include "TempDir.h"

namespace moxtest {

/// Points MOX_REGISTRY at a new, empty hive for the life of the object.
class TempHive {
public:
    TempHive() : m_file((m_dir.Path() / "registry.db").string()) {
        if (const char* old = std::getenv("MOX_REGISTRY")) m_old = old, m_hadOld = true;
        setenv("MOX_REGISTRY", m_file.c_str(), 1);
    }
    ~TempHive() {
        if (m_hadOld)
            setenv("MOX_REGISTRY", m_old.c_str(), 1);
        else
            unsetenv("MOX_REGISTRY");
    }
    TempHive(const TempHive&) = delete;
    TempHive& operator=(const TempHive&) = delete;
    const std::string& File() const { return m_file; }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    std::string m_file;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace moxtest
