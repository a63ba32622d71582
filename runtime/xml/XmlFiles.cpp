// Document files over POSIX calls: open without blocking, check the kind of file on the
// descriptor (no race with a swapped path), and write through a renamed temporary.
#include "xml/XmlFiles.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <random>
#include "compat/registry.h"
#include "mox/MoxLogger.h"

namespace moxrt::xml {
namespace {

struct ErrnoRow {
    int error;
    HRESULT result;
};

// ENOTDIR means that a folder part of the path is not a folder, so the file cannot exist and the
// result is the same as for ENOENT.
const ErrnoRow kErrnoResults[] = {
    {ENOENT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {ENOTDIR, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {EACCES, E_ACCESSDENIED},
    {EPERM, E_ACCESSDENIED},
    {EROFS, E_ACCESSDENIED},
    {ENOMEM, E_OUTOFMEMORY},
};

// An error without a row, such as a full disk (ENOSPC), becomes E_FAIL.
HRESULT FromErrno(int error) {
    for (const ErrnoRow& row : kErrnoResults)
        if (row.error == error) return row.result;
    return E_FAIL;
}

/// Closes a descriptor when it leaves scope.
class FileHandle {
public:
    // A negative descriptor is accepted, so the result of open can be passed straight in and
    // tested with Get.
    explicit FileHandle(int fd) : m_fd(fd) {}
    // A copy would close the same number twice, and by then it could belong to another file.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    int Get() const { return m_fd; }
    // Gives back the result of close, because some file systems report a write error only there.
    // Setting -1 makes a second call, the destructor's included, do nothing.
    int Close() {
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Callers pass FromErrno(errno) as an argument, so the error is converted before logging can
// change errno.
HRESULT Refuse(const std::string& path, const wchar_t* why, HRESULT result) {
    MOX_LOG(MoxLogLevel::kError, L"Document file %s: %s", compat::FromUtf8(path).c_str(), why);
    return result;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data: if 60 of 100 bytes go out, the next round starts
        // at byte 60 with 40 left.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since repeating it could loop forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string TemporaryName(const std::string& path) {
    // One generator per thread needs no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx~", static_cast<unsigned long long>(random()));
    // The suffix goes on the full path, which keeps the temporary in the same folder; rename
    // cannot cross file systems. The suffix has 18 characters plus a terminator and fits in 24.
    return path + suffix;
}

/// Creates a fresh temporary beside path (mode 0666 less the umask, like any new file).
int CreateTemporary(const std::string& path, std::string* name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        *name = TemporaryName(path);
        // O_EXCL makes open fail if the name is taken, so an existing file is never overwritten.
        // Only that case tries another name; other errors return at once with errno set for the
        // caller.
        const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

/// Makes a rename in the folder of path durable (best effort: some file systems refuse).
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a.xml" gives ".", "/a.xml" gives "/" and "/docs/a.xml" gives "/docs".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0) ::fsync(handle.Get());
}

}  // namespace

HRESULT ReadRegularFile(const std::string& path, std::string* bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) return Refuse(path, L"cannot be opened", FromErrno(errno));
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return Refuse(path, L"cannot be examined", FromErrno(errno));
    if (!S_ISREG(info.st_mode)) return Refuse(path, L"is not a regular file", E_INVALIDARG);
    bytes->clear();
    // The size is only a reservation. The loop reads until the end of the file, so a file that
    // grows or shrinks meanwhile is still read correctly.
    bytes->reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Refuse(path, L"cannot be read", FromErrno(errno));
        if (n == 0) return S_OK;
        bytes->append(chunk, static_cast<std::size_t>(n));
    }
}

HRESULT WriteFileAtomically(const std::string& path, const std::string& bytes) {
    struct stat info {};
    // lstat looks at a symbolic link itself, where stat would follow it. A missing path fails here
    // and simply goes on to be created.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return Refuse(path, L"exists and is not a regular file", E_INVALIDARG);
    std::string temporary;
    FileHandle file(CreateTemporary(path, &temporary));
    if (file.Get() < 0) return Refuse(path, L"cannot be created", FromErrno(errno));
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool written = WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0;
    const int error = errno;
    // Close stands first in the condition so that it runs even after a failed write. It may change
    // errno, which is why the write error was saved above.
    if (file.Close() != 0 || !written) {
        ::unlink(temporary.c_str());
        return Refuse(path, L"cannot be written", FromErrno(written ? errno : error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return Refuse(path, L"cannot be replaced", FromErrno(renameError));
    }
    SyncFolderOf(path);
    return S_OK;
}

}  // namespace moxrt::xml
