// Test helper: a private folder for each test, on every system.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#include <random>
#else
#include <unistd.h>
#include <cstdlib>
#endif

namespace moxtest {

/// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 16 && m_path.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("mox-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) m_path = candidate;
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "mox-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
#endif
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

}  // namespace moxtest
