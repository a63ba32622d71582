// Tracks laid out as levels: gaps, an upper track over a lower one, nested stacks and
// tracks with their own ranges, disabled tracks and clips, the output's length and size.
#include <gtest/gtest.h>
#include "OtioTestSupport.h"

namespace {

using namespace otiotest;

// Reads small timelines and compares what the resulting plan shows, frame by frame, with tables
// worked out by hand. Each test registers its media, builds the text from Track, Stack, Clip and
// Gap helpers and passes it to ReadText; ExpectPictures then looks up each Expect row with
// PictureAt, where "a.mov:9" means source frame 9 of that file and "black" means no picture.
// Ranges are written as start, duration and rate, so an end is the start plus the duration and is
// itself excluded. Plan length, levels and notes are checked separately.
struct Expect {
    std::int64_t frame;
    const char* shown;
};

void ExpectPictures(const Result& read, const Media& media, const std::vector<Expect>& table) {
    // This ASSERT leaves only the helper, not the calling test, so the caller's later checks still
    // run after a failed read.
    ASSERT_TRUE(read.ok) << read.error;
    for (const Expect& row : table)
        EXPECT_EQ(PictureAt(read.plan, media, row.frame), row.shown) << "frame " << row.frame;
}

TEST(OtioLayout, GapsAndAnUpperTrackCoveringTheLowerShowTheRightFrames) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    media.Video(folder, "b.mov", {25, 1}, 100);
    media.Video(folder, "c.mov", {25, 1}, 100);
    // A fills output frames 0-9, the gap 10-14 and B 15-24, the last showing source frames 20-29.
    const std::string lower = Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25)), Gap(5, 25),
                                              Clip("B", External("b.mov", 0, 100, 25), Range(20, 10, 25))});
    // C covers output 12-14 with source 40-42. The upper track's own gap must let the lower track
    // through, and once the track has ended B shows again from frame 15.
    const std::string upper = Track("Video", {Gap(12, 25), Clip("C", External("c.mov", 0, 100, 25), Range(40, 3, 25))});
    const Result read = ReadText(folder, media, Timeline(Stack({lower, upper})));
    ExpectPictures(read, media,
                   {{0, "a.mov:0"},
                    {9, "a.mov:9"},
                    {10, "black"},
                    {11, "black"},
                    {12, "c.mov:40"},
                    {14, "c.mov:42"},
                    {15, "b.mov:20"},
                    {24, "b.mov:29"},
                    {25, "black"}});
    // 10 + 5 + 10 frames from the longer, lower track; the table's frame 25 is therefore just past
    // the end.
    EXPECT_EQ(read.plan.frames, 25);
    EXPECT_EQ(read.plan.fps.num, 25);
    EXPECT_EQ(read.plan.width, 640);
    EXPECT_EQ(read.plan.height, 360);
    for (const moxhost::EditClip& clip : read.plan.clips) {
        EXPECT_TRUE(clip.fit);
        EXPECT_TRUE(clip.video);
        EXPECT_FALSE(clip.audio) << "a video track's clips are silent";
        // Levels follow the order in the Stack, counted from 1: a later track lies higher and
        // covers the earlier ones.
        EXPECT_EQ(clip.level, NameOf(clip.path) == "c.mov" ? 2 : 1);
    }
}

TEST(OtioLayout, NestedStackShowsWhatItsOwnRangeNamesOnLevelsOfItsOwn) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    media.Video(folder, "b.mov", {25, 1}, 100);
    media.Video(folder, "c.mov", {25, 1}, 100);
    media.Video(folder, "d.mov", {25, 1}, 100);
    // The nested stack holds B over 20 frames with D above it from its frame 8; it shows
    // its own time [5, 15), so B's frames 5-14 (D over the last 7) at output 10-19.
    const std::string nested = Stack(
        {Track("Video", {Clip("B", External("b.mov", 0, 100, 25), Range(0, 20, 25))}),
         Track("Video", {Gap(8, 25), Clip("D", External("d.mov", 0, 100, 25), Range(60, 20, 25))})},
        R"("source_range":)" + Range(5, 10, 25));
    // An empty nested stack lasts what its range says: 4 frames of nothing.
    const std::string empty = Stack({}, R"("source_range":)" + Range(0, 4, 25));
    // Laid end to end: A at 0-9, the nested stack at 10-19, the empty one at 20-23 and C at 24-28.
    // In the nested part, output is its own time plus 5, so D, starting at 8, appears at 13.
    const std::string track = Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25)), nested, empty,
                                              Clip("C", External("c.mov", 0, 100, 25), Range(30, 5, 25))});
    // The gap of 29 spans the whole track below, so A2 adds one frame after it and the total
    // becomes 30.
    const std::string above = Track("Video",
                                    {Gap(29, 25), Clip("A2", External("a.mov", 0, 100, 25), Range(90, 1, 25))});
    const Result read = ReadText(folder, media, Timeline(Stack({track, above})));
    ExpectPictures(read, media,
                   {{9, "a.mov:9"},
                    {10, "b.mov:5"},
                    {12, "b.mov:7"},
                    {13, "d.mov:60"},
                    {19, "d.mov:66"},
                    {20, "black"},
                    {23, "black"},
                    {24, "c.mov:30"},
                    {28, "c.mov:34"},
                    {29, "a.mov:90"},
                    {30, "black"}});
    EXPECT_EQ(read.plan.frames, 30);
    // Levels: the outer track 1, the nested stack's tracks 2 and 3, the track above 4.
    for (const moxhost::EditClip& clip : read.plan.clips) {
        // Clips are told apart by name, since A and A2 use the same file. A and C both stay on
        // level 1 although a nested stack stands between them, and its two tracks push A2 up to 4.
        const std::string name = clip.name;
        EXPECT_EQ(clip.level, name == "B" ? 2 : name == "D" ? 3 : name == "A2" ? 4 : 1) << name;
    }
}

TEST(OtioLayout, TrackRangeStartingBeforeZeroShiftsItsClipsLater) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    // Track time -5 becomes output frame 0, so the clip at track time 0 lands on frame 5. The
    // range's 15 frames are five of black and then the clip's ten.
    const std::string track = Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25))},
                                    R"("source_range":)" + Range(-5, 15, 25));
    const Result read = ReadText(folder, media, Timeline(Stack({track})));
    ExpectPictures(read, media, {{0, "black"}, {4, "black"}, {5, "a.mov:0"}, {14, "a.mov:9"}});
    EXPECT_EQ(read.plan.frames, 15);
}

TEST(OtioLayout, DisabledTrackAndClipRenderNothingAndTheOutputFollowsEnabledTracks) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    media.Video(folder, "b.mov", {25, 1}, 100);
    // The disabled clip still takes up its five frames, 10-14, so A3 starts at 15 and not at 10.
    const std::string lower = Track("Video",
                                    {Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25)),
                                     Clip("off", External("a.mov", 0, 100, 25), Range(50, 5, 25), R"("enabled":false)"),
                                     Clip("A3", External("a.mov", 0, 100, 25), Range(70, 5, 25))});
    // The disabled track would cover everything and last longer.
    const std::string upper = Track("Video", {Clip("B", External("b.mov", 0, 100, 25), Range(0, 40, 25))},
                                    R"("enabled":false)");
    const Result read = ReadText(folder, media, Timeline(Stack({lower, upper})));
    ExpectPictures(read, media, {{0, "a.mov:0"}, {9, "a.mov:9"}, {10, "black"}, {14, "black"}, {15, "a.mov:70"}});
    // 10 + 5 + 5 frames; the disabled track's 40 must not lengthen the output.
    EXPECT_EQ(read.plan.frames, 20);
    EXPECT_TRUE(HasNote(read.plan, {"disabled clip kept as a gap", "1 clip", "\"off\""}));
    EXPECT_TRUE(HasNote(read.plan, {"disabled track skipped"}));
    // The table alone would miss a disabled clip hidden on a lower level, so the plan is searched
    // for the file itself.
    for (const moxhost::EditClip& clip : read.plan.clips) EXPECT_NE(NameOf(clip.path), "b.mov");
}

TEST(OtioLayout, TimelineOfGapsIsBlackAtTheDefaultSizeAndOptionsOverride) {
    Folder folder;
    Media media;
    const std::string text = Timeline(Stack({Track("Video", {Gap(30, 24)})}));
    Result read = ReadText(folder, media, text);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.plan.clips.empty());
    EXPECT_EQ(read.plan.width, 1920);
    EXPECT_EQ(read.plan.height, 1080);
    // The gap's rate of 24 does not set the output rate; with no clip to take one from, 25 is
    // used.
    EXPECT_EQ(read.plan.fps.num, 25);
    EXPECT_EQ(read.plan.frames, 31);  // 30 frames at 24 are 31.25 at 25
    // Starts from the Media's own options and changes only rate and size. At 24 the 30 gap frames
    // convert exactly, with no fraction to lose.
    moxhost::OtioOptions options = media.Options();
    options.fps = {24, 1};
    options.width = 320;
    options.height = 240;
    read = ReadText(folder, text, options);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.plan.frames, 30);
    EXPECT_EQ(read.plan.width, 320);
    EXPECT_EQ(read.plan.height, 240);
}

TEST(OtioLayout, ClipsDirectlyInTheTopStackAreLayersFromFrameZero) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    media.Video(folder, "b.mov", {25, 1}, 100);
    // Each clip is a layer of its own, not one after the other. B's start of 3 picks source frames
    // 3-6 and does not delay it, so B covers output 0-3 and A shows from 4.
    const Result read = ReadText(folder, media,
                                 Timeline(Stack({Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25)),
                                                 Clip("B", External("b.mov", 0, 100, 25), Range(3, 4, 25))})));
    ExpectPictures(read, media, {{0, "b.mov:3"}, {3, "b.mov:6"}, {4, "a.mov:4"}, {9, "a.mov:9"}});
    // The longest layer sets the length: A's 10 frames, not the 14 of both clips in sequence.
    EXPECT_EQ(read.plan.frames, 10);
}

}  // namespace
