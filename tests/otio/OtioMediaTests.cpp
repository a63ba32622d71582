// Which file each clip plays: paths relative to the timeline, file:// URLs with escapes
// (Windows forms too), relinking by file name, offline media, references that are no file,
// and sound taken from audio tracks alone.
#include <gtest/gtest.h>
#include "OtioMediaPath.h"
#include "OtioTestSupport.h"

namespace {

using namespace otiotest;

// Checks how a clip's media reference becomes a file to play, a gap, or an error. The URL mapping
// is tested by calling LocalPathOf directly; the other tests write a timeline into a temporary
// Folder, read it with ReadText and look at the plan or the error. Media supplies rates and
// lengths from a table and records each probed path, so a test can tell which file was opened, or
// that none was. Files have to be registered with Media before the read, because that call creates
// the file on disk as well as its facts.
std::string OneClip(const std::string& url, const std::string& name = "A") {
    return Timeline(Stack({Track("Video", {Clip(name, External(url, 0, 100, 25), Range(0, 10, 25))})}));
}

TEST(OtioMedia, TargetUrlsResolveToLocalPaths) {
    struct Case {
        const char* target;
        const char* path;
    } cases[] = {
        {"media/a.mov", "/edits/media/a.mov"},
        {"/srv/a.mov", "/srv/a.mov"},
        {"file:///srv/my%20clip.mov", "/srv/my clip.mov"},
        {"file:/srv/a.mov", "/srv/a.mov"},
        {"file://localhost/srv/a%2Bb.mov", "/srv/a+b.mov"},
        {"FILE://LOCALHOST/srv/a.mov", "/srv/a.mov"},
        {"file://localhost/D%3a/media/x.mov", "D:/media/x.mov"},
        {"file:///C:/media/x.mov", "C:/media/x.mov"},
        {"file:///C|/media/x.mov", "C:/media/x.mov"},
        {"C:\\media\\x.mov", "C:\\media\\x.mov"},
        {"file:///srv/100%.mov", "/srv/100%.mov"},  // a stray '%' is itself
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a path left by one row cannot satisfy the next.
        std::string path, error;
        EXPECT_TRUE(moxhost::otio::LocalPathOf(c.target, "/edits", &path, &error)) << c.target << ": " << error;
        EXPECT_EQ(path, c.path) << c.target;
    }
}

TEST(OtioMedia, OtherSchemesAndNetworkSharesAreRefusedBeforeAnythingOpens) {
    struct Case {
        const char* target;
        // A fragment looked up inside the error, so the rest of the message may change freely.
        const char* why;
    } cases[] = {
        {"http://example.com/a.mov", "scheme \"http:\""}, {"https://example.com/a.mov", "scheme \"https:\""},
        {"s3://bucket/a.mov", "scheme \"s3:\""},          {"\\\\server\\share\\a.mov", "network share"},
        {"//server/share/a.mov", "network share"},        {"file://server/share/a.mov", "another machine"},
        {"file:////server/share/a.mov", "network share"}, {"file:///srv/a%00.mov", "escaped NUL"},
    };
    for (const Case& c : cases) {
        // A new folder and table for each row keep probed empty until this row's read.
        Folder folder;
        Media media;
        media.Video(folder, "a.mov", {25, 1}, 100);
        const Result read = ReadText(folder, media, OneClip(c.target, "shot 1"));
        EXPECT_FALSE(read.ok) << c.target;
        const std::string why = c.why;
        EXPECT_NE(read.error.find(why), std::string::npos) << c.target << ": " << read.error;
        // The message has to name the clip as well as the reason, since a timeline may hold many
        // clips.
        EXPECT_NE(read.error.find("clip \"shot 1\""), std::string::npos) << read.error;
        // Tells a refusal from a failed probe: the probe callback records a path even when it then
        // fails.
        EXPECT_TRUE(media.probed.empty()) << c.target;
        EXPECT_TRUE(read.plan.clips.empty());
    }
}

TEST(OtioMedia, FileUrlWithEscapesOpensTheFileItNames) {
    Folder folder;
    Media media;
    media.Video(folder, "my clip #1.mov", {25, 1}, 100);
    // FileUrl writes the space as %20 and '#' as %23. Left bare, '#' would start a URL fragment
    // and cut the file name short.
    const Result read = ReadText(folder, media, OneClip(FileUrl(folder.Path("my clip #1.mov"))));
    ASSERT_TRUE(read.ok) << read.error;
    // ASSERT, not EXPECT, because the next check reads element 0.
    ASSERT_EQ(media.probed.size(), 1u);
    EXPECT_EQ(media.probed[0], folder.Path("my clip #1.mov"));
    EXPECT_EQ(PictureAt(read.plan, media, 3), "my clip #1.mov:3");
}

// Reads one text three times: with no media folder, with the folder that holds x.mov, and with a
// folder that does not exist.
TEST(OtioMedia, MissingFileIsAnErrorUnlessTheMediaFolderHoldsIt) {
    Folder folder;
    Media media;
    // The facts are stored under the bare name x.mov, so the probe finds them whatever folder the
    // relinked path has.
    media.Video(folder, "elsewhere/x.mov", {25, 1}, 100);
    const std::string text = OneClip("file://localhost/D%3a/media/x.mov", "shot 7");
    Result read = ReadText(folder, media, text);
    ASSERT_FALSE(read.ok);
    EXPECT_NE(read.error.find("clip \"shot 7\""), std::string::npos) << read.error;
    // The URL is expected as the timeline spells it, escapes included, so that a user can search
    // for it in the file.
    EXPECT_NE(read.error.find("file://localhost/D%3a/media/x.mov"), std::string::npos) << read.error;
    EXPECT_NE(read.error.find("not found"), std::string::npos) << read.error;

    // The options keep a callback pointing at media, so media has to outlive them.
    moxhost::OtioOptions options = media.Options();
    options.mediaDir = folder.Path("elsewhere");
    read = ReadText(folder, text, options);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.plan.clips.size(), 1u);
    EXPECT_EQ(read.plan.clips[0].path, folder.Path("elsewhere/x.mov"));

    // Relinking goes by the target's file name, not by what the reference calls itself.
    options.mediaDir = folder.Path("nowhere");
    read = ReadText(folder, text, options);
    EXPECT_FALSE(read.ok);
    // The error names the place that was tried: the media folder joined with the target's file
    // name.
    EXPECT_NE(read.error.find("nowhere/x.mov"), std::string::npos) << read.error;
}

TEST(OtioMedia, OfflineBlackRendersMissingMediaAsAGapWithANote) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    // gone.mov is never registered, so it is missing on disk. Two clips share it to show that one
    // note covers both, with their count and the first one's name.
    const std::string track = Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, 5, 25)),
                                              Clip("lost", External("gone.mov", 0, 100, 25), Range(0, 5, 25)),
                                              Clip("lost2", External("gone.mov", 0, 100, 25), Range(0, 5, 25))});
    moxhost::OtioOptions options = media.Options();
    options.offlineBlack = true;
    const Result read = ReadText(folder, Timeline(Stack({track})), options);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(PictureAt(read.plan, media, 4), "a.mov:4");
    EXPECT_EQ(PictureAt(read.plan, media, 5), "black");
    // Offline clips keep their time: 3 clips of 5 frames give 15.
    EXPECT_EQ(read.plan.frames, 15);
    EXPECT_TRUE(HasNote(read.plan, {"media offline", "\"gone.mov\"", "2 clips", "first \"lost\""}));
    // A refused URL stays an error whatever the option says.
    EXPECT_FALSE(ReadText(folder, OneClip("http://example.com/a.mov"), options).ok);
}

TEST(OtioMedia, ReferencesWithoutAFileRenderAsGapsAndTheActiveReferenceIsPlayed) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    media.Video(folder, "proxy.mov", {25, 1}, 100);
    const std::string missing = R"({"OTIO_SCHEMA":"MissingReference.1","name":"","available_range":null})";
    const std::string generator =
        R"({"OTIO_SCHEMA":"GeneratorReference.1","generator_kind":"SMPTEBars","parameters":{},"available_range":null})";
    // A clip with two references plays the one its key names.
    const std::string twoRefs = R"({"OTIO_SCHEMA":"Clip.2","name":"P","source_range":)" + Range(0, 5, 25) +
                                R"(,"media_references":{"DEFAULT_MEDIA":)" + External("a.mov", 0, 100, 25) +
                                R"(,"proxy":)" + External("proxy.mov", 0, 100, 25) +
                                R"(},"active_media_reference_key":"proxy"})";
    const std::string track = Track("Video",
                                    {Clip("M", missing, Range(0, 5, 25)), Clip("G", generator, Range(0, 5, 25)),
                                     ClipV1("V1", External("a.mov", 0, 100, 25), Range(50, 5, 25)), twoRefs});
    const Result read = ReadText(folder, media, Timeline(Stack({track})));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(PictureAt(read.plan, media, 0), "black");
    // Frame 9 is the generator's last, so both kinds of reference are seen to fill their whole
    // length.
    EXPECT_EQ(PictureAt(read.plan, media, 9), "black");
    EXPECT_EQ(PictureAt(read.plan, media, 10), "a.mov:50");
    // a.mov is also there to be played as DEFAULT_MEDIA, so a reader that ignored the active key
    // would show a.mov:0 here.
    EXPECT_EQ(PictureAt(read.plan, media, 15), "proxy.mov:0");
    EXPECT_EQ(read.plan.frames, 20);
    EXPECT_TRUE(HasNote(read.plan, {"MissingReference rendered as a gap", "1 clip", "first \"M\""}));
    EXPECT_TRUE(HasNote(read.plan, {"GeneratorReference rendered as a gap", "first \"G\""}));
}

TEST(OtioMedia, SoundComesFromAudioTracksAloneAndCountsForTheLength) {
    Folder folder;
    Media media;
    media.Video(folder, "a.mov", {25, 1}, 100);
    // Sound() sets hasAudio and leaves hasVideo alone, which is what makes this file one without a
    // picture.
    media.Sound(folder, "music.wav", 200);
    const std::string video = Track("Video", {Clip("A", External("a.mov", 0, 100, 25), Range(0, 10, 25))});
    const std::string sound = Track("Audio", {Clip("A sound", External("a.mov", 0, 100, 25), Range(0, 10, 25)),
                                              Clip("music", External("music.wav", 0, 200, 25), Range(20, 15, 25))});
    // A WAV on a video track has no picture: it renders as a gap.
    const std::string stray = Track("Video", {Clip("wav", External("music.wav", 0, 200, 25), Range(0, 5, 25))});
    const Result read = ReadText(folder, media, Timeline(Stack({video, sound, stray})));
    ASSERT_TRUE(read.ok) << read.error;
    // The audio track holds 10 + 15 = 25 frames, against 10 and 5 on the video tracks.
    EXPECT_EQ(read.plan.frames, 25) << "the audio track is the longest";
    EXPECT_EQ(PictureAt(read.plan, media, 3), "a.mov:3");
    EXPECT_EQ(SoundAt(read.plan, media, 3), "a.mov:3") << "the picture's clip is silent; the sound clip is heard once";
    // The music starts at output frame 10 and at its own frame 20, so frame 12 plays 20 + 2 = 22.
    EXPECT_EQ(SoundAt(read.plan, media, 12), "music.wav:22");
    EXPECT_EQ(PictureAt(read.plan, media, 12), "black");
    for (const moxhost::EditClip& clip : read.plan.clips) {
        // Each plan clip carries either picture or sound, never both, even though a.mov has the
        // two.
        EXPECT_NE(clip.video, clip.audio) << clip.name;
        // The audio track is second in the stack yet gets level 3, after both video tracks, so a
        // level is not simply the place in the stack.
        EXPECT_EQ(clip.level, clip.audio ? 3 : 1) << clip.name << ": audio tracks lie on levels above the video";
    }
    EXPECT_TRUE(HasNote(read.plan, {"without a picture on a video track", "first \"wav\""}));
}

}  // namespace
