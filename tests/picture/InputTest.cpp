// What a reader opens: JPEG stills alone and as timelapse folders through demuxers that
// read only the one file; files that name other files (playlists, lists, manifests, the
// VobSub index) refused without touching what they name; special files refused before
// FFmpeg sees them, so a FIFO never blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include "PictureTestUtil.h"
#include "mox/MoxResults.h"

using namespace picturetest;

namespace {

namespace S = MoxKey::Source;

TEST(Still, AJpegOpensAsAStillAndMatchesFfmpeg) {
    auto [reader, info] = OpenWithInfo("still.jpg");
    ASSERT_TRUE(info) << mediatest::LastError(reader.Get()).c_str();
    EXPECT_EQ(Int(info.Get(), S::kSource_FileType), 3);
    EXPECT_LE(MaxDifference(Picture(reader.Get(), 160, 120), Reference("still.jpg")), 3);
}

TEST(Still, AFolderOfJpegsOpensAsATimelapse) {
    auto [reader, info] = OpenWithInfo("jpegs");
    ASSERT_TRUE(info) << mediatest::LastError(reader.Get()).c_str();
    EXPECT_EQ(Int(info.Get(), S::kSource_FileType), 4);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kTotalFrames), 3);
}

TEST(Still, AJunkFileNamedJpgSaysItIsNotAReadableImage) {
    HRESULT hr = S_OK;
    auto reader = Open("junk.jpg", &hr);
    EXPECT_EQ(hr, MOX_E_MEDIA);
    EXPECT_NE(mediatest::LastError(reader.Get()).find(L"not a readable image"), std::wstring::npos)
        << mediatest::LastError(reader.Get()).c_str();
}

/// A scratch folder with a FIFO in it: whatever opens the FIFO blocks, so a test that
/// returns shows it was not opened. (Windows has no FIFOs in its file system: there the
/// folder is plain and the FIFO cases stay POSIX.)
class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("mox_picture_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
#ifndef _WIN32
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
    HRESULT OpenPath(const std::string& path, std::wstring* error = nullptr) {
        auto reader = mediatest::NewReader();
        HRESULT hr = reader->Open(mediatest::Wide(path).c_str());
        if (error) *error = mediatest::LastError(reader.Get());
        return hr;
    }
    std::filesystem::path dir;
};

#ifndef _WIN32
TEST_F(Hostile, SpecialFilesAreRefusedByKindBeforeFfmpegOpensThem) {
    const struct {
        std::string path;
        const wchar_t* kind;
    } cases[] = {
        {(dir / "fifo").string(), L"a FIFO"},
        {"/dev/null", L"a character device"},
    };
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_EQ(OpenPath(c.path, &error), MOX_E_MEDIA) << c.path;
        EXPECT_NE(error.find(L"not a regular file"), std::wstring::npos) << error.c_str();
        EXPECT_NE(error.find(c.kind), std::wstring::npos) << error.c_str();
    }
}

TEST_F(Hostile, FilesThatNameOtherFilesAreRefusedWithoutOpeningThem) {
    // refused: the message says so (a DASH demuxer needs libxml2, which Debian's FFmpeg
    // lacks: there the manifest is simply no known format).
    const struct {
        const char* name;
        std::string text;
        bool refused;
    } cases[] = {
        {"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfifo\n#EXT-X-ENDLIST\n", true},
        {"list.ffconcat", "ffconcat version 1.0\nfile 'fifo'\n", true},
        {"list.mpd",
         "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT1S\"><Period><AdaptationSet><Representation id=\"1\" bandwidth=\"1\">"
         "<BaseURL>fifo</BaseURL></Representation></AdaptationSet></Period></MPD>\n",
         false},
        {"fifo.idx",
         "# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\nid: en, index: 0\n"
         "timestamp: 00:00:00:000, filepos: 000000000\n",
         true},
    };
    ASSERT_EQ(mkfifo((dir / "fifo.sub").c_str(), 0600), 0);  // the VobSub index's picture file
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_LT(OpenPath(Write(c.name, c.text), &error), 0) << c.name;
        if (c.refused) {
            EXPECT_NE(error.find(L"refused format"), std::wstring::npos)
                << c.name << ": " << std::string(error.begin(), error.end());
        }
    }
}

TEST_F(Hostile, ATimelapseFolderPassesOverSpecialFilesWithImageNames) {
    std::filesystem::create_directories(dir / "stills");
    std::filesystem::copy_file(Fixture("still.jpg"), dir / "stills" / "img1.jpg");
    ASSERT_EQ(mkfifo((dir / "stills" / "img2.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "fifo", dir / "stills" / "img3.jpg");
    auto reader = mediatest::NewReader();
    ASSERT_EQ(reader->Open(mediatest::Wide((dir / "stills").string()).c_str()), S_OK);
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(reader->GetMediaInfo(info.Out()), S_OK);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::Video::kTotalFrames), 1);
}
#endif

TEST_F(Hostile, AnImagePatternNameOpensOnlyTheFileOfThatName) {
    // "img%03d.png" is a numbered pattern to the image2 demuxer; here it is a file name.
    std::filesystem::copy_file(Fixture("still.jpg"), dir / "img001.jpg");
    std::wstring error;
    EXPECT_EQ(OpenPath((dir / "img%03d.jpg").string(), &error), static_cast<HRESULT>(0x80070002u));  // no such file
    std::filesystem::copy_file(Fixture("still.jpg"), dir / "img%03d.jpg");
    EXPECT_EQ(OpenPath((dir / "img%03d.jpg").string(), &error), S_OK) << std::string(error.begin(), error.end());
}

}  // namespace
