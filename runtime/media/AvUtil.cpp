// libav error codes as HRESULTs and text, and the UTF-8 conversions of paths and
// FFmpeg's messages.
#include "media/AvUtil.h"
#include <cerrno>
#include "compat/registry.h"
#include "mox/MoxResults.h"

namespace moxrt::media {

std::string AvErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(err, text, sizeof text) < 0) return "error " + std::to_string(err);
    return text;
}

HRESULT AvResult(int err, const char* what, std::string* message) {
    if (err >= 0) return S_OK;
    if (what && message) *message = std::string(what) + ": " + AvErrorText(err);
    switch (err) {
        case AVERROR(ENOMEM): return E_OUTOFMEMORY;
        // The process (EMFILE) or the system (ENFILE) has no descriptor left: a limit
        // that may pass, reported apart from a file that cannot be read.
        case AVERROR(EMFILE):
        case AVERROR(ENFILE): return HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
        case AVERROR(ENOENT): return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case AVERROR(EACCES): return E_ACCESSDENIED;
        case AVERROR(EINVAL): return E_INVALIDARG;
        default: return MOX_E_MEDIA;
    }
}

}  // namespace moxrt::media
