// UTF-8 paths are the OS's own on POSIX: the plain calls.
#include "compat/file.h"
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace compat {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
// An existing target is replaced in one step; a move to another file system fails with EXDEV
// instead of copying.
int RenameFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()); }
// On POSIX this also removes a folder, provided it is empty.
int RemoveFile(const std::string& path) { return std::remove(path.c_str()); }

int ReadableKind(const std::string& path, FileKind* kind) {
    struct stat info {};
    // Short-circuiting leaves errno from whichever call failed first, and kind stays unwritten.
    // Both calls follow symbolic links, so a link counts as its target.
    if (::access(path.c_str(), R_OK) != 0 || ::stat(path.c_str(), &info) != 0) return errno;
    *kind = S_ISREG(info.st_mode)    ? FileKind::kFile
            : S_ISDIR(info.st_mode)  ? FileKind::kFolder
            : S_ISFIFO(info.st_mode) ? FileKind::kFifo
            : S_ISSOCK(info.st_mode) ? FileKind::kSocket
            : S_ISCHR(info.st_mode)  ? FileKind::kCharDevice
            : S_ISBLK(info.st_mode)  ? FileKind::kBlockDevice
                                     : FileKind::kOther;
    return 0;
}

int StampOf(const std::string& path, FileStamp* stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    stamp->device = static_cast<std::uint64_t>(info.st_dev);
    stamp->inode = static_cast<std::uint64_t>(info.st_ino);
    stamp->size = static_cast<std::uint64_t>(info.st_size);
    // Widened before multiplying so the product is 64-bit: 2 s and 5 ns give 2000000005.
    stamp->modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that can't be opened yields an empty list, not an error. Otherwise names keep
    // readdir's order, with "." and ".." unfiltered.
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// Copies only the pointers, so the strings stay argv's own; the null ends the list as argv[argc]
// does.
Utf8Arguments::Utf8Arguments(int argc, char** argv) : m_argv(argv, argv + argc) { m_argv.push_back(nullptr); }

}  // namespace compat
