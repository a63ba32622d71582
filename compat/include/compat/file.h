// Files named by UTF-8 paths: the C library's narrow calls take the ANSI code page on
// Windows, so these go through the wide calls there. Failures leave errno set.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace compat {
/// fopen of a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);
/// Renames from over to, replacing an existing file (as POSIX rename does); 0 or -1.
int RenameFile(const std::string& from, const std::string& to);
/// Removes a file; 0 or -1.
int RemoveFile(const std::string& path);

/// What a path names. kOther: a special file of no kind listed here.
enum class FileKind { kOther, kFile, kFolder, kFifo, kSocket, kCharDevice, kBlockDevice };
/// 0 when path can be read, with its kind; else the errno value that says why not.
int ReadableKind(const std::string& path, FileKind* kind);

/// What tells one file from another and one version of it from the next: the volume and
/// the file's number on it (device and inode; volume serial and file index on Windows),
/// its size and its modification time in nanoseconds since 1970.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
};
/// 0 with the stamp of the file at path, else the errno value that says why not.
int StampOf(const std::string& path, FileStamp* stamp);

/// The names (UTF-8) of the entries in a folder, "." and ".." included on POSIX; empty
/// when the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

/// The program's arguments as UTF-8: argv itself on POSIX, the wide command line on
/// Windows. Argv() lives as long as the object.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    char** Argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_text;
    std::vector<char*> m_argv;
};
}  // namespace compat
