// Test helpers on Windows: a private folder, and a private HKEY_CLASSES_ROOT for each
// test. The registry is the system's: HKEY_CLASSES_ROOT is pointed at a fresh key of
// the current user for the life of the object (RegOverridePredefKey), so tests cannot
// see each other's classes, and the key is deleted afterwards.
#pragma once
#include <windows.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include "compat/text.h"

namespace moxtest {

/// The process's own classes root (PrivateClassesRoot.cpp, linked into every test
/// program): what HKEY_CLASSES_ROOT stands for when no TempHive is alive.
HKEY ProcessClassesRoot();

/// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 16 && m_path.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("mox-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) m_path = candidate;
        }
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

/// Points HKEY_CLASSES_ROOT at a new, empty key for the life of the object.
class TempHive {
public:
    TempHive() {
        m_key = L"Software\\MoxTests\\" + m_dir.Path().filename().wstring();
        RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root, nullptr);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, m_root);
        m_file = "HKEY_CURRENT_USER\\" + compat::ToUtf8(m_key);
    }
    ~TempHive() {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, ProcessClassesRoot());
        if (m_root) RegCloseKey(m_root);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
    }
    TempHive(const TempHive&) = delete;
    TempHive& operator=(const TempHive&) = delete;
    /// Where the private classes live (a registry path here).
    const std::string& File() const { return m_file; }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    std::wstring m_key;
    HKEY m_root = nullptr;
    std::string m_file;
};

}  // namespace moxtest
