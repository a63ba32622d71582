// Test helpers: a private registry hive and a private folder for each test.
#pragma once
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace moxtest {

/// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mox-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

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
