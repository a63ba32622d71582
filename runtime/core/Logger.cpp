// The process logger: a level threshold (MOX_LOG_LEVEL, default 64), output to
// standard error or the file MOX_LOG_FILE, one line per message, formatted only when
// its level passes the threshold.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include "compat/file.h"
#include "compat/text.h"
#include "core/WideFormat.h"
#include "mox/MoxLogger.h"

namespace {

constexpr std::int32_t kDefaultThreshold = MoxLogLevel::kWarning;

std::int32_t ThresholdFromEnvironment() {
    const char* text = std::getenv("MOX_LOG_LEVEL");
    if (!text || !*text) return kDefaultThreshold;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > MoxLogLevel::kOff) return kDefaultThreshold;
    return static_cast<std::int32_t>(value);
}

class CMoxLogger final : public IMoxLogger {
public:
    CMoxLogger() : m_threshold(ThresholdFromEnvironment()) {
        if (const char* path = std::getenv("MOX_LOG_FILE"); path && *path) SetOutputFile(path);
    }

    void SetThreshold(std::int32_t level) override { m_threshold.store(level); }
    std::int32_t GetThreshold() override { return m_threshold.load(); }

    std::int32_t SetOutputFile(const char* path) override {
        std::FILE* file = nullptr;
        if (path && *path && !(file = compat::OpenFile(path, "a"))) return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_file) std::fclose(m_file);
        m_file = file;
        return 0;
    }

    void Flush() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fflush(Out());
    }

    std::int32_t GetLastMessage(wchar_t* buffer, std::uint32_t count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (buffer && count) {
            const std::size_t n = std::min<std::size_t>(m_last.size(), count - 1);
            m_last.copy(buffer, n);
            buffer[n] = L'\0';
        }
        return static_cast<std::int32_t>(m_last.size());
    }

    void LogV(std::int32_t level, const wchar_t* format, va_list args) override {
        if (!IsEnabled(level) || !format) return;
        try {
            Write(level, moxrt::FormatWindowsWide(format, args));
        } catch (...) {
            // Logging never fails its caller: a message that cannot be built (no memory)
            // is dropped rather than thrown through an interface operation.
        }
    }

    std::int32_t IsEnabled(std::int32_t level) override { return level >= m_threshold.load() ? 1 : 0; }

    void Log(std::int32_t level, const wchar_t* format, ...) override {
        if (!IsEnabled(level) || !format) return;  // nothing is formatted below the threshold
        va_list args;
        va_start(args, format);
        LogV(level, format, args);
        va_end(args);
    }

private:
    std::FILE* Out() const { return m_file ? m_file : stderr; }

    void Write(std::int32_t level, std::wstring message) {
        const std::string line = "mox[" + std::to_string(level) + "] " + compat::ToUtf8(message) + "\n";
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fwrite(line.data(), 1, line.size(), Out());
        std::fflush(Out());
        m_last = std::move(message);
    }

    std::atomic<std::int32_t> m_threshold;
    std::mutex m_mutex;  // guards the output and the last message
    std::FILE* m_file = nullptr;
    std::wstring m_last;
};

}  // namespace

extern "C" IMoxLogger* MoxGetDefaultLogger() {
    static CMoxLogger* logger = new CMoxLogger;  // never destroyed: logging stays valid at exit
    return logger;
}
