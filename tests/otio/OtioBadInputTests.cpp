// Texts the reader must refuse with a clear message (and open no media for), and the
// JSON dialect interchange files really use, which it must read.
#include <gtest/gtest.h>
#include "OtioTestSupport.h"

namespace {

using namespace otiotest;

// Feeds timeline texts to the reader through ReadText and checks both sides of its tolerance: a
// broken or too new timeline gives a failed result whose error names the cause, while odd but
// usable JSON still gives a plan. The texts are assembled from the shared helpers; GoodClip is the
// valid ten-frame part that several cases build on or damage, and Nested reaches an exact depth.
// Tests whose clips must resolve register a.mov first, so a refusal cannot come from absent media.
std::string GoodClip() { return Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25)); }

// n Stacks nested inside the timeline's own, the innermost holding one clip.
std::string Nested(int n) {
    std::string inner = Track("Video", {GoodClip()});
    // Each pass wraps the text so far in one more Stack. The depth is n plus the timeline's own
    // Stack and the Track, so Nested(63) is 65 deep, one past the limit, and Nested(62) is exactly
    // 64.
    for (int i = 0; i < n; ++i) inner = Stack({inner});
    return Timeline(Stack({inner}));
}

TEST(OtioBadInput, RefusedWithAMessageNamingTheCauseAndNoMediaOpened) {
    const std::string clip = GoodClip();
    std::string rateZero = clip;
    // Damages only the first rate, the nine characters of "rate":25. Should the helpers ever write
    // the field differently, find returns npos and replace throws, so the case cannot quietly test
    // an intact clip.
    rateZero.replace(rateZero.find(R"("rate":25)"), 9, R"("rate":0)");
    // Each message is a fragment of the full error. Its numbers are exact: column 18 is the
    // bracket after the trailing comma, 1e300 frames at rate 25 last 4e+298 s, and 100 frames at
    // rate 1e-300 last 1e+302 s.
    const struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"{\"OTIO_SCHEMA\": \"Timeline.1\",\n \"tracks\": [1, 2,]\n}", "malformed JSON at line 2, column 18"},
        {"", "malformed JSON at line 1, column 1"},
        {R"({"OTIO_SCHEMA":"Timeline.1","tracks":{"OTIO_SCHEMA":"Stack.1","children":[{"OTIO_SCHEMA":"Wobble.1"}]}})",
         "unknown schema \"Wobble.1\""},
        {Timeline(Stack({Track("Video", {R"({"OTIO_SCHEMA":"Clip.3","name":"future"})"})})),
         "schema \"Clip.3\" is newer than this reader knows (Clip.2)"},
        {R"({"OTIO_SCHEMA":"Timeline.2"})", "schema \"Timeline.2\" is newer than this reader knows (Timeline.1)"},
        {R"({"OTIO_SCHEMA":"SerializableCollection.1","children":[]})",
         "\"SerializableCollection.1\" where a Timeline belongs"},
        {R"([1, 2])", "an object without OTIO_SCHEMA where a Timeline belongs"},
        {Timeline(Stack({Track("Video", {rateZero})})),
         "clip \"A\": source_range.start_time: RationalTime with rate 0"},
        {Timeline(Stack({Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, -3, 25))})})),
         "clip \"A\": source_range has a negative duration"},
        {Timeline(Stack({Track("Video", {GoodClip(), Transition("SMPTE_Dissolve", -1, 2, 25), GoodClip()})})),
         "transition \"fade\": a transition's offset is negative"},
        {Timeline(Stack({Track("Video", {GoodClip()})}), Time(0, -24)),
         "global_start_time: RationalTime with rate -24"},
        {Timeline(Stack({Track("Video", {Clip("A", External("a.mov", 0, 100, 25), R"({"OTIO_SCHEMA":"TimeRange.1",
            "start_time":{"OTIO_SCHEMA":"RationalTime.1","rate":25,"value":NaN},"duration":{"OTIO_SCHEMA":"RationalTime.1","rate":25,"value":10}})")})})),
         "a value that is no number"},
        {Nested(63), "Stacks and Tracks nested 65 deep (at most 64)"},
        {Timeline(Stack({Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, 1e300, 25))})})),
         "clip \"A\": source_range.duration: RationalTime of 4e+298 s"},
        {Timeline(Stack({Track("Video", {Clip("A", External("a.mov", 0, 100, 1e-300), Range(0, 10, 25))})})),
         "available_range.duration: RationalTime of 1e+302 s"},
    };
    for (const Case& c : cases) {
        // A new folder and Media per case keep the probed list from carrying over between cases.
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", {25, 1}, 100);
        const Result read = ReadText(folder, media, c.text);
        EXPECT_FALSE(read.ok) << c.message;
        EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
        // Position 0 means the error has to start with the timeline file's path, not merely
        // mention it.
        EXPECT_EQ(read.error.find(folder.Path("edit.otio") + ": "), 0u) << read.error;
        // The file was registered above, so an empty list shows that the text was refused before
        // its media was looked at.
        EXPECT_TRUE(media.probed.empty()) << c.message;
        EXPECT_TRUE(read.plan.clips.empty());
    }
}

TEST(OtioBadInput, SixtyFourNestedLevelsAreRead) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    const Result read = ReadText(folder, media, Nested(62));  // top stack + 62 + the track: 64
    ASSERT_TRUE(read.ok) << read.error;
    // The wrapping Stacks have no range of their own and add no offset, so output frame 5 is still
    // source frame 5.
    EXPECT_EQ(PictureAt(read.plan, media, 5), "a.mov:5");
}

TEST(OtioBadInput, DeepJsonOutsideTheTimelineNeitherCrashesNorPasses) {
    Folder folder;
    Media media;
    // Balanced brackets, far deeper than a parser recursing once per level could be expected to
    // survive on an ordinary call stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const Result read = ReadText(folder, media,
                                 R"({"OTIO_SCHEMA":"Timeline.1","metadata":{"x":)" + deep + R"(},"tracks":null})");
    // The limit of 64 counts Stacks and Tracks, not plain JSON arrays, so deep metadata passes. A
    // null "tracks" is accepted too.
    EXPECT_TRUE(read.ok) << read.error;
    // The same depth never closed must come back as an ordinary failure; the wording is left open.
    EXPECT_FALSE(ReadText(folder, media, std::string(200000, '[')).ok);
}

TEST(OtioBadInput, TheFilesDialectIsRead) {
    // Bare NaN and infinities, integers far beyond 64 bits (and beyond a double) in
    // metadata, a byte-order mark, rates written as the long doubles editors write.
    const std::string metadata = R"("metadata":{"a":NaN,"b":Inf,"c":-Infinity,"d":Infinity,"e":-Inf,)"
                                 R"("big":123456789012345678901234567890123456789,"huge":-)" +
                                 std::string(400, '7') + R"(,"list":[)" + std::string(350, '9') + R"(,1.5e3,2.)" +
                                 std::string(400, '5') + R"(,3e-)" + std::string(301, '0') + R"(1]})";
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {24000, 1001}, 100);
    const std::string clip = Clip("A", External("a.mov", 0, 100, 23.976023976023978), Range(0, 10, 23.976023976023978),
                                  metadata);
    // The three leading bytes are the UTF-8 byte-order mark, which has to be skipped before the
    // first brace.
    const Result read = ReadText(folder, media, "\xEF\xBB\xBF" + Timeline(Stack({Track("Video", {clip})})));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.plan.frames, 10);
    // The decimal rate 23.976023976023978 has to be recognised as the fraction 24000/1001, not
    // rounded to 24.
    EXPECT_EQ(read.plan.fps.num, 24000);
    // The note counts objects that carry metadata, not their entries: eight keys on one clip give
    // "1 object".
    EXPECT_TRUE(HasNote(read.plan, {"metadata ignored", "1 object", "first \"A\""}));
}

TEST(OtioBadInput, IgnoredEffectsAndMarkersAreNotedWithCountAndFirstClip) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    const std::string blur = R"({"OTIO_SCHEMA":"Effect.1","name":"","effect_name":"Blur"})";
    const std::string marker = R"({"OTIO_SCHEMA":"Marker.2","name":"m"})";
    const std::string a = Clip("A", External("a.mov", 0, 100, 25), Range(0, 5, 25),
                               R"("effects":[)" + blur + R"(],"markers":[)" + marker + "," + marker + "]");
    const std::string b = Clip("B", External("a.mov", 0, 100, 25), Range(0, 5, 25), R"("effects":[)" + blur + "]");
    const Result read = ReadText(folder, media, Timeline(Stack({Track("Video", {a, b})})));
    ASSERT_TRUE(read.ok) << read.error;
    // One blur on each clip: the count runs across clips, while the name given is that of the
    // first.
    EXPECT_TRUE(HasNote(read.plan, {"effect \"Blur\" ignored", "2 effects", "first \"A\""}));
    EXPECT_TRUE(HasNote(read.plan, {"markers ignored", "2 markers", "first \"A\""}));
}

}  // namespace
