// A whole host: open a media file through the registered component and write one of
// its frames as a PNG. Usage: source_host_example <media file> <frame> <out.png>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "TinyPng.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

// Takes one frame from a media file to a PNG in a single pass through main. The path goes into the
// timeline's properties first, since the size read next shapes the target frame. The render then
// seeks, prepares and draws into that frame, and the frame's image goes to the PNG writer. Each
// step that fails ends the run through Fail, whose result 1 is the exit code.
static int Fail(const char* why) {
    std::fprintf(stderr, "source_host_example: %s\n", why);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) return Fail("usage: source_host_example <media file> <frame> <out.png>");
    CMoxComPtr<IMoxTimelineBase> timeline;
    MoxCommon::GetInterface(CLSID_MoxSourceTimeline, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid());
    CMoxComPtr<IMoxProperties> props;
    if (!timeline || FAILED(timeline.As(IID_IMoxProperties, &props)))
        return Fail("the source timeline is not registered");
    const std::string file = argv[1];
    if (FAILED(props->SetString(MoxKey::Base::kStrFileFullPath, MoxCommon::Text::FromUtf8(file).c_str())))
        return Fail("the file does not open");
    MoxSize size{0, 0};
    props->GetSize(MoxKey::Source::kSource_Size, &size);
    CMoxComPtr<IMoxRender> video;
    CMoxComPtr<IMoxMediaFactory> factory;
    CMoxComPtr<IMoxFrame> frame;
    // Null for the first output because the sound render is not wanted.
    timeline->GetRenders(nullptr, video.Out());
    MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid());
    if (!video || !factory || FAILED(factory->CreateVideoFrame(frame.Out(), size.cx, size.cy, 0, 0)))
        return Fail("no video render or frame");
    // The calls run left to right and stop at the first failure, so Render is reached only after a
    // good Seek and Prepare. Text that is not a number counts as frame 0.
    if (FAILED(video->Seek(std::atoi(argv[2]), nullptr)) || FAILED(video->Prepare(frame.Get())) ||
        FAILED(video->Render(frame.Get())))
        return Fail("the frame does not render");
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    // A missing image gives false without touching it. The stride is passed on because rows may be
    // longer than width * 4.
    const bool written = image && sourcetest::tinypng::WriteBgra(argv[3], image->GetBits(), image->GetWidth(),
                                                                 image->GetHeight(), image->GetStride());
    // The result is kept in written so that the render is closed whether or not the file was
    // saved.
    video->Close();
    return written ? 0 : Fail("the PNG cannot be written");
}
