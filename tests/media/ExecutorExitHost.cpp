// A host that returns from main with many seeks still queued on the prepare executor.
// Each seek opens a media file on the executor's threads (reader, stream, seek), as a
// clip prepared ahead does. The executor is
//   leaked - never released: the process ends around it;
//   static - released by a static object's destructor while the process ends, as a
//            module holds it.
// The process must end at once (the queued seeks are not waited for) and touch nothing
// the platform has freed; under AddressSanitizer a use after free fails it. Each seek
// takes at least 5 ms, so the 400 of them take a second on two threads: a static object
// made before main, and so gone after everything else, finds that not all of them ran
// (exit code 3 when they did: the queued seeks were waited for). Exit code 0 when all
// held; one that hangs is caught by the test's timeout.
//   media_executor_exit_host FIXTURE leaked|static
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "../pixel/FakeRender.h"
#include "MediaTestUtil.h"
#include "mox/IMoxProcessing.h"
#include "mox/IMoxRender.h"

namespace {

constexpr int kSeeks = 400;
std::atomic<int> g_sought{0};

// Made first, so gone last: after the platform's exit and every other static object.
struct SeekCounter {
    ~SeekCounter() {
        if (g_sought.load() >= kSeeks) {
            std::fprintf(stderr, "every queued seek ran before the process ended\n");
            std::_Exit(3);
        }
    }
} g_counter;

// A seek opens the fixture and seeks its video stream, then takes 5 ms more.
void OpenAndSeek(const std::string& path, std::int32_t frame) {
    CMoxComPtr<IMoxMediaReader> reader = mediatest::NewReader();
    if (reader && reader->Open(mediatest::Wide(path).c_str()) >= 0) {
        CMoxComPtr<IMoxMediaStream> stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
        if (stream) stream->SeekTo(static_cast<std::int64_t>(frame) * 400000, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_sought.fetch_add(1);
}

IMoxPrepareExecutor* volatile g_leaked = nullptr;
std::vector<FakeRender>* volatile g_renders = nullptr;

struct StaticHolder {
    IMoxPrepareExecutor* executor = nullptr;
    ~StaticHolder() {
        if (executor) executor->Release();
    }
} g_static;

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "leaked" && mode != "static") {
        std::fprintf(stderr, "usage: media_executor_exit_host FIXTURE leaked|static\n");
        return 2;
    }
    IMoxPrepareExecutor* executor = nullptr;
    if (MoxCommon::GetInterface(CLSID_MoxPrepareExecutor, nullptr, 0, IID_IMoxPrepareExecutor,
                                reinterpret_cast<void**>(&executor)) < 0 ||
        !executor) {
        std::fprintf(stderr, "no prepare executor\n");
        return 1;
    }
    const std::string path = mediatest::Fixture(argv[1]);
    // Never destroyed (and reachable, for the leak checker): a seek running while the
    // process ends still uses its render.
    auto* renders = new std::vector<FakeRender>(kSeeks);
    g_renders = renders;
    std::vector<MoxPendingSeek> seeks;
    for (int i = 0; i < kSeeks; ++i) {
        FakeRender& render = (*renders)[static_cast<std::size_t>(i)];
        const std::int32_t frame = i % 50;
        render.OnSeek([path, frame] { OpenAndSeek(path, frame); });
        seeks.push_back({&render, frame});
    }
    executor->Submit(&seeks);  // the executor holds references of its own
    if (mode == "static")
        g_static.executor = executor;
    else
        g_leaked = executor;
    std::printf("%s: returning from main with %zu seeks submitted (%s)\n", argv[1], seeks.size(), argv[2]);
    return 0;
}
