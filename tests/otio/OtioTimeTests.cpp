// Time as the files write it: clips of another rate than the timeline, the output's rate,
// speed changes and freezes, a file's first frame named by its available range, source
// ranges that are missing or reach past the media.
#include <gtest/gtest.h>
#include <cmath>
#include "OtioTestSupport.h"

namespace {

using namespace otiotest;

// Checks how times in a timeline become output frames and frames of the media file. Each case
// registers a file with a chosen rate and length, writes a short timeline around it, and compares
// the plan's rate, length and clip fields, or asks PictureAt which source frame is seen. Timecode
// and still flags are set in the facts table after Media::Video, which replaces a file's whole
// entry, and before the read, when the reader probes them. Where a test computes its own expected
// frame, it does so from seconds and not from plan fields such as speed, so the two can disagree.
TEST(OtioTime, OutputRateComesFromTheGlobalStartElseTheFirstVideoClip) {
    struct Case {
        const char* globalStart;  // "" : none
        MoxRational media;
        MoxRational expected;
    } cases[] = {
        {"", {30000, 1001}, {30000, 1001}}, {"", {50, 1}, {50, 1}},
        {"25", {24, 1}, {25, 1}},           {"29.97002997", {24, 1}, {30000, 1001}},
        {"23.976", {25, 1}, {24000, 1001}}, {"59.94", {25, 1}, {60000, 1001}},
        {"48000", {24, 1}, {24, 1}},  // a sample rate is no picture rate
    };
    for (const Case& c : cases) {
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", c.media, 1000);
        // The start value is far from 0, so a reader that shifted clips by it would fail the
        // position check below.
        const std::string start = *c.globalStart ? Time(86400, std::stod(c.globalStart)) : "null";
        // The gap comes first, so the rate has to be taken from the first clip and not the first
        // item. The ranges are written at 24 throughout, so a result of 50/1 or 30000/1001 can
        // only have come from the file's own facts.
        const std::string track = Track("Video",
                                        {Gap(5, 24), Clip("A", External("a.mov", 0, 1000, 24), Range(0, 24, 24))});
        const Result read = ReadText(folder, media, Timeline(Stack({track}), start));
        ASSERT_TRUE(read.ok) << read.error;
        // Compared as a fraction: a decimal such as 23.976 must end up as exactly 24000/1001,
        // because a rounded rate would drift over a long timeline.
        EXPECT_EQ(read.plan.fps.num, c.expected.num) << c.globalStart;
        EXPECT_EQ(read.plan.fps.den, c.expected.den) << c.globalStart;
        // The first timecode never moves frame 0: the clip still starts after the gap.
        const moxhost::EditClip& clip = read.plan.clips.at(0);
        const double rate = static_cast<double>(c.expected.num) / static_cast<double>(c.expected.den);
        // The gap's 5 frames at 24 are rounded to the nearest output frame: 5.21 gives 5 at 25
        // fps, and 10.42 gives 10 at 50 fps.
        EXPECT_EQ(clip.position, std::llround(5.0 / 24.0 * rate)) << c.globalStart;
    }
}

TEST(OtioTime, ClipsAt24ShowTheFrameOfTheirTimeOnOtherRates) {
    struct Case {
        const char* globalStart;
        // 48 frames at 24 last 2 seconds: 50 frames at 25, and 59.94, rounded to 60, at
        // 30000/1001.
        std::int64_t frames;  // the output's length for 48 frames at 24
    } cases[] = {{"25", 50}, {"29.97002997002997", 60}, {"24", 48}};
    for (const Case& c : cases) {
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", {24, 1}, 100);
        // Starting at source frame 10 shows that the start is counted in the file's frames and is
        // not rescaled to the output rate.
        const std::string track = Track("Video", {Clip("A", External("a.mov", 0, 100, 24), Range(10, 48, 24))});
        const Result read = ReadText(folder, media, Timeline(Stack({track}), Time(0, std::stod(c.globalStart))));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.plan.frames, c.frames) << c.globalStart;
        const double rate = static_cast<double>(read.plan.fps.num) / static_cast<double>(read.plan.fps.den);
        for (std::int64_t f = 0; f < c.frames; ++f) {
            // Output frame f at f / rate seconds shows the 24-fps frame that time falls in.
            const auto expected = 10 +
                                  static_cast<std::int64_t>(std::floor(static_cast<double>(f) * 24.0 / rate + 1e-9));
            // At 25 fps, frame 24 falls at 23.04 source frames and shows 33, frame 25 falls at 24
            // and shows 34, and the last, 49, falls at 47.04 and shows 57, the end of the range.
            EXPECT_EQ(PictureAt(read.plan, media, f), "a.mov:" + std::to_string(expected)) << c.globalStart << " " << f;
        }
    }
}

TEST(OtioTime, SpeedChangeAndFreezeFrame) {
    struct Case {
        const char* effects;
        // From source frame 10, speed 2 shows 10 + 2f and speed 0.5 shows 10 + f/2 rounded down,
        // so each picture appears twice. A freeze stays on 10.
        std::vector<const char*> shown;  // output frames 0-4
    } cases[] = {
        {R"({"OTIO_SCHEMA":"LinearTimeWarp.1","name":"","effect_name":"","time_scalar":2.0})",
         {"a.mov:10", "a.mov:12", "a.mov:14", "a.mov:16", "a.mov:18"}},
        {R"({"OTIO_SCHEMA":"LinearTimeWarp.1","name":"","effect_name":"","time_scalar":0.5})",
         {"a.mov:10", "a.mov:10", "a.mov:11", "a.mov:11", "a.mov:12"}},
        {R"({"OTIO_SCHEMA":"FreezeFrame.1","name":"","effect_name":"FreezeFrame","time_scalar":0})",
         {"a.mov:10", "a.mov:10", "a.mov:10", "a.mov:10", "a.mov:10"}},
    };
    for (const Case& c : cases) {
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", {25, 1}, 100);
        // The effects go in as extra members, ahead of the empty list Clip() writes itself, so
        // they are the ones read.
        const std::string withEffect = Clip("A", External("a.mov", 0, 100, 25), Range(10, 5, 25),
                                            R"("effects":[)" + std::string(c.effects) + "]");
        const Result read = ReadText(folder, media, Timeline(Stack({Track("Video", {withEffect})})));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.plan.frames, 5) << "a speed change keeps the clip's length in the track";
        for (std::int64_t f = 0; f < 5; ++f) EXPECT_EQ(PictureAt(read.plan, media, f), c.shown[f]) << c.effects << f;
    }
}

// The available range starts at 99 and the file has 30 frames, so time 99 is file frame 0 and time
// 128 is frame 29. A source start of 104 therefore shows frame 5.
TEST(OtioTime, FileFramesCountFromTheAvailableRangesStart) {
    struct Case {
        std::string range;  // the clip's source_range
        // Without a source range the clip lasts the 30 frames of the available range; otherwise
        // its own duration counts, even where the media does not reach.
        std::int64_t length;
        std::vector<const char*> shown;  // output frames 0-3
    } cases[] = {
        {Range(99, 10, 25), 10, {"a.mov:0", "a.mov:1", "a.mov:2", "a.mov:3"}},
        {Range(104, 10, 25), 10, {"a.mov:5", "a.mov:6", "a.mov:7", "a.mov:8"}},
        {NoRange(), 30, {"a.mov:0", "a.mov:1", "a.mov:2", "a.mov:3"}},  // the available range
        // Reaching before and past the media: the edge frames hold, nothing fails.
        {Range(97, 4, 25), 4, {"a.mov:0", "a.mov:0", "a.mov:0", "a.mov:1"}},
        {Range(126, 4, 25), 4, {"a.mov:27", "a.mov:28", "a.mov:29", "a.mov:29"}},
        {Range(200, 3, 25), 3, {"a.mov:29", "a.mov:29", "a.mov:29", "black"}},
    };
    for (const Case& c : cases) {
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", {25, 1}, 30);
        const std::string track = Track("Video", {Clip("A", External("a.mov", 99, 30, 25), c.range)});
        const Result read = ReadText(folder, media, Timeline(Stack({track})));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.plan.frames, c.length) << c.range;
        // From 97, two frames lie before the media and hold frame 0, then 0 and 1 play. From 126,
        // frames 27 to 29 play and 29 is held once. From 200 nothing overlaps, so 29 is held for
        // all 3 frames, and output frame 3 is black because the clip has ended.
        for (std::int64_t f = 0; f < 4; ++f) EXPECT_EQ(PictureAt(read.plan, media, f), c.shown[f]) << c.range << f;
    }
}

// With no available range, the file's timecode decides what a source start means. A start at or
// after it is counted from it, 105 - 100 = 5; an earlier one, such as 3, is taken directly as a
// file frame. The start of 100 tests the boundary.
TEST(OtioTime, WithoutAnAvailableRangeARangePastTheFilesTimecodeCountsFromIt) {
    struct Case {
        double start;                    // the clip's source_range start at 25
        std::vector<const char*> shown;  // output frames 0-2
        bool noted;
    } cases[] = {
        {105, {"a.mov:5", "a.mov:6", "a.mov:7"}, true},  // the file's timecode starts at frame 100
        {100, {"a.mov:0", "a.mov:1", "a.mov:2"}, true},
        {3, {"a.mov:3", "a.mov:4", "a.mov:5"}, false},  // before the timecode: from the first picture
    };
    for (const Case& c : cases) {
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", {25, 1}, 30);
        // Set after Video(), which would otherwise overwrite the entry.
        media.facts["a.mov"].timecodeFrames = 100;
        const std::string reference =
            R"({"OTIO_SCHEMA":"ExternalReference.1","target_url":"a.mov","available_range":null})";
        const Result read = ReadText(
            folder, media, Timeline(Stack({Track("Video", {ClipV1("A", reference, Range(c.start, 3, 25))})})));
        ASSERT_TRUE(read.ok) << read.error;
        for (std::int64_t f = 0; f < 3; ++f) EXPECT_EQ(PictureAt(read.plan, media, f), c.shown[f]) << c.start << f;
        // An equality, so the row that expects no note fails if one appears.
        EXPECT_EQ(HasNote(read.plan, {"counted from its start timecode"}), c.noted) << c.start;
    }
}

// The range starts at 50 in a file of a single frame, and the effect doubles the speed. For moving
// pictures this would mean a held edge frame and a speed of 2; a still takes nothing but its
// length from them.
TEST(OtioTime, AStillShowsItsPictureForItsClipsLengthWhateverItsRangeOrSpeed) {
    Folder folder;
    Media media;
    media.Video(folder, "a.png", {25, 1}, 1);
    media.facts["a.png"].still = true;
    const std::string effects = R"("effects":[{"OTIO_SCHEMA":"LinearTimeWarp.1","time_scalar":2.0}])";
    const Result read = ReadText(
        folder, media,
        Timeline(Stack({Track("Video", {Clip("title", External("a.png", 0, 1, 25), Range(50, 40, 25), effects)})})));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.plan.clips.size(), 1u);
    const moxhost::EditClip& clip = read.plan.clips[0];
    EXPECT_EQ(clip.length, 40);
    EXPECT_EQ(clip.in, 0);
    EXPECT_EQ(clip.speed, 1.0);
    // No held frames are needed, since a still's one picture fills the clip by itself.
    EXPECT_EQ(clip.holdIn + clip.holdOut, 0);
    EXPECT_FALSE(HasNote(read.plan, {"edge frame held"}));
}

// Neither the clip nor its reference gives a range, so the length of 45 can only come from the
// probed file. With no global start, the output rate is the file's 30 as well.
TEST(OtioTime, ClipWithoutAnyRangeLastsItsFile) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {30, 1}, 45);
    const std::string reference = R"({"OTIO_SCHEMA":"ExternalReference.1","target_url":"a.mov","available_range":null})";
    const Result read = ReadText(folder, media, Timeline(Stack({Track("Video", {ClipV1("A", reference, NoRange())})})));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.plan.fps.num, 30);
    EXPECT_EQ(read.plan.frames, 45);
    // File and output share one rate, so frames map one to one and the last output frame, 44,
    // shows the file's last.
    EXPECT_EQ(PictureAt(read.plan, media, 44), "a.mov:44");
}

}  // namespace
