// The renders' fixed contract: the slot order of their virtual operations, and the exact
// texts and levels of the messages the video, audio and common render bases write.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

using namespace rendertest;
namespace R = MoxKey::Render;

namespace {

// The vtable slot of a virtual member function (Itanium: 1 + byte offset).
template <class P>
long SlotOf(P member) {
    std::uintptr_t words[2];
    static_assert(sizeof(member) == sizeof(words));
    std::memcpy(words, &member, sizeof(words));
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// Everything the process logger writes, at every level, goes to a file of this test
// for the scope; the previous threshold and standard error come back afterwards.
class LogCapture {
public:
    LogCapture()
        : m_path(std::filesystem::temp_directory_path() /
                 ("mox_render_log_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt")),
          m_logger(MoxGetDefaultLogger()),
          m_threshold(m_logger->GetThreshold()) {
        std::filesystem::remove(m_path);
        m_logger->SetOutputFile(m_path.string().c_str());
        m_logger->SetThreshold(0);
    }
    ~LogCapture() {
        m_logger->SetThreshold(m_threshold);
        m_logger->SetOutputFile(nullptr);
        std::filesystem::remove(m_path);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Whether a line starts with the text.
    bool Logged(const std::string& start) {
        m_logger->Flush();
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }

private:
    std::filesystem::path m_path;
    IMoxLogger* m_logger;
    std::int32_t m_threshold;
};

}  // namespace

TEST(RenderSlots, HooksKeepTheContractOrder) {
    // Three non-delegating operations and the destructor (two entries here) come first,
    // then the hooks. The base's overrides of IMoxRender's ten operations take slots 14
    // to 23 of the primary table in this ABI; the derived bases' own operations follow.
    using B = CMoxRenderBase;
    using V = CMoxVideoRenderBase;
    using A = CMoxAudioRenderBase;
    const std::pair<long, long> slots[] = {
        {SlotOf(&B::EmptyHook), 5},      {SlotOf(&B::IsAudio), 6},           {SlotOf(&B::WillPostprocess), 7},
        {SlotOf(&B::Postprocess), 8},    {SlotOf(&B::WillCompose), 9},       {SlotOf(&B::Compose), 10},
        {SlotOf(&B::GetClipRender), 11}, {SlotOf(&B::UpdateRenderList), 12}, {SlotOf(&B::GetRenderList), 13},
        {SlotOf(&V::CreateFrame), 24},   {SlotOf(&V::WillRender), 25},       {SlotOf(&A::CreateFrame), 24},
        {SlotOf(&A::WillRender), 25},    {SlotOf(&A::GetFrameBytes), 26},
    };
    for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i].first, slots[i].second) << "row " << i;
}

TEST(RenderMessages, TextsAndLevelsAreExact) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> lines;
    };
    const auto videoOwner = [](const MoxRectF& region, std::int32_t raw) {
        Held<CProbeTimeline> owner = Make<CProbeTimeline>();
        owner.props()->SetRectF(R::kRender_Region, region);
        owner.props()->SetInt(R::kRender_RawEnabled, raw);
        return owner;
    };
    const Case cases[] = {
        {"seek and region change",
         [&] {
             Held<CProbeTimeline> owner = videoOwner(MoxRectF{0, 0, 1, 1}, 0);
             CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
             CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
             render->Seek(0, nullptr);
             render->Prepare(target.Get());
         },
         {"mox[32] seek pos:0  [MoxVideoRenderBase.cpp, ",
          "mox[32] render region change:left:0, top:0, width:0, height:0 -->left:0, top:0, width:64, height:48  "
          "[MoxVideoRenderBase.cpp, "}},
        {"no region frame",
         [&] {
             Held<CProbeTimeline> owner = videoOwner(MoxRectF{0, 0, 0, 0}, 0);
             CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
             CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
             render->Seek(0, nullptr);
             render->Prepare(target.Get());
         },
         {"mox[80] Failed to create region frame  [MoxVideoRenderBase.cpp, "}},
        {"no frame buffer",
         [&] {
             // Raw mode keeps the region frame whole; the buffer follows the region: 0 wide.
             Held<CProbeTimeline> owner = videoOwner(MoxRectF{0, 0, 0.01f, 1}, 1);
             CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
             CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
             render->Seek(0, nullptr);
             render->Prepare(target.Get());
         },
         {"mox[80] Failed to create video frame, size:(0, 48)  [MoxVideoRenderBase.cpp, ",
          "mox[80] Failed to prepare intenal  [MoxVideoRenderBase.cpp, "}},
        {"a child fails to render",
         [&] {
             Held<CProbeTimeline> parent = Make<CProbeTimeline>();
             Held<CColourClip> clip = Make<CColourClip>(0xFF0000FFu, std::int16_t{1000});
             Place(clip.props(), 1, 0, 50);
             parent->AppendClip(clip.timeline.Get());
             parent.props()->SetRange(R::kRender_RangFrameNumber, MoxRange{0, 99});
             CProbeVideoRender* video = parent->Video();
             video->Seek(0, nullptr);
             // The child was never prepared: it has no frame of its own to render, and its
             // failure is the parent's result.
             CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
             EXPECT_EQ(video->CMoxRenderBase::Render(target.Get()), MOX_E_NOTFOUND);
         },
         {"mox[80] Clip Failed to render !!!  [MoxRenderBase.cpp, "}},
        {"host buffer too small",
         [&] {
             Held<CMoxTimelineBase> timeline = MakePlain();
             Held<CColourClip> clip = Make<CColourClip>(0u, std::int16_t{1000});
             Place(clip.props(), 1, 0, 50);
             timeline->AppendClip(clip.timeline.Get());
             CMoxComPtr<IMoxRender> render = AudioOf(timeline.timeline.Get());
             render->Seek(0, nullptr);
             CMoxComPtr<IMoxFrame> small = NewAudioFrame(7052);
             render->Prepare(small.Get());
         },
         {"mox[80] Invalid size, DataSize:7056, bufferSize:7052  [MoxAudioRenderBase.cpp, "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.run();
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Logged(line)) << line;
    }
}
