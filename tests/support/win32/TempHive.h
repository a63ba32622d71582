// Test helpers on Windows: a private folder (TempDir.h), and a private HKEY_CLASSES_ROOT for each
// test. The registry is the system's: HKEY_CLASSES_ROOT is pointed at a fresh key of
// the current user for the life of the object (RegOverridePredefKey), so tests cannot
// see each other's classes, and the key is deleted afterwards.
#pragma once
#include <windows.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "../TempDir.h"
#include "compat/text.h"

namespace moxtest {

/// The process's own classes root (PrivateClassesRoot.cpp, linked into every test
/// program): what HKEY_CLASSES_ROOT stands for when no TempHive is alive.
HKEY ProcessClassesRoot();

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
