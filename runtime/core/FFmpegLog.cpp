// FFmpeg's log through the process logger: one av_log callback, installed when the
// platform library is loaded, that maps FFmpeg's levels below the platform's failures
// and writes whole lines (FFmpeg may hand a line over in pieces).
#include <iterator>
#include <string>
#include "compat/text.h"
#include "mox/MoxLogger.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct LevelRow {
    int ffmpeg;          // FFmpeg's levels up to this one (more severe is lower) ...
    std::int32_t level;  // ... log at this platform level
};
constexpr LevelRow kLevels[] = {
    {AV_LOG_ERROR, MoxFFmpegLogLevel::kError}, {AV_LOG_WARNING, MoxFFmpegLogLevel::kWarning},
    {AV_LOG_INFO, MoxFFmpegLogLevel::kInfo},   {AV_LOG_VERBOSE, MoxFFmpegLogLevel::kVerbose},
    {AV_LOG_TRACE, MoxFFmpegLogLevel::kDebug},
};

std::int32_t LevelOf(int ffmpeg) {
    for (const LevelRow& row : kLevels)
        if (ffmpeg <= row.ffmpeg) return row.level;
    return std::prev(std::end(kLevels))->level;
}

constexpr std::size_t kMaxLine = 4096;  // a line without its newline is written at this length

void Route(void* object, int ffmpegLevel, const char* format, va_list args) {
    if (ffmpegLevel > av_log_get_level()) return;  // FFmpeg's own threshold still holds
    const std::int32_t level = LevelOf(ffmpegLevel);
    IMoxLogger* logger = MoxGetDefaultLogger();
    if (!logger || !logger->IsEnabled(level)) return;  // nothing is formatted below the threshold
    try {
        thread_local std::string pending;  // the start of a line FFmpeg has not finished
        thread_local int printPrefix = 1;
        char piece[1024];
        va_list copy;
        va_copy(copy, args);
        av_log_format_line2(object, ffmpegLevel, format, copy, piece, sizeof piece, &printPrefix);
        va_end(copy);
        pending += piece;
        const bool whole = !pending.empty() && pending.back() == '\n';
        if (!whole && pending.size() < kMaxLine) return;
        if (whole) pending.pop_back();
        const std::wstring text = compat::FromUtf8(pending);
        pending.clear();
        if (!text.empty()) MOX_LOG(level, L"FFmpeg %s", text.c_str());
    } catch (...) {
        // A line that cannot be built (no memory) is dropped: FFmpeg's caller never fails.
    }
}

// Once per process, at load. A host that installs its own callback later keeps it.
[[maybe_unused]] const bool kInstalled = (av_log_set_callback(&Route), true);

}  // namespace
