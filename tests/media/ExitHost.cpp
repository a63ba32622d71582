// A host that keeps its reader until the process ends. It opens a fixture, reads pictures
// at a size the converter splits into bands over threads of its own (the decoder has its
// threads too), then returns from main with the reader, its video stream and the frames
// still held:
//   leaked  - never released: the process ends around them;
//   static  - held by a static object whose destructor releases them while the process
//             ends (after main, with the runtime's own statics still there);
//   library - held by a library that releases them when its static objects go: on
//             Windows in its DLL_PROCESS_DETACH, after the system has ended the process's
//             other threads (the decoder's and the converter's among them).
// Exit code 0 when it got that far; a process that does not end is caught by the test's
// timeout.
//   media_exit_host FIXTURE leaked|static|library
#include <cstdio>
#include <memory>
#include <string>
#include "MediaTestUtil.h"
#include "TestFrame.h"

extern "C" void MoxTestHoldUntilUnload(IUnknown* object);

namespace {

// 1280x720 from a small picture: the converter scales in bands on several threads.
constexpr int kWidth = 1280, kHeight = 720;

struct Held {
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxMediaStream> stream;
    std::unique_ptr<mediatest::TestFrame> frame;
};

// Released by its destructor at the end of the process.
struct StaticHolder {
    std::unique_ptr<Held> held;
} g_static;

// Never released: still reachable when the process ends (so a leak checker does not take
// it for a lost object; volatile, so the store is kept).
Held* volatile g_leaked = nullptr;

bool ReadSome(Held& held, const char* fixture) {
    held.reader = mediatest::OpenFixture(fixture);
    if (!held.reader) return false;
    held.stream = mediatest::OpenStream(held.reader.Get(), MoxStreamType::kStreamType_Video);
    if (!held.stream) return false;
    held.frame = std::make_unique<mediatest::TestFrame>(kWidth, kHeight);
    for (int n = 0; n < 12; ++n) {
        if (held.stream->ReadFrame(held.frame.get()) != S_OK) return false;
        held.stream->Skip(1, nullptr);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "leaked" && mode != "static" && mode != "library") {
        std::fprintf(stderr, "usage: media_exit_host FIXTURE leaked|static|library\n");
        return 2;
    }
    auto held = std::make_unique<Held>();
    if (!ReadSome(*held, argv[1])) {
        std::fprintf(stderr, "%s: the pictures could not be read\n", argv[1]);
        return 1;
    }
    if (mode == "static") {
        g_static.held = std::move(held);
    } else {
        if (mode == "library") {
            // The library's references become the only ones.
            MoxTestHoldUntilUnload(held->stream.Get());
            MoxTestHoldUntilUnload(held->reader.Get());
            held->stream.Reset();
            held->reader.Reset();
        }
        g_leaked = held.release();  // the frame the stream wrote into stays too
    }
    std::printf("%s: returning from main with the reader held (%s)\n", argv[1], argv[2]);
    return 0;
}
