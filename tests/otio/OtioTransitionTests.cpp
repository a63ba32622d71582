// Transitions as cross-fades: the outgoing clip plays out_offset past the cut, the
// incoming one starts in_offset before it; without handles the edge frames hold.
#include <gtest/gtest.h>
#include "OtioTestSupport.h"

namespace {

using namespace otiotest;

// Each test writes a one-track timeline, reads it into a plan and compares what the plan gives at
// chosen timeline frames with short strings. In those, "a.mov:13>b.mov:48" puts the outgoing
// picture first and the incoming one second, each with its source frame number. The media files
// are made before the read, and the same media object later resolves the plan's frames, so each
// test keeps one for its whole run.
struct Expect {
    std::int64_t frame;
    const char* shown;
};

// A lasts 10 frames, so the cut falls at frame 10 and the offsets 2 and 3 make the overlap frames
// 8 to 12. The starts decide the handles: A needs three source frames from aStart + 10 on, B needs
// two before bStart.
Result Dissolve(const Folder& folder, Media& media, double aStart, double bStart, const std::string& type) {
    const std::string track = Track(
        "Video", {Clip("A", External("a.mov", 0, 20, 25), Range(aStart, 10, 25)), Transition(type, 2, 3, 25),
                  Clip("B", External("b.mov", 0, 60, 25), Range(bStart, 10, 25))});
    return ReadText(folder, media, Timeline(Stack({track})));
}

TEST(OtioTransition, DissolveWithHandlesMixesBothClipsAroundTheCut) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 20);
    media.Video(folder, "b.mov", {25, 1}, 60);
    const Result read = Dissolve(folder, media, 5, 50, "SMPTE_Dissolve");
    ASSERT_TRUE(read.ok) << read.error;
    // Rows sit on both sides of each overlap edge. At frame t, A shows 5 + t and B shows 50 + t -
    // 10, so frame 8 gives 13 and 48. Frame 20 is the first past the end.
    const std::vector<Expect> table = {{0, "a.mov:5"},
                                       {7, "a.mov:12"},
                                       {8, "a.mov:13>b.mov:48"},
                                       {10, "a.mov:15>b.mov:50"},
                                       {12, "a.mov:17>b.mov:52"},
                                       {13, "b.mov:53"},
                                       {19, "b.mov:59"},
                                       {20, "black"}};
    for (const Expect& row : table) EXPECT_EQ(PictureAt(read.plan, media, row.frame), row.shown) << row.frame;
    EXPECT_EQ(read.plan.frames, 20) << "a transition takes no time of its own";
    // The message is evaluated only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(read.plan.notes.empty()) << read.plan.notes.front();
}

TEST(OtioTransition, DissolveWithoutHandlesHoldsTheEdgeFrames) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 20);
    media.Video(folder, "b.mov", {25, 1}, 60);
    // A ends on its file's last frame, B starts on its first: neither has frames to spare.
    const Result read = Dissolve(folder, media, 10, 0, "SMPTE_Dissolve");
    ASSERT_TRUE(read.ok) << read.error;
    // A's source frame would be 10 + t, which passes its last frame, 19, from frame 10 on. B's
    // would be t - 10, or -2 and -1 at frames 8 and 9, so it holds 0 until the cut.
    const std::vector<Expect> table = {{7, "a.mov:17"},          {8, "a.mov:18>b.mov:0"},  {9, "a.mov:19>b.mov:0"},
                                       {10, "a.mov:19>b.mov:0"}, {11, "a.mov:19>b.mov:1"}, {12, "a.mov:19>b.mov:2"},
                                       {13, "b.mov:3"},          {19, "b.mov:9"}};
    for (const Expect& row : table) EXPECT_EQ(PictureAt(read.plan, media, row.frame), row.shown) << row.frame;
    EXPECT_EQ(read.plan.frames, 20);
    // One note covers both clips and names the first.
    EXPECT_TRUE(HasNote(read.plan, {"edge frame held", "2 clips", "first \"A\""}));
}

TEST(OtioTransition, CustomTransitionIsTheCrossFadeWithANote) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 20);
    media.Video(folder, "b.mov", {25, 1}, 60);
    // Same starts as the test with handles, so frame 10 must give the same mix.
    const Result read = Dissolve(folder, media, 5, 50, "Custom_Transition");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(PictureAt(read.plan, media, 10), "a.mov:15>b.mov:50");
    EXPECT_TRUE(HasNote(read.plan, {"transition \"Custom_Transition\" rendered as a cross-fade", "1 transition"}));
}

TEST(OtioTransition, TransitionBesideAGapIsACut) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    // The clip has 20 source frames before its start, so missing handles cannot explain the cut. A
    // fade would already show it at frame 9.
    const std::string track = Track("Video", {Gap(10, 25), Transition("SMPTE_Dissolve", 2, 2, 25),
                                              Clip("A", External("a.mov", 0, 100, 25), Range(20, 10, 25))});
    const Result read = ReadText(folder, media, Timeline(Stack({track})));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(PictureAt(read.plan, media, 9), "black");
    EXPECT_EQ(PictureAt(read.plan, media, 10), "a.mov:20");
    EXPECT_TRUE(HasNote(read.plan, {"transition beside a gap rendered as a cut"}));
}

TEST(OtioTransition, AudioTrackTransitionCrossFadesBothSounds) {
    Folder folder;
    Media media;
    media.Sound(folder, "a.wav", 100);
    media.Sound(folder, "b.wav", 100);
    const std::string track = Track(
        "Audio", {Clip("A", External("a.wav", 0, 100, 25), Range(10, 10, 25)), Transition("SMPTE_Dissolve", 2, 3, 25),
                  Clip("B", External("b.wav", 0, 100, 25), Range(40, 10, 25))});
    const Result read = ReadText(folder, media, Timeline(Stack({track})));
    ASSERT_TRUE(read.ok) << read.error;
    // Here "+" joins sounds heard together; the overlap is again frames 8 to 12.
    EXPECT_EQ(SoundAt(read.plan, media, 7), "a.wav:17");
    EXPECT_EQ(SoundAt(read.plan, media, 8), "a.wav:18+b.wav:38");
    EXPECT_EQ(SoundAt(read.plan, media, 12), "a.wav:22+b.wav:42");
    EXPECT_EQ(SoundAt(read.plan, media, 13), "b.wav:43");
    // Relies on the incoming clip being last in the plan; the name check confirms it.
    const moxhost::EditClip& incoming = read.plan.clips.back();
    EXPECT_EQ(incoming.name, "B");
    // The cut at 10 less the in offset of 2.
    EXPECT_EQ(incoming.position, 8);
    EXPECT_EQ(incoming.crossIn, 5) << "a linear fade over in_offset + out_offset";
    EXPECT_TRUE(incoming.audio);
    EXPECT_FALSE(incoming.video);
}

}  // namespace
