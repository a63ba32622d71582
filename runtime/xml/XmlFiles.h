// Reading and writing a document file: regular files only, writes made atomic.
#pragma once
#include <string>
#include "compat/windows.h"

namespace moxrt::xml {

/// Reads the whole regular file at path (UTF-8) into bytes. Anything that is not a
/// regular file (a folder, a device, a pipe) is refused with E_INVALIDARG; a missing
/// file gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT ReadRegularFile(const std::string& path, std::string* bytes);

/// Replaces the file at path with bytes: written to a temporary beside it, flushed,
/// then renamed over the path, so a reader sees the old or the new file, never a part.
/// An existing path that is not a regular file (a symbolic link included) is refused.
HRESULT WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace moxrt::xml
