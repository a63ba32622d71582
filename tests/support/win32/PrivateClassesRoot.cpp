// Every test program of the Windows build works on its own HKEY_CLASSES_ROOT, as each one
// has its own hive file on POSIX (MOX_REGISTRY): a key of the current user, made before
// main and deleted at exit, stands in for the classes root of the whole process, so test
// programs running side by side cannot see or remove each other's classes.
#include "TempHive.h"

namespace moxtest {
namespace {

class PrivateClassesRoot {
public:
    PrivateClassesRoot() {
        m_key = L"Software\\MoxTests\\process-" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());  // left by an earlier process of that id
        if (RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root,
                            nullptr) == ERROR_SUCCESS)
            RegOverridePredefKey(HKEY_CLASSES_ROOT, m_root);
    }
    ~PrivateClassesRoot() {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (m_root) RegCloseKey(m_root);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
    }
    HKEY Root() const { return m_root; }

private:
    std::wstring m_key;
    HKEY m_root = nullptr;
};

const PrivateClassesRoot& Instance() {
    static const PrivateClassesRoot root;
    return root;
}

// Made before main, so that static objects of the tests already see it.
[[maybe_unused]] const PrivateClassesRoot& kMadeAtStart = Instance();

}  // namespace

HKEY ProcessClassesRoot() { return Instance().Root(); }

}  // namespace moxtest
