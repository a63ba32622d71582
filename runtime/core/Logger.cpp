// The process logger: a level threshold (MOX_LOG_LEVEL, default 64), output to a host's
// sink or else standard error or the file MOX_LOG_FILE, one line per message, formatted
// only when its level passes the threshold.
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

// The sink's view of a message: "text  [file, line]" split at its tail.
struct Parts {
    std::wstring text, file;
    std::int32_t line = 0;
};

Parts SplitTail(const std::wstring& message) {
    Parts parts{message, L"", 0};
    const std::size_t open = message.rfind(L"  [");
    if (message.empty() || message.back() != L']' || open == std::wstring::npos) return parts;
    const std::wstring tail = message.substr(open + 3, message.size() - open - 4);
    const std::size_t comma = tail.rfind(L", ");
    if (comma == std::wstring::npos || comma + 2 == tail.size()) return parts;
    std::int32_t line = 0;
    for (std::size_t i = comma + 2; i < tail.size(); ++i) {
        if (tail[i] < L'0' || tail[i] > L'9' || line > 99999999) return parts;
        line = line * 10 + (tail[i] - L'0');
    }
    return {message.substr(0, open), tail.substr(0, comma), line};
}

thread_local bool t_inSink = false;  // a sink that logs writes to the default output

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

    void SetSink(MoxLogSink sink, void* context) {
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);  // waits for a running call
        m_sink = sink;
        m_sinkContext = context;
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

    // The host's sink takes the message when there is one (and this is not its own call).
    bool ToSink(std::int32_t level, const std::wstring& message) {
        if (t_inSink) return false;
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        if (!m_sink) return false;
        const Parts parts = SplitTail(message);
        struct InSink {
            InSink() { t_inSink = true; }
            ~InSink() { t_inSink = false; }
        } inSink;
        m_sink(m_sinkContext, level, parts.text.c_str(), parts.file.c_str(), parts.line);
        return true;
    }

    void Write(std::int32_t level, std::wstring message) {
        if (ToSink(level, message)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_last = std::move(message);
            return;
        }
        const std::string line = "mox[" + std::to_string(level) + "] " + compat::ToUtf8(message) + "\n";
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fwrite(line.data(), 1, line.size(), Out());
        std::fflush(Out());
        m_last = std::move(message);
    }

    std::atomic<std::int32_t> m_threshold;
    std::mutex m_mutex;  // guards the output and the last message; never held around the sink
    std::FILE* m_file = nullptr;
    std::wstring m_last;
    // Held for the sink's calls and its replacement, so calls come one at a time and none
    // outlives SetSink; recursive, so a sink may replace itself. Taken before m_mutex.
    std::recursive_mutex m_sinkMutex;
    MoxLogSink m_sink = nullptr;
    void* m_sinkContext = nullptr;
};

CMoxLogger* Logger() {
    static CMoxLogger* logger = new CMoxLogger;  // never destroyed: logging stays valid at exit
    return logger;
}

}  // namespace

extern "C" IMoxLogger* MoxGetDefaultLogger() { return Logger(); }

extern "C" void MoxSetLogSink(MoxLogSink sink, void* context) { Logger()->SetSink(sink, context); }
