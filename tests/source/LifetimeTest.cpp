// Lifetime of a source timeline: a render keeps its timeline alive, references dropped
// in any order leave nothing behind, and a thread mid-frame outlives the host's release.
#include <atomic>
#include <thread>
#include "SourceHost.h"

namespace {

using namespace sourcetest;

using Lifetime = SourceTest;

TEST_F(Lifetime, ARenderAloneKeepsItsTimelineAlive) {
    CMoxComPtr<IMoxRender> video;
    {
        CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
        ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/mjpeg.avi"))), S_OK);
        video = RendersOf(timeline.Get()).video;
    }
    EXPECT_EQ(Module::Get().canUnloadNow(), S_FALSE);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
    ASSERT_EQ(video->Seek(7, nullptr), S_OK);
    EXPECT_EQ(video->Render(frame.Get()), S_OK);
    EXPECT_EQ(SourceFrameNumber(frame.Get()), 7);
}

TEST_F(Lifetime, DroppingEverythingWithoutCloseLeavesNothingAlive) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/late.mkv"))), S_OK);
    Renders renders = RendersOf(timeline.Get());
    CMoxComPtr<IMoxFrame> picture = NewVideoFrame(128, 96);
    CMoxComPtr<IMoxFrame> sound = NewAudioFrame(7056);
    for (IMoxRender* render : {renders.video.Get(), renders.audio.Get()}) {
        IMoxFrame* frame = render == renders.video.Get() ? picture.Get() : sound.Get();
        ASSERT_EQ(render->Seek(3, nullptr), S_OK);
        ASSERT_EQ(render->Prepare(frame), S_OK);
        ASSERT_EQ(render->Render(frame), S_OK);
        ASSERT_EQ(render->Advance(1, nullptr), S_OK);
    }
}

// The host thread lets go while the render thread is inside a frame with a reference
// of its own: the timeline lives on until that thread releases it.
TEST_F(Lifetime, AThreadMidFrameOutlivesTheHostsRelease) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/h264.mp4"))), S_OK);
    CMoxComPtr<IMoxRender> video = RendersOf(timeline.Get()).video;
    std::atomic<int> rendered{0};
    std::atomic<bool> released{false};
    std::thread worker([render = std::move(video), &rendered, &released]() mutable {
        render->Seek(0, nullptr);
        for (int n = 0; n < 150; ++n) {
            CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
            render->Prepare(frame.Get());
            render->Render(frame.Get());
            render->Advance(1, nullptr);
            ++rendered;
            if (released && n > 60) break;
        }
        render->Close();
        render.Reset();  // the last reference: the timeline goes here
    });
    while (rendered < 20) std::this_thread::yield();
    timeline.Reset();
    released = true;
    worker.join();
    EXPECT_GT(rendered.load(), 60);
}

}  // namespace
