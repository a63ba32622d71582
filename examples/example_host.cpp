// The smallest whole host: creates a source timeline through the registry, opens the
// file named on the command line, prints what it publishes and renders three frames.
#include <cstdio>
#include <string>
#include "mox/Mox.h"
#include "mox/MoxPtr.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: example_host FILE\n");
        return 2;
    }
    CMoxComPtr<IMoxTimelineBase> timeline;
    if (FAILED(MoxCommon::GetInterface(CLSID_MoxSourceTimeline, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid()))) {
        std::fprintf(stderr, "the source timeline is not registered (run moxhost register)\n");
        return 1;
    }
    CMoxComPtr<IMoxProperties> props;
    timeline->QueryInterface(IID_IMoxProperties, props.OutVoid());
    const std::string path = argv[1];
    if (FAILED(props->SetString(MoxKey::Base::kStrFileFullPath, std::wstring(path.begin(), path.end()).c_str()))) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    MoxSize size{0, 0};
    std::int32_t frames = 0;
    props->GetSize(MoxKey::Render::kRender_Size, &size);
    props->GetInt(MoxKey::Source::kSource_TotalFrameCount, &frames);
    std::printf("size %dx%d, %d frames\n", size.cx, size.cy, frames);

    CMoxComPtr<IMoxRender> video;
    timeline->GetRenders(nullptr, video.Out());
    CMoxComPtr<IMoxMediaFactory> factory;
    MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid());
    CMoxComPtr<IMoxFrame> frame;
    if (!video || !factory || FAILED(factory->CreateVideoFrame(frame.Out(), size.cx, size.cy, 0, 0))) return 1;
    video->Seek(0, nullptr);
    for (int i = 0; i < 3; ++i) {
        if (FAILED(video->Prepare(frame.Get())) || FAILED(video->Render(frame.Get()))) return 1;
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        std::printf("frame %d: start %lld, duration %lld\n", i, static_cast<long long>(start), static_cast<long long>(duration));
        video->Advance(1, nullptr);
    }
    video->Close();
    return 0;
}
