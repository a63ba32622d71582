// A process that runs out of file descriptors (RLIMIT_NOFILE set low, then every
// descriptor left taken): an open or read that finds none fails with
// HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES) and says why, the streams the pool keeps
// open give way to an open first, and nothing is latched: once descriptors are free
// again, the same stream reads. Exit code 0 when every step held, else the step's number.
//   media_descriptor_host
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"

using namespace mediatest;

namespace {

constexpr HRESULT kNoDescriptor = static_cast<HRESULT>(0x80070004);

std::vector<int> g_taken;

void TakeEveryDescriptor() {
    for (;;) {
        const int fd = ::dup(0);
        if (fd < 0) break;
        g_taken.push_back(fd);
    }
}

void Give(int n) {
    for (; n > 0 && !g_taken.empty(); --n) {
        ::close(g_taken.back());
        g_taken.pop_back();
    }
}

HRESULT Read(IMoxMediaStream* stream, std::vector<std::uint8_t>* pixels) {
    stream->SeekTo(FrameNumberToPTS(12, 25), 1);
    TestFrame frame(128, 96);
    const HRESULT hr = stream->ReadFrame(&frame);
    *pixels = frame.Pixels();
    return hr;
}

int Fail(int step, const char* what, HRESULT hr, const std::wstring& text) {
    std::fprintf(stderr, "step %d: %s: 0x%08x %ls\n", step, what, static_cast<unsigned>(hr), text.c_str());
    return step;
}

}  // namespace

int main() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 90;
    auto a = OpenFixture("h264aac.mp4");
    auto video = a ? OpenStream(a.Get(), MoxStreamType::kStreamType_Video) : CMoxComPtr<IMoxMediaStream>();
    if (!video) return 91;
    std::vector<std::uint8_t> first, again;
    HRESULT hr = Read(video.Get(), &first);
    if (hr != S_OK) return Fail(1, "a first read", hr, LastError(a.Get()));
    {
        // The pool (one open input here) lets a stream go once, and the logger writes a
        // line, while descriptors are plenty: the undefined-behaviour sanitizer's check of
        // a virtual call on a type it has not seen yet needs descriptors of its own (it
        // probes the memory through a pipe), and says the call is bad when it finds none.
        MOX_LOG(MoxLogLevel::kWarning, L"descriptor host: %d descriptors allowed", static_cast<int>(limit.rlim_cur));
        auto w = OpenFixture("h264.mp4");
        auto other = w ? OpenStream(w.Get(), MoxStreamType::kStreamType_Video) : CMoxComPtr<IMoxMediaStream>();
        if (!other || Read(other.Get(), &again) != S_OK || Read(video.Get(), &again) != S_OK || again != first)
            return 92;
    }

    // No descriptor left: the stream open but idle gives way to a probe.
    TakeEveryDescriptor();
    HRESULT opened = E_FAIL;
    auto b = OpenFixture("mjpeg.avi", &opened);
    if (opened != S_OK) return Fail(2, "an open beside an idle stream", opened, LastError(b.Get()));
    TakeEveryDescriptor();  // what the probe used, and the stream let go, are taken now

    // Nothing can give way: the read fails with its own code and says why.
    hr = Read(video.Get(), &again);
    const std::wstring readError = LastError(a.Get());
    if (hr != kNoDescriptor || readError.find(L"Too many open files") == std::wstring::npos)
        return Fail(3, "a read with no descriptor left", hr, readError);
    auto c = OpenFixture("mpeg4.mkv", &opened);
    const std::wstring openError = LastError(c.Get());
    if (opened != kNoDescriptor || openError.find(L"cannot open: Too many open files") == std::wstring::npos)
        return Fail(4, "an open with no descriptor left", opened, openError);

    // Descriptors free again: the same stream reads, the same picture; the same file opens.
    Give(4);
    hr = Read(video.Get(), &again);
    if (hr != S_OK || again != first) return Fail(5, "a read after descriptors came back", hr, LastError(a.Get()));
    if (c->Open(Wide(Fixture("mpeg4.mkv")).c_str()) != S_OK)
        return Fail(6, "an open after", E_FAIL, LastError(c.Get()));
    Give(static_cast<int>(g_taken.size()));
    std::printf("every step held\n");
    return 0;
}
