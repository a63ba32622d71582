// Document files over Win32 calls with wide paths: the kind of file is checked on the
// open handle, and writes go through a temporary renamed over the path. The results and
// messages are those of the POSIX build.
#include "xml/XmlFiles.h"
#include <windows.h>
#include <cstdio>
#include <random>
#include "mox/MoxLogger.h"

namespace moxrt::xml {
namespace {

// Loads a whole file into a string and replaces a file's content through a temporary, reducing
// Win32 errors to a few HRESULTs. Both entry points take a UTF-8 path and convert it to a wide one
// for the system calls. A read opens the path, examines the handle and then collects chunks; a
// write creates a temporary, fills, flushes and closes it, and renames it over the path.
// FileHandle owns the open handle on each way out. GetLastError must be taken before another call
// can overwrite it, which decides the order of many lines here.
struct ErrorRow {
    DWORD error;
    HRESULT result;
};

const ErrorRow kErrorResults[] = {
    {ERROR_FILE_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {ERROR_PATH_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {ERROR_INVALID_NAME, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {ERROR_ACCESS_DENIED, E_ACCESSDENIED},
    {ERROR_SHARING_VIOLATION, E_ACCESSDENIED},
    {ERROR_WRITE_PROTECT, E_ACCESSDENIED},
    {ERROR_NOT_ENOUGH_MEMORY, E_OUTOFMEMORY},
    {ERROR_OUTOFMEMORY, E_OUTOFMEMORY},
};

// An error without a row, even ERROR_SUCCESS, gives E_FAIL, so a caller that has already seen a
// failure cannot end up returning success.
HRESULT FromWin32(DWORD error) {
    for (const ErrorRow& row : kErrorResults)
        if (row.error == error) return row.result;
    return E_FAIL;
}

/// Closes a handle when it leaves scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Gives up the handle even when CloseHandle fails, so the destructor after an explicit Close
    // does nothing. With no handle held the answer is true.
    bool Close() {
        const bool ok = !Valid() || CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_handle;
};

HRESULT Refuse(const std::string& path, const wchar_t* why, HRESULT result) {
    MOX_LOG(MoxLogLevel::kError, L"Document file %s: %s", compat::FromUtf8(path).c_str(), why);
    return result;
}

// WriteFile counts in a DWORD, so large texts go out in pieces of at most 1 GiB: 2.5 GiB takes 1,
// 1 and 0.5. Zero bytes written counts as failure, since the loop would otherwise not end.
bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// The suffix is a dot, 16 hex digits and a tilde: 18 characters plus the terminator, within the 24
// reserved. One generator per thread needs no lock.
std::wstring TemporaryName(const std::wstring& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    wchar_t suffix[24];
    std::swprintf(suffix, 24, L".%016llx~", static_cast<unsigned long long>(random()));
    return path + suffix;
}

/// Creates a fresh temporary beside path.
HANDLE CreateTemporary(const std::wstring& path, std::wstring* name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        *name = TemporaryName(path);
        HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A name already taken is the one error worth another try; CREATE_NEW keeps an existing
        // file from being opened. Other errors return at once with GetLastError intact for the
        // caller.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HRESULT ReadRegularFile(const std::string& path, std::string* bytes) {
    const std::wstring wide = compat::FromUtf8(path);
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory open too, so it reaches the check below and is
    // refused with E_INVALIDARG instead of failing here as access denied.
    FileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return Refuse(path, L"cannot be opened", FromWin32(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info))
        return Refuse(path, L"cannot be examined", FromWin32(GetLastError()));
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Refuse(path, L"is not a regular file", E_INVALIDARG);
    bytes->clear();
    bytes->reserve((static_cast<std::size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &n, nullptr))
            return Refuse(path, L"cannot be read", FromWin32(GetLastError()));
        if (n == 0) return S_OK;
        bytes->append(chunk, n);
    }
}

HRESULT WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::wstring wide = compat::FromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A missing path passes, as a new file may be created. INVALID_FILE_ATTRIBUTES has all bits
    // set, so it must be ruled out before the flags are tested.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return Refuse(path, L"exists and is not a regular file", E_INVALIDARG);
    std::wstring temporary;
    FileHandle file(CreateTemporary(wide, &temporary));
    if (!file.Valid()) return Refuse(path, L"cannot be created", FromWin32(GetLastError()));
    const bool written = WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get());
    const DWORD error = GetLastError();
    // Close stands first so that it runs even after a failed write: the temporary was opened
    // without sharing, and an open handle would block both the delete and the rename.
    if (!file.Close() || !written) {
        const DWORD closeError = GetLastError();
        DeleteFileW(temporary.c_str());
        return Refuse(path, L"cannot be written", FromWin32(written ? closeError : error));
    }
    if (!MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD renameError = GetLastError();
        DeleteFileW(temporary.c_str());
        return Refuse(path, L"cannot be replaced", FromWin32(renameError));
    }
    return S_OK;
}

}  // namespace moxrt::xml
