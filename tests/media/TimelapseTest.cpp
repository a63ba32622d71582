// Timelapse folders: stills in natural name order (or as listed, or by modification
// time), fitted into the output size at the timelapse frame rate; the list stays
// inside the folder.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "compat/path.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

using namespace mediatest;
namespace fs = std::filesystem;

namespace {

struct Timelapse {
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxProperties> props;
    HRESULT opened = E_FAIL;
};

Timelapse OpenStills(const std::wstring& list, MoxSize size, const std::string& folder = Fixture("stills")) {
    Timelapse t;
    t.reader = NewReader();
    t.reader->QueryInterface(IID_IMoxProperties, t.props.OutVoid());
    // As a source timeline does: its own settings, copied key by key into the reader's set.
    namespace T = MoxKey::Timelapse;
    CMoxComPtr<IMoxProperties> settings = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
    settings->SetRational(T::kFramerate, MoxRational{10, 1});
    settings->SetSize(T::kSize, size);
    settings->SetString(T::kImageType, L"jpg;PNG");
    settings->SetString(T::kFileList, list.c_str());
    settings->SetInt(T::kSequenceMode, 0);
    settings->SetInt(T::kCache, 2);
    for (const wchar_t* key : {T::kFileList, T::kSequenceMode, T::kImageType, T::kFramerate, T::kSize, T::kCache})
        EXPECT_EQ(settings->CopyValueTo(t.props.Get(), key, 0), S_OK);
    t.opened = t.reader->Open(Wide(folder).c_str());
    return t;
}

/// The grey level of a still is 6 * its number: the centre pixel tells which still it is.
int StillNumber(TestFrame& frame) {
    const std::uint8_t* p = frame.Pixel(frame.GetWidth() / 2, frame.GetHeight() / 2);
    return (p[1] + 3) / 6;
}

TEST(Timelapse, GivesEveryStillInNaturalNameOrderAtTheOutputSize) {
    Timelapse t = OpenStills(L"", {640, 360});
    ASSERT_EQ(t.opened, S_OK) << std::string(LastError(t.reader.Get()).begin(), LastError(t.reader.Get()).end());
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(t.reader->GetMediaInfo(info.Out()), S_OK);
    std::int32_t total = 0, w = 0, h = 0, type = 0;
    double rate = 0;
    info->GetInt(MoxKey::Codec::Video::kTotalFrames, &total);
    info->GetInt(MoxKey::Codec::Video::kWidth, &w);
    info->GetInt(MoxKey::Codec::Video::kHeight, &h);
    info->GetDouble(MoxKey::Codec::Video::kFrameRate, &rate);
    info->GetInt(MoxKey::Source::kSource_FileType, &type);
    EXPECT_EQ(total, 40);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(rate, 10.0);
    EXPECT_EQ(type, 4);
    auto stream = OpenStream(t.reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    for (int n = 0; n < 40; ++n) {
        TestFrame frame(640, 360);
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK) << n;
        EXPECT_EQ(StillNumber(frame), n + 1);
        EXPECT_EQ(frame.Start(), FrameNumberToPTS(n, 10.0));
        const std::uint8_t* corner = frame.Pixel(0, 0);  // letterboxed: opaque black bars
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << n;
        EXPECT_EQ(corner[3], 0xFF);
        stream->Skip(1, nullptr);
    }
    stream->SeekTo(FrameNumberToPTS(9, 10.0), 1);
    TestFrame scaled(100, 50);  // another size than the output: scaled
    ASSERT_EQ(stream->ReadFrame(&scaled), S_OK);
    EXPECT_EQ(StillNumber(scaled), 10);
    EXPECT_TRUE(scaled.PaddingIntact());
}

TEST(Timelapse, TheFileListSelectsAndOrdersASubset) {
    Timelapse t = OpenStills(L"img10.png\r\n  img3.jpg\n\nimg25.jpg\n", {0, 0});
    ASSERT_EQ(t.opened, S_OK);
    auto stream = OpenStream(t.reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetDuration(), FrameNumberToPTS(3, 10.0));
    const int expected[] = {10, 3, 25};
    for (int n : expected) {
        TestFrame frame(320, 240);  // 0x0: the first listed image's size
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
        EXPECT_EQ(StillNumber(frame), n);
        stream->Skip(1, nullptr);
    }
}

TEST(Timelapse, RefusesListedNamesOutsideTheFolderOrMissing) {
    const wchar_t* lists[] = {L"../h264.mp4", L"/etc/passwd", L"img1.jpg\nsub/../../unknown.bin", L"img99.jpg"};
    for (const wchar_t* list : lists) {
        Timelapse t = OpenStills(list, {0, 0});
        EXPECT_LT(t.opened, 0) << std::string(list, list + std::wcslen(list));
        EXPECT_FALSE(LastError(t.reader.Get()).empty());
    }
}

TEST(Timelapse, OrdersByModificationTimeInSequenceMode1) {
    fs::path dir = fs::temp_directory_path() / ("mox_timelapse_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* names[] = {"b.png", "a.png", "c.png"};  // written in this order, a minute apart
    auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 3; ++i) {
        fs::copy_file(Fixture("stills/img" + std::to_string(2 * (i + 1)) + ".png"), dir / names[i],
                      fs::copy_options::overwrite_existing);
        fs::last_write_time(dir / names[i], now + std::chrono::minutes(i));
    }
    Timelapse t;
    t.reader = NewReader();
    t.reader->QueryInterface(IID_IMoxProperties, t.props.OutVoid());
    t.props->SetInt(MoxKey::Timelapse::kSequenceMode, 1);
    ASSERT_EQ(t.reader->Open(Wide(dir.string()).c_str()), S_OK);
    auto stream = OpenStream(t.reader.Get(), MoxStreamType::kStreamType_Video);
    for (int expected : {2, 4, 6}) {
        TestFrame frame(320, 240);
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
        EXPECT_EQ(StillNumber(frame), expected);
        stream->Skip(1, nullptr);
    }
    fs::remove_all(dir);
}

// A still that does not decode shows the nearest readable one before it, whatever the
// order of reads, and is logged once.
TEST(Timelapse, AnUnreadableStillShowsTheReadableOneBeforeIt) {
    fs::path dir = fs::temp_directory_path() / ("mox_timelapse_bad_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(Fixture("stills/img2.png"), dir / "a1.png", fs::copy_options::overwrite_existing);
    { std::ofstream(dir / "a2.png") << "not a picture"; }
    { std::ofstream(dir / "a3.png") << "\x89PNG and nothing after it"; }
    fs::copy_file(Fixture("stills/img6.png"), dir / "a4.png", fs::copy_options::overwrite_existing);
    std::vector<std::wstring> lines;
    MoxSetLogSink([](void* to, std::int32_t, const wchar_t* text, const wchar_t*,
                     std::int32_t) { static_cast<std::vector<std::wstring>*>(to)->push_back(text); },
                  &lines);
    Timelapse t = OpenStills(L"", {320, 240}, dir.string());
    std::vector<int> shown;
    if (t.opened == S_OK) {
        auto stream = OpenStream(t.reader.Get(), MoxStreamType::kStreamType_Video);
        for (int n : {2, 1, 3, 2, 0, 1}) {
            stream->SeekTo(FrameNumberToPTS(n, 10), 1);
            TestFrame frame(320, 240);
            EXPECT_EQ(stream->ReadFrame(&frame), S_OK) << n;
            shown.push_back(StillNumber(frame));
        }
    }
    MoxSetLogSink(nullptr, nullptr);
    fs::remove_all(dir);
    ASSERT_EQ(t.opened, S_OK);
    EXPECT_EQ(shown, (std::vector<int>{2, 2, 6, 2, 2, 2}));
    std::size_t logged = 0;
    for (const std::wstring& line : lines) logged += line.find(L"timelapse:") != std::wstring::npos;
    EXPECT_EQ(logged, 2u);  // once for each unreadable still
}

// The open decodes stills from the first on until one is readable: a folder with none
// fails to open (a still whose header is intact but whose picture is cut is not readable),
// and the stills before the first readable one show it.
TEST(Timelapse, OpensOnlyWhenAStillDecodes) {
    fs::path dir = fs::temp_directory_path() / ("mox_timelapse_none_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<std::uint8_t> png = ReadBytes(Fixture("stills/img4.png"));
    ASSERT_GT(png.size(), 200u);
    auto cut = [&](const fs::path& to) {
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), 100);
    };
    cut(dir / "a1.png");
    { std::ofstream(dir / "a2.png") << "not a picture"; }
    cut(dir / "a3.png");
    Timelapse none = OpenStills(L"", {320, 240}, dir.string());
    const std::wstring why = none.reader ? LastError(none.reader.Get()) : L"";
    fs::copy_file(Fixture("stills/img1.jpg"), dir / "a4.jpg", fs::copy_options::overwrite_existing);  // 200x200
    Timelapse some = OpenStills(L"", {0, 0}, dir.string());
    std::vector<int> shown;
    std::int32_t width = 0;
    if (some.opened == S_OK) {
        auto stream = OpenStream(some.reader.Get(), MoxStreamType::kStreamType_Video);
        for (int n : {1, 3, 0, 2}) {
            stream->SeekTo(FrameNumberToPTS(n, 10), 1);
            TestFrame frame(320, 240);
            EXPECT_EQ(stream->ReadFrame(&frame), S_OK) << n;
            shown.push_back(StillNumber(frame));
        }
        CMoxComPtr<IMoxProperties> info;
        if (some.reader->GetMediaInfo(info.Out()) == S_OK) info->GetInt(MoxKey::Codec::Video::kWidth, &width);
    }
    fs::remove_all(dir);
    EXPECT_EQ(none.opened, MOX_E_MEDIA);
    EXPECT_NE(why.find(L"no readable still"), std::wstring::npos) << why;
    ASSERT_EQ(some.opened, S_OK);
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(width, 200);  // the first readable still's size, not the cut one's 320
}

// A folder whose name is not ASCII opens as a timelapse on every system (the name reaches
// the reader as UTF-8; Windows would read a narrow path in its ANSI code page).
TEST(Timelapse, AFolderWhoseNameIsNotAsciiOpens) {
    const std::string name = "mox_timelapse_\xC3\xA9t\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC_" + std::to_string(::getpid());
    const std::string folder = compat::Utf8FromPath(fs::temp_directory_path()) + "/" + name;
    const fs::path dir = compat::PathFromUtf8(folder);
    fs::create_directories(dir);
    fs::copy_file(Fixture("stills/img1.jpg"), dir / "a1.jpg", fs::copy_options::overwrite_existing);
    fs::copy_file(Fixture("stills/img4.png"), dir / "a2.png", fs::copy_options::overwrite_existing);
    Timelapse t = OpenStills(L"", {320, 240}, folder);
    std::int32_t total = 0;
    CMoxComPtr<IMoxProperties> info;
    if (t.opened == S_OK && t.reader->GetMediaInfo(info.Out()) == S_OK)
        info->GetInt(MoxKey::Codec::Video::kTotalFrames, &total);
    const std::wstring why = t.reader ? LastError(t.reader.Get()) : L"";
    const HRESULT opened = t.opened;
    t = Timelapse{};
    fs::remove_all(dir);
    EXPECT_EQ(opened, S_OK);
    EXPECT_EQ(total, 2) << std::string(why.begin(), why.end());
}

}  // namespace
