// The audio render base: bytes per frame, which children are audible, the host buffer
// check, and the silence and stamps of an out-of-range render.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

using namespace rendertest;
namespace R = MoxKey::Render;

namespace {
// Writes the position straight into the audio render instead of seeking, so the size can be asked
// for at any frame without clips or a target buffer.
std::int32_t FrameBytesAt(CProbeTimeline* owner, std::int32_t position) {
    owner->Audio()->m_nPosition = position;
    return owner->Audio()->GetFrameBytes();
}
}  // namespace

// At 30000/1001 a frame is 5885.88 bytes, which no single frame can hold. The row fits running
// totals rounded to the nearest byte and then cut to a multiple of 4: 5884, 11772, 17656, 23544,
// 29428, 35312. Their differences are the listed sizes, so frame 5 gets 5884 and breaks the
// alternation.
TEST(AudioRender, FrameBytesFollowTheFrameRate) {
    struct Case {
        const char* name;
        MoxRational rate;
        std::vector<std::int32_t> bytes;  // frames 0, 1, ...
    } cases[] = {
        {"25 fps", {25, 1}, {7056, 7056, 7056, 7056}},
        {"30000/1001", {30000, 1001}, {5884, 5888, 5884, 5888, 5884, 5884}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CProbeTimeline> owner = Make<CProbeTimeline>();
        owner.props()->SetRational(R::kRender_Framerate, c.rate);
        for (std::size_t p = 0; p < c.bytes.size(); ++p)
            EXPECT_EQ(FrameBytesAt(owner.object, static_cast<std::int32_t>(p)), c.bytes[p]) << "frame " << p;
    }
}

// Sizes taken as differences of offsets cancel out when added, so the sum over all frames must
// equal the offset of frame 100000 exactly. A size rounded per frame would drift: always taking
// 5884 loses 1.88 bytes each time, some 188,000 bytes by the end.
TEST(AudioRender, ConsecutiveFramesAddUpToTheNextOffsetWithoutLoss) {
    for (MoxRational rate : {MoxRational{25, 1}, MoxRational{30000, 1001}}) {
        SCOPED_TRACE(rate.num);
        Held<CProbeTimeline> owner = Make<CProbeTimeline>();
        owner.props()->SetRational(R::kRender_Framerate, rate);
        const double fps = MoxFps(rate);
        std::int64_t total = 0;
        for (std::int32_t p = 0; p < 100000; ++p) {
            const std::int32_t bytes = FrameBytesAt(owner.object, p);
            // Four bytes are one 16-bit sample for both channels; a size off that grid would split
            // a sample pair between two frames.
            ASSERT_EQ(bytes % 4, 0) << "frame " << p;
            total += bytes;
        }
        EXPECT_EQ(total, MoxAudioBytes::FrameOffset(100000, 176400, fps));
        // 100,000 frames of 176,400 bytes per second, rounded once, not per frame.
        EXPECT_NEAR(static_cast<double>(total), 100000 * 176400.0 / fps, 4.0);
    }
}

// Each key is removed from a fresh timeline, so one missing key alone must bring the size to 0.
// The late position shows that the 0 does not just come from being at the start.
TEST(AudioRender, MissingFormatKeyGivesEmptyFrames) {
    for (const wchar_t* key : {R::kRender_SampleRate, R::kRender_Channels, R::kRender_BitsPerSample}) {
        Held<CProbeTimeline> owner = Make<CProbeTimeline>();
        ASSERT_EQ(owner.props()->DeleteValue(key), S_OK);
        EXPECT_EQ(FrameBytesAt(owner.object, 0), 0);
        EXPECT_EQ(FrameBytesAt(owner.object, 12345), 0);
    }
}

// The untouched clip sits on level 1 and the tested one on level 2, both covering frame 10. The
// seek fills the render list, which then holds two entries or only the untouched clip.
TEST(AudioRender, OnlyAudibleCoveringChildrenAreRendered) {
    using Setter = void (*)(IMoxProperties*);
    struct Case {
        const char* name;
        Setter set;
        bool audible;
    } cases[] = {
        {"an ordinary child", [](IMoxProperties*) {}, true},
        {"kRender_Hidden_Audio without kRender_Hidden",
         [](IMoxProperties* p) { p->SetInt(R::kRender_Hidden_Audio, 1); }, false},
        {"kRender_Hidden", [](IMoxProperties* p) { p->SetInt(R::kRender_Hidden, 1); }, false},
        {"audio disabled", [](IMoxProperties* p) { p->SetInt(R::kRender_AudioEnable, 0); }, false},
        {"video hidden only", [](IMoxProperties* p) { p->SetInt(R::kRender_Hidden_Video, 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CProbeTimeline> parent = Make<CProbeTimeline>();
        Held<CColourClip> plain = Make<CColourClip>(0u, std::int16_t{100});
        Held<CColourClip> tested = Make<CColourClip>(0u, std::int16_t{200});
        Place(plain.props(), 1, 0, 50);
        Place(tested.props(), 2, 0, 50);
        c.set(tested.props());
        parent->AppendClip(plain.timeline.Get());
        parent->AppendClip(tested.timeline.Get());
        ASSERT_EQ(AudioOf(parent.timeline.Get())->Seek(10, nullptr), S_OK);
        const MoxRenderList& list = parent->Audio()->m_renderList;
        ASSERT_EQ(list.size(), c.audible ? 2u : 1u);
        // The lower level comes first in the list, so the untouched clip is at the front in every
        // row, whether or not the tested one joined it.
        EXPECT_EQ(list.front().Get(), static_cast<IMoxRender*>(plain->Audio()));
    }
}

// A frame at 25 fps needs 176400 / 25 = 7056 bytes. The first buffer is a single 4-byte sample
// pair short, which pins the limit exactly; the second just fits and is accepted.
TEST(AudioRender, TopMostRenderRefusesAHostBufferTooSmall) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> clip = Make<CColourClip>(0u, std::int16_t{1000});
    Place(clip.props(), 1, 0, 50);
    timeline->AppendClip(clip.timeline.Get());
    CMoxComPtr<IMoxRender> render = AudioOf(timeline.timeline.Get());
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> small = NewAudioFrame(7052);
    EXPECT_EQ(render->Prepare(small.Get()), E_OUTOFMEMORY);
    CMoxComPtr<IMoxFrame> enough = NewAudioFrame(7056);
    EXPECT_EQ(render->Prepare(enough.Get()), S_OK);
    EXPECT_EQ(enough->GetByteCount(), 7056u);
}

// Frame 49 is the last of the range. The refused advance leaves the position there but puts the
// render out of range, so it writes silence although the clip does cover frame 49.
TEST(AudioRender, OutOfRangeRenderClearsAndStampsTheTarget) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> clip = Make<CColourClip>(0u, std::int16_t{1000});
    Place(clip.props(), 1, 0, 50);
    timeline->AppendClip(clip.timeline.Get());
    CMoxComPtr<IMoxRender> render = AudioOf(timeline.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewAudioFrame(7056);
    // The non-zero fill makes sure that the zeros found later were written by the render and were
    // not there from the start.
    std::memset(target->GetData(), 0x5A, 7056);
    ASSERT_EQ(render->Seek(49, nullptr), S_OK);
    ASSERT_EQ(render->Advance(1, nullptr), E_FAIL);  // frame 50 lies past the range: stays at 49
    EXPECT_EQ(render->Render(target.Get()), S_OK);
    const std::vector<std::uint8_t> silence(7056, 0);
    EXPECT_EQ(std::memcmp(target->GetData(), silence.data(), silence.size()), 0);
    std::int64_t start = 0, duration = 0;
    target->GetTime(&start, &duration);
    // Times count 10,000,000 units per second, so a frame at 25 fps lasts 400,000 and frame 49
    // starts at 19,600,000. The stamp follows the position that was kept, not the refused frame
    // 50.
    EXPECT_EQ(start, 49 * 400000);
    EXPECT_EQ(duration, 400000);
    EXPECT_EQ(moxshared::FrameDataOf(target.Get())->GetFrameNumber(), 49);
    EXPECT_EQ(render->Prepare(target.Get()), S_OK);  // out of range: nothing to prepare
}

TEST(AudioRender, StampKeepsTheTimeInDoublePrecision) {
    // Unlike the video stamp (334,000,347 here), the product is not rounded to single
    // precision first.
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CColourClip> clip = Make<CColourClip>(0u, std::int16_t{1000});
    Place(clip.props(), 1, 0, 2000);
    timeline->AppendClip(clip.timeline.Get());
    timeline.props()->SetRational(R::kRender_Framerate, MoxRational{30000, 1001});
    CMoxComPtr<IMoxRender> render = AudioOf(timeline.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewAudioFrame(8000);
    ASSERT_EQ(render->Seek(1001, nullptr), S_OK);
    ASSERT_EQ(render->Prepare(target.Get()), S_OK);
    EXPECT_EQ(render->Render(target.Get()), S_OK);
    std::int64_t start = 0, duration = 0;
    target->GetTime(&start, &duration);
    // The exact start is 1001 x 1001 / 30000 seconds, about 334,000,333.3 units, so this stamp
    // lies within one unit of it while the video one is about 14 off. A frame lasts 333,666.67
    // units, and the duration drops the fraction.
    EXPECT_EQ(start, 334000334);
    EXPECT_EQ(duration, 333666);
    EXPECT_EQ(moxshared::FrameDataOf(target.Get())->GetFrameNumber(), 1001);
}
