// The process logger and the one logging macro. A message is formatted only when its
// level is enabled; every message gets the "  [file, line]" tail. In formats, %s and %c
// take wide arguments (the Windows convention); the logger rewrites them for glibc.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "mox/MoxExport.h"

namespace MoxLogLevel {
constexpr std::int32_t kDebug = 16;
constexpr std::int32_t kInfo = 32;
constexpr std::int32_t kWarning = 64;
constexpr std::int32_t kError = 80;
constexpr std::int32_t kOff = 0x7FFFFFFF;
}  // namespace MoxLogLevel

struct IMoxLogger {
    /// Messages below the threshold are dropped.
    virtual void SetThreshold(std::int32_t level) = 0;  // 0
    virtual std::int32_t GetThreshold() = 0;            // 1
    /// UTF-8 path to append to; null or empty: standard error. Returns 0 on success.
    virtual std::int32_t SetOutputFile(const char* path) = 0;  // 2
    virtual void Flush() = 0;                                  // 3
    /// The last message written (for tests and hosts), without the newline.
    virtual std::int32_t GetLastMessage(wchar_t* buffer, std::uint32_t count) = 0;   // 4
    virtual void LogV(std::int32_t level, const wchar_t* format, va_list args) = 0;  // 5
    virtual std::int32_t IsEnabled(std::int32_t level) = 0;                          // 6
    virtual void Log(std::int32_t level, const wchar_t* format, ...) = 0;            // 7

protected:
    ~IMoxLogger() = default;
};

/// The process logger, or null; never released by callers. Threshold from
/// MOX_LOG_LEVEL (default 64), output to MOX_LOG_FILE or standard error.
extern "C" MOX_PLATFORM_API IMoxLogger* MoxGetDefaultLogger();

/// A host's log sink. It receives each message the threshold lets through, in place of
/// the default output: the level, the text without its "  [file, line]" tail, and that
/// tail's file base name and line (an empty name and 0 for a message without the tail).
/// The texts live only for the call. Calls come from any thread, one at a time; a message
/// that the sink itself logs goes to the default output instead of back into the sink.
typedef void (*MoxLogSink)(void* context, std::int32_t level, const wchar_t* text, const wchar_t* file,
                           std::int32_t line);

/// Installs the sink of the process logger (null: back to the default output). When it
/// returns, no call into the previous sink is running any more, so its context may go.
extern "C" MOX_PLATFORM_API void MoxSetLogSink(MoxLogSink sink, void* context);

/// FFmpeg's own log goes through the process logger: the platform installs an
/// av_log_set_callback once, when libMoxPlatform is loaded. A line FFmpeg lets through
/// (av_log_set_level still decides that) is logged as "FFmpeg [name @ 0x...] text" at a
/// level below the platform's failures (80), so the default threshold (64) shows none:
///   FFmpeg AV_LOG_PANIC, AV_LOG_FATAL, AV_LOG_ERROR -> 48
///   FFmpeg AV_LOG_WARNING                           -> 40
///   FFmpeg AV_LOG_INFO                              -> 32
///   FFmpeg AV_LOG_VERBOSE                           -> 24
///   FFmpeg AV_LOG_DEBUG, AV_LOG_TRACE               -> 16
/// A host that routes FFmpeg's log itself calls av_log_set_callback after the platform is
/// loaded (anywhere in main when it links libMoxPlatform; after dlopen otherwise): FFmpeg
/// keeps one callback per process, and the platform never installs its own again.
namespace MoxFFmpegLogLevel {
constexpr std::int32_t kError = 48;
constexpr std::int32_t kWarning = 40;
constexpr std::int32_t kInfo = 32;
constexpr std::int32_t kVerbose = 24;
constexpr std::int32_t kDebug = 16;
}  // namespace MoxFFmpegLogLevel

namespace mox::detail {
constexpr const wchar_t* BaseName(const wchar_t* path) {
    const wchar_t* base = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\') base = p + 1;
    if (base != path) return base;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'/') base = p + 1;
    return base;
}
}  // namespace mox::detail

#define MOX_WIDEN2(x) L##x
#define MOX_WIDEN(x) MOX_WIDEN2(x)

/// MOX_LOG(level, L"format", args...): the format gets "  [%ls, %d]" with the source
/// file's base name and the line.
#define MOX_LOG(level, format, ...)                                                              \
    do {                                                                                         \
        IMoxLogger* mox_logger_ = MoxGetDefaultLogger();                                         \
        if (mox_logger_ && mox_logger_->IsEnabled(level)) {                                      \
            constexpr const wchar_t* mox_file_ = ::mox::detail::BaseName(MOX_WIDEN(__FILE__));   \
            mox_logger_->Log(level, format L"  [%ls, %d]" __VA_OPT__(, ) __VA_ARGS__, mox_file_, \
                             static_cast<int>(__LINE__));                                        \
        }                                                                                        \
    } while (0)
