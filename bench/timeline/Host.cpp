// The host side of the timeline bench: object creation through the platform, frames,
// the log sink and /proc readings of the bench process.
#include "Host.h"
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace tlbench {
namespace {

// Wraps the platform and the operating system for the rest of the bench: it creates timelines,
// renders and frames, tallies error messages, and reads or limits what the process uses. The
// creation helpers drop the result codes and return an empty pointer on failure, so callers test
// the pointer. Once CatchLog has installed OnLog, messages collect in g_log under g_logLock until
// TakeLog fetches them. The usage readings come from /proc and the resource limits, and keep no
// state here.
std::mutex g_logLock;
LogTally g_log;

void OnLog(void*, std::int32_t level, const wchar_t* text, const wchar_t*, std::int32_t) {
    if (level < MoxLogLevel::kError) return;
    std::lock_guard<std::mutex> lock(g_logLock);
    // Every error is counted, but only the first three texts are kept, so a flood of messages does
    // not grow the list.
    if (g_log.count++ < 3) g_log.first.push_back(MoxCommon::Text::ToUtf8(text ? text : L""));
}

IMoxMediaFactory* Factory() {
    // The static is initialised once, on first use, even with several threads calling. A failed
    // creation is kept as well: later calls get the same null, and the frame helpers then return
    // empty frames.
    static CMoxComPtr<IMoxMediaFactory> factory = [] {
        CMoxComPtr<IMoxMediaFactory> f;
        MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, f.OutVoid());
        return f;
    }();
    return factory.Get();
}

// strtod skips the blanks after the colon and stops at the unit. The kernel reports kB, so 204800
// becomes 200 MiB.
double StatusMiB(const std::string& line) { return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024.0; }

std::int32_t CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    std::int32_t n = 0;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

}  // namespace

void UseBuildModules(const std::string& folder) {
    if (!std::getenv("MOX_MODULE_PATH")) setenv("MOX_MODULE_PATH", MOX_MODULE_DIR, 1);
    if (!std::getenv("MOX_REGISTRY")) setenv("MOX_REGISTRY", (folder + "/registry.db").c_str(), 1);
}

CMoxComPtr<IMoxTimelineBase> NewTimeline(REFCLSID clsid) {
    CMoxComPtr<IMoxTimelineBase> timeline;
    MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid());
    return timeline;
}

CMoxComPtr<IMoxProperties> PropsOf(IUnknown* object) {
    CMoxComPtr<IMoxProperties> props;
    if (object) object->QueryInterface(IID_IMoxProperties, props.OutVoid());
    return props;
}

CMoxComPtr<IMoxRender> VideoOf(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render;
    // The audio render comes first and the video render second; null is passed for the one that is
    // not wanted.
    if (timeline) timeline->GetRenders(nullptr, render.Out());
    return render;
}

CMoxComPtr<IMoxRender> AudioOf(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render;
    if (timeline) timeline->GetRenders(render.Out(), nullptr);
    return render;
}

CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxFrame> frame;
    if (IMoxMediaFactory* factory = Factory()) factory->CreateVideoFrame(frame.Out(), width, height, 0, 0);
    return frame;
}

CMoxComPtr<IMoxFrame> NewAudioFrame(std::int32_t bytes) {
    CMoxComPtr<IMoxFrame> frame;
    if (IMoxMediaFactory* factory = Factory())
        factory->CreateAudioFrame(frame.Out(), bytes / MoxAudioFormat::kRenderBytesPerSamplePair,
                                  MoxAudioFormat::kRenderSampleRate, MoxAudioFormat::kRenderChannels,
                                  MoxAudioFormat::kAudioFormat_S16);
    return frame;
}

std::int32_t AudioBytesOf(std::int64_t frame, double fps) {
    return MoxAudioBytes::FrameBytes(frame, MoxAudioFormat::kRenderBytesPerSecond, fps);
}

std::string TextOf(IMoxProperties* props, const wchar_t* key) {
    wchar_t text[1024] = {};
    if (!props || FAILED(props->GetString(key, text, 1024))) return {};
    text[1023] = L'\0';
    return MoxCommon::Text::ToUtf8(text);
}

void CatchLog() { MoxSetLogSink(&OnLog, nullptr); }

LogTally TakeLog() {
    std::lock_guard<std::mutex> lock(g_logLock);
    // Copy and reset happen under one lock, so a message logged meanwhile lands either in this
    // tally or in the next one, not between them.
    LogTally out = g_log;
    g_log = LogTally();
    return out;
}

Usage ReadUsage() {
    Usage usage;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.rssMiB = StatusMiB(line);
        if (line.rfind("VmHWM:", 0) == 0) usage.hwmMiB = StatusMiB(line);
        if (line.rfind("Threads:", 0) == 0) usage.threads = std::atoi(line.c_str() + 8);
    }
    usage.descriptors = CountEntries("/proc/self/fd") - 1;  // the listing's own descriptor
    return usage;
}

std::int32_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Falls back to one core when the affinity mask cannot be read.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

bool LimitDescriptors(std::int64_t limit, std::string* error) {
    rlimit now{};
    if (getrlimit(RLIMIT_NOFILE, &now) != 0) return *error = std::strerror(errno), false;
    // Only the soft limit changes; the hard limit is written back as it was read.
    now.rlim_cur = static_cast<rlim_t>(limit);
    // A request above the hard limit is lowered to it and still reports success. DescriptorLimit
    // tells what is really in force.
    if (now.rlim_max != RLIM_INFINITY && now.rlim_cur > now.rlim_max) now.rlim_cur = now.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &now) != 0) return *error = std::strerror(errno), false;
    return true;
}

std::int64_t DescriptorLimit() {
    rlimit now{};
    if (getrlimit(RLIMIT_NOFILE, &now) != 0) return -1;
    // -1 stands for no limit as well as for a failed query.
    return now.rlim_cur == RLIM_INFINITY ? -1 : static_cast<std::int64_t>(now.rlim_cur);
}

}  // namespace tlbench
