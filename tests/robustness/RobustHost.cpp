// A host that opens one file through the component and drives both renders over it:
// probe (open and read what it publishes), pictures (sequential frames and seeks) and
// sound. Any result code is fine; what is not: a video render that reports success
// without a picture (a target left as it was, or of the wrong size).
// Usage: robustness_host FILE. Exit 0 when every success was real, 3 when one was not,
// 4 when renders succeeded but no picture of the file was ever drawn.
// robustness_host --pid prints its process id and runs until its input ends: a process
// of the system the build is for, live or gone, whose id the test knows.
#include <cstdio>
#include <string>
#include <vector>
#include "SourceHost.h"
#include "compat/system.h"

using namespace sourcetest;

namespace {

int g_real = 0, g_false = 0;  // successes with a picture, and without one

void NotReal(std::int32_t frame, const std::string& why) {
    std::printf("NOT REAL: video frame %d: %s\n", frame, why.c_str());
    ++g_false;
}

// A fresh frame holds zeros: a decoded picture is opaque, so every alpha byte is 255.
void CheckPicture(IMoxFrame* frame, std::int32_t n, std::int32_t width, std::int32_t height) {
    const std::vector<std::uint8_t> pixels = Pixels(frame);
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return NotReal(n, std::to_string(pixels.size()) + " bytes");
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] != 255) return NotReal(n, "pixel " + std::to_string(i / 4) + " was not drawn");
    ++g_real;
}

void RenderVideo(IMoxRender* render, std::int32_t frames, MoxSize size) {
    // A damaged header can claim any size: the render scales into a small target then.
    const bool sane = size.cx > 0 && size.cy > 0 && size.cx <= 4096 && size.cy <= 4096;
    const std::int32_t width = sane ? size.cx : 64, height = sane ? size.cy : 48;
    std::vector<std::int32_t> plan;
    for (std::int32_t f = 0; f < frames && f < 12; ++f) plan.push_back(f);
    for (std::int32_t f : {frames - 1, frames / 2, 1, frames}) plan.push_back(f);
    std::int32_t next = -1;
    for (std::int32_t f : plan) {
        if (f != next && FAILED(render->Seek(f, nullptr))) {
            next = -1;
            continue;
        }
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(width, height);
        if (!frame) return;
        const HRESULT prepared = render->Prepare(frame.Get());
        const HRESULT rendered = SUCCEEDED(prepared) ? render->Render(frame.Get()) : prepared;
        std::printf("video frame %d: 0x%08X\n", f, static_cast<unsigned>(rendered));
        if (SUCCEEDED(rendered)) CheckPicture(frame.Get(), f, width, height);
        render->Advance(1, nullptr);
        next = f + 1;
    }
    render->Close();
}

void RenderAudio(IMoxRender* render, std::int32_t frames) {
    if (FAILED(render->Seek(0, nullptr))) return;
    for (std::int32_t f = 0; f < frames && f < 12; ++f) {
        std::uint32_t bytes = 0;
        if (FAILED(render->Control(MoxControl::kControl_FrameBytes, f, &bytes)) || bytes == 0 || bytes > (1u << 24))
            break;
        CMoxComPtr<IMoxFrame> frame = NewAudioFrame(bytes);
        if (!frame) return;
        const HRESULT prepared = render->Prepare(frame.Get());
        const HRESULT rendered = SUCCEEDED(prepared) ? render->Render(frame.Get()) : prepared;
        std::printf("audio frame %d: 0x%08X\n", f, static_cast<unsigned>(rendered));
        render->Advance(1, nullptr);
    }
    render->Close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: robustness_host FILE\n");
        return 2;
    }
    if (std::string(argv[1]) == "--pid") {
        std::printf("%lu\n", compat::CurrentProcessId());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    {
        CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
        if (!timeline) {
            std::fprintf(stderr, "the component cannot be loaded\n");
            return 2;
        }
        const HRESULT opened = SetPath(timeline.Get(), Wide(argv[1]));
        std::printf("open: 0x%08X\n", static_cast<unsigned>(opened));
        if (SUCCEEDED(opened)) {
            const CMoxComPtr<IMoxProperties> props = PropsOf(timeline.Get());
            const std::int32_t frames = GetInt(props.Get(), MoxKey::Source::kSource_TotalFrameCount, 0);
            const MoxSize size = GetSize(props.Get(), MoxKey::Source::kSource_Size);
            std::printf("published: %dx%d, %d frames\n", size.cx, size.cy, frames);
            const Renders renders = RendersOf(timeline.Get());
            if (GetInt(props.Get(), MoxKey::Source::kSource_HasVideoStream, 0) && renders.video)
                RenderVideo(renders.video.Get(), frames, size);
            if (GetInt(props.Get(), MoxKey::Source::kSource_HasAudioStream, 0) && renders.audio)
                RenderAudio(renders.audio.Get(), frames);
        }
    }
    // A success that draws nothing in a file of which no picture was drawn at all (4) is
    // told apart from a file that shows pictures and then fails to draw one (3).
    if (g_false) return g_real ? 3 : 4;
    return 0;
}
