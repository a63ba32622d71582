// UTF-8 paths through the CRT's wide calls and MoveFileExW; the arguments from the wide
// command line.
#include "compat/file.h"
#include <windows.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>
#include <cerrno>
#include "compat/text.h"

namespace compat {

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(FromUtf8(path).c_str(), FromUtf8(mode).c_str());
}

// Replacing a file that another process is replacing or has open at that moment is
// refused (access denied, sharing violation) until that process lets go: such a refusal
// is tried again for up to about a second before it counts.
int RenameFile(const std::string& from, const std::string& to) {
    const std::wstring source = FromUtf8(from), target = FromUtf8(to);
    constexpr int kAttempts = 50;
    DWORD why = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) Sleep(20);
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
        why = GetLastError();
        if (why != ERROR_ACCESS_DENIED && why != ERROR_SHARING_VIOLATION) break;
    }
    errno = why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION ? EACCES : ENOENT;
    return -1;
}

int RemoveFile(const std::string& path) { return _wremove(FromUtf8(path).c_str()); }

int ReadableKind(const std::string& path, FileKind* kind) {
    const std::wstring wide = FromUtf8(path);
    struct _stat64 info {};
    if (_waccess(wide.c_str(), 4) != 0 || _wstat64(wide.c_str(), &info) != 0) return errno;
    // The file systems hold no sockets or block devices; a device (NUL, CON) is a
    // character device, a pipe a FIFO.
    const unsigned type = info.st_mode & _S_IFMT;
    *kind = type == _S_IFREG   ? FileKind::kFile
            : type == _S_IFDIR ? FileKind::kFolder
            : type == _S_IFIFO ? FileKind::kFifo
            : type == _S_IFCHR ? FileKind::kCharDevice
                               : FileKind::kOther;
    return 0;
}

// The file is opened for its attributes only, sharing everything, so a file another
// program holds (or is writing) is stamped too; the file number needs the handle.
int StampOf(const std::string& path, FileStamp* stamp) {
    const HANDLE file = CreateFileW(FromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!got) return EIO;
    auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    stamp->device = info.dwVolumeSerialNumber;
    stamp->inode = wide(info.nFileIndexHigh, info.nFileIndexLow);
    stamp->size = wide(info.nFileSizeHigh, info.nFileSizeLow);
    // 100 ns ticks since 1601 to nanoseconds since 1970.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    const auto ticks = static_cast<std::int64_t>(
        wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    stamp->modifiedNs = (ticks - kTicksTo1970) * 100;
    return 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(FromUtf8(folder + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(ToUtf8(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i) m_text.push_back(ToUtf8(wide[i]));
    } else {
        m_text.assign(argv, argv + argc);
    }
    if (wide) LocalFree(wide);
    for (std::string& text : m_text) m_argv.push_back(text.data());
    m_argv.push_back(nullptr);
}

}  // namespace compat
