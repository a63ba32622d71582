// Start timecodes of each container that carries one, drop-frame text, files without
// one, and opening under the reader's input rules.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include "PreviewTestUtil.h"
#include "mox/MoxResults.h"

using namespace previewtest;

namespace {

struct TimecodeCase {
    const char* file;
    const char* expected;  // empty: none
};

const TimecodeCase kCases[] = {
    {"tc.mov", "01:02:03:04"},      // tmcd track
    {"tc.mp4", "01:02:03:04"},      // tmcd track
    {"tc.mxf", "01:02:03:04"},      // the container's tag
    {"tc.mkv", "01:02:03:04"},      // TIMECODE tag
    {"tc.ts", "01:02:03:04"},       // the first GOP header
    {"tc.mpg", "01:02:03:04"},      // the first GOP header
    {"tcdrop.mov", "00:59:59;28"},  // drop-frame
    {"notc.mp4", ""},
    {"noise.m4a", ""},
};

TEST(Timecode, EachContainerGivesItsStartTimecode) {
    for (const TimecodeCase& c : kCases) {
        SCOPED_TRACE(c.file);
        HRESULT hr = E_FAIL;
        CMoxComPtr<IMoxPreview> preview = OpenFixture(c.file, &hr);
        ASSERT_EQ(hr, S_OK) << LastError(preview.Get());
        wchar_t text[64] = {L'x'};
        EXPECT_EQ(preview->GetTimecode(text, 64), *c.expected ? S_OK : S_FALSE);
        EXPECT_EQ(std::wstring(text), Wide(c.expected));
    }
}

TEST(Timecode, ShortBufferTakesThePrefixAndNullIsRefused) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("tc.mov");
    wchar_t text[6] = {};
    EXPECT_EQ(preview->GetTimecode(text, 6), S_OK);
    EXPECT_EQ(std::wstring(text), L"01:02");
    EXPECT_EQ(preview->GetTimecode(nullptr, 6), E_INVALIDARG);
    EXPECT_EQ(preview->GetTimecode(text, 0), E_INVALIDARG);
}

TEST(PreviewOpen, BadPathsGiveCodesAndMessages) {
    CMoxComPtr<IMoxPreview> preview = NewPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->Open(nullptr), E_INVALIDARG);
    EXPECT_EQ(preview->Open(L""), E_INVALIDARG);
    EXPECT_LT(preview->Open(Wide(Fixture("missing.mp4")).c_str()), 0);
    EXPECT_FALSE(LastError(preview.Get()).empty());
    MoxPreviewInfo info{};
    EXPECT_LT(preview->GetInfo(&info), 0);  // nothing is open after a failed open
    wchar_t text[16] = {};
    EXPECT_LT(preview->GetTimecode(text, 16), 0);
}

TEST(PreviewOpen, ListsThatNameOtherFilesAreRefusedAsByTheReader) {
    const std::string list = Fixture("list.ffconcat");
    {
        std::ofstream out(list);
        out << "ffconcat version 1.0\nfile 'notc.mp4'\n";
    }
    CMoxComPtr<IMoxPreview> preview = NewPreview();
    EXPECT_EQ(preview->Open(Wide(list).c_str()), E_ACCESSDENIED);
    EXPECT_NE(LastError(preview.Get()).find("refused format"), std::string::npos);
    std::remove(list.c_str());
}

// A folder is refused by its kind before FFmpeg sees it, and a file in it opens, whatever
// characters the folder's name has (the kind is asked with the path as UTF-8 on every
// system, not in the ANSI code page).
TEST(PreviewOpen, AFolderIsRefusedByItsKindAndAFileInItOpensWhateverItsName) {
    const auto native = [](const std::string& utf8) {
        return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
    };
    for (const std::string name : {"plain folder", "dossier \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"}) {
        SCOPED_TRACE(name);
        const std::string folder = ::testing::TempDir() + name;
        std::filesystem::create_directories(native(folder));
        std::filesystem::copy_file(native(Fixture("notc.mp4")), native(folder + "/clip.mp4"),
                                   std::filesystem::copy_options::overwrite_existing);
        CMoxComPtr<IMoxPreview> preview = NewPreview();
        EXPECT_EQ(preview->Open(Wide(folder).c_str()), MOX_E_MEDIA);
        EXPECT_NE(LastError(preview.Get()).find("not a regular file but a folder"), std::string::npos)
            << LastError(preview.Get());
        EXPECT_EQ(preview->Open(Wide(folder + "/clip.mp4").c_str()), S_OK) << LastError(preview.Get());
        preview.Reset();  // the file is closed before its folder goes
        std::filesystem::remove_all(native(folder));
    }
}

TEST(PreviewOpen, InfoDescribesTheStreams) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("gop.mp4");
    MoxPreviewInfo info{};
    ASSERT_EQ(preview->GetInfo(&info), S_OK);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 0);
    EXPECT_EQ(info.width, 128);
    EXPECT_EQ(info.height, 96);
    EXPECT_EQ(info.videoDuration, 80000000);
    EXPECT_EQ(preview->GetInfo(nullptr), E_POINTER);
}

}  // namespace
