// The reader object: media information (flat keys and one entry per stream), stream
// objects per index, enabling stream types, and the file utility.
#include <gtest/gtest.h>
#include <cstring>
#include "MediaTestUtil.h"
#include "mox/MoxFrmRateCalc.h"

using namespace mediatest;

namespace {

namespace V = MoxKey::Codec::Video;
namespace A = MoxKey::Codec::Audio;

// The tests open fixture files through a reader and check what it publishes, then take streams
// from it and read decoded frames. Media information is read through small helpers that turn a
// property lookup into a plain value, so one expectation covers both the presence and the type of
// a key. A failed lookup leaves the helper's starting value in place: -12345 for a number, an
// empty text for a string, an empty pointer for a stream entry. Times are in units of 100 ns, and
// failures are checked by sign rather than by exact code.
std::int32_t Int(IMoxProperties* p, const wchar_t* key) {
    std::int32_t v = -12345;
    p->GetInt(key, &v);
    return v;
}

// The buffer starts zeroed, so a key that is absent or holds another type reads as an empty text,
// provided the getter leaves the buffer alone on failure.
std::wstring Text(IMoxProperties* p, const wchar_t* key) {
    wchar_t buffer[260] = {};
    p->GetString(key, buffer, 260);
    return buffer;
}

// Stream entries sit in the media information under a numbered key, the kSource_Stream text
// followed by "_0", "_1" and so on. The result is empty when the key is missing or the object
// behind it has no property interface, so callers assert on it before use.
CMoxComPtr<IMoxProperties> Entry(IMoxProperties* info, int index) {
    wchar_t key[260] = {};
    std::swprintf(key, 260, L"%ls_%d", MoxKey::Source::kSource_Stream, index);
    CMoxComPtr<IUnknown> entry;
    CMoxComPtr<IMoxProperties> props;
    if (info->GetInterface(key, entry.Out()) >= 0 && entry) entry.As(IID_IMoxProperties, &props);
    return props;
}

TEST(MediaInfo, PublishesTheFirstVideoAndAudioStreamAndOneEntryPerStream) {
    HRESULT hr = E_FAIL;
    auto reader = OpenFixture("multi.mp4", &hr);
    ASSERT_EQ(hr, S_OK);
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(reader->GetMediaInfo(info.Out()), S_OK);
    EXPECT_EQ(Int(info.Get(), MoxKey::Source::kSource_StreamCount), 3);
    EXPECT_EQ(reader->GetStreamCount(), 3);
    EXPECT_EQ(Int(info.Get(), MoxKey::Source::kSource_FileType), 1);
    // The four characters are packed with the first in the lowest byte: 'i' is 0x69, 's' 0x73, 'o'
    // 0x6f and 'm' 0x6d.
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::kFourCC), 0x6d6f7369);  // major brand "isom"
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::kVideo_Disable), 0);
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::kAudio_Disable), 0);
    EXPECT_EQ(Text(info.Get(), V::kName), L"mpeg4");
    EXPECT_EQ(Int(info.Get(), V::kFourCC), 0x7634706d);  // "mp4v"
    EXPECT_EQ(Int(info.Get(), V::kState), 1);
    EXPECT_EQ(Int(info.Get(), V::kTotalFrames), 75);
    EXPECT_EQ(Text(info.Get(), A::kName), L"aac");
    EXPECT_EQ(Int(info.Get(), A::kSampleRate), 44100);
    EXPECT_GT(Int(info.Get(), A::kBitrate), 0);
    MoxRange range{};
    ASSERT_EQ(info->GetRange(MoxKey::Source::kSource_RangeFrameNumber, &range), S_OK);
    EXPECT_EQ(range.start, 0);
    // The range includes its last frame, so 75 frames run from 0 to 74.
    EXPECT_EQ(range.end, 74);
    const std::int32_t types[] = {2, 3, 3};
    for (int i = 0; i < 3; ++i) {
        CMoxComPtr<IMoxProperties> entry = Entry(info.Get(), i);
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(Int(entry.Get(), MoxKey::Codec::Stream::kStream_Type), types[i]);
        CMoxComPtr<IMoxProperties> same;
        ASSERT_EQ(reader->GetStreamInfo(i, same.Out()), S_OK);
        // Equal pointers mean that GetStreamInfo hands out the very object stored in the media
        // information, not a copy of it.
        EXPECT_EQ(same.Get(), entry.Get());
    }
    EXPECT_EQ(Int(Entry(info.Get(), 2).Get(), A::kName), -12345);  // a string, not an int
    EXPECT_EQ(Text(Entry(info.Get(), 2).Get(), A::kName), L"aac");
    CMoxComPtr<IMoxProperties> none;
    // Valid indexes are 0 to 2 for this file, so the first one past the end and a negative one are
    // both tried.
    EXPECT_LT(reader->GetStreamInfo(3, none.Out()), 0);
    EXPECT_LT(reader->GetStreamInfo(-1, none.Out()), 0);
}

TEST(MediaInfo, ReportsEachStreamsOwnSoundFormat) {
    auto reader = OpenFixture("mono48.wav");
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(reader->GetMediaInfo(info.Out()), S_OK);
    EXPECT_EQ(Int(info.Get(), A::kSampleRate), 48000);
    EXPECT_EQ(Int(info.Get(), A::kChannels), 1);
    EXPECT_EQ(Int(info.Get(), A::kBitsPerSample), 16);
    // With no video stream in the file, the disable flag reads 1, where a file with video gives 0.
    EXPECT_EQ(Int(info.Get(), MoxKey::Codec::kVideo_Disable), 1);
    EXPECT_EQ(Int(info.Get(), MoxKey::Source::kSource_FileType), 2);
    std::int64_t duration = 0;
    ASSERT_EQ(info->GetInt64(A::kDuration, &duration), S_OK);
    // 20000000 units of 100 ns are 2 seconds.
    EXPECT_EQ(duration, 20000000);
}

TEST(Reader, HandsOutIndependentStreamsAndRefusesOthers) {
    auto reader = OpenFixture("multi.mp4");
    CMoxComPtr<IMoxMediaStream> a, b, bad;
    ASSERT_EQ(reader->GetStream(0, a.Out()), S_OK);
    ASSERT_EQ(reader->GetStream(0, b.Out()), S_OK);
    // Two requests for the same index give two objects, which is what lets each keep a position of
    // its own.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->GetStreamType(), 2);
    double fps = 25;
    // Frame 40 at 25 frames per second lies at 1.6 seconds, far enough from 0 to show up in b if
    // the two shared a position.
    a->SeekTo(FrameNumberToPTS(40, fps), 1);
    EXPECT_EQ(b->GetCurrentTime(), 0);  // b keeps its own position
    EXPECT_LT(reader->GetStream(7, bad.Out()), 0);
    EXPECT_FALSE(bad);
    // A null output pointer has to come back as an error code, not as a crash.
    EXPECT_LT(reader->GetStream(0, nullptr), 0);
    ASSERT_EQ(reader->Close(), S_OK);
    EXPECT_EQ(reader->GetStreamCount(), 0);
    EXPECT_LT(reader->GetStream(0, bad.Out()), 0);
    EXPECT_EQ(a->GetStreamType(), 2);  // streams outlive the reader's close
}

TEST(Reader, AnswersItsOwnPropertySetAndKeepsIdentity) {
    auto reader = NewReader();
    ASSERT_TRUE(reader);
    CMoxComPtr<IMoxProperties> props;
    // The reader itself answers for the property interface, so settings can be given to it before
    // a file is opened.
    ASSERT_EQ(reader->QueryInterface(IID_IMoxProperties, props.OutVoid()), S_OK);
    CMoxComPtr<IUnknown> u1, u2;
    reader->QueryInterface(IID_IUnknown, u1.OutVoid());
    props->QueryInterface(IID_IUnknown, u2.OutVoid());
    // COM identity: asking for IUnknown through either interface of one object must give the same
    // pointer, since that is how callers tell whether two interfaces belong together.
    EXPECT_EQ(u1.Get(), u2.Get());
    ASSERT_EQ(props->SetInt(MoxKey::Timelapse::kCache, 3), S_OK);
    EXPECT_EQ(Int(props.Get(), MoxKey::Timelapse::kCache), 3);
}

TEST(FileUtil, ConvertsPathsToThoseOnDisk) {
    CMoxComPtr<IMoxFileUtil> util;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxFileUtil, nullptr, 0, IID_IMoxFileUtil, util.OutVoid()), S_OK);
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // The cases cover folding "..", turning backslashes into slashes, dropping a trailing slash,
    // leaving an empty path empty and removing "." from a relative path, which stays relative.
    const Case cases[] = {
        {L"/a/b/../c", L"/a/c"}, {L"\\tmp\\x.mp4", L"/tmp/x.mp4"}, {L"/tmp/dir/", L"/tmp/dir"}, {L"", L""},
        {L"rel/./x", L"rel/x"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        ASSERT_EQ(util->ConvertPath(c.in, &out), S_OK);
        EXPECT_EQ(out, c.out) << c.in;
    }
    EXPECT_LT(util->ConvertPath(L"x", nullptr), 0);
    // FileExists answers 1 or 0 instead of a result code, so a missing file is not an error here.
    EXPECT_EQ(util->FileExists(Wide(Fixture("h264.mp4")).c_str()), 1);
    EXPECT_EQ(util->FileExists(Wide(Fixture("nothing.mp4")).c_str()), 0);
    std::int64_t size = 0;
    EXPECT_EQ(util->GetFileSize(Wide(Fixture("unknown.bin")).c_str(), &size), S_OK);
    EXPECT_EQ(size, 65536);
}

}  // namespace

namespace {

TEST(Reader, DecodesIntoTheMediaFactorysFrames) {
    CMoxComPtr<IMoxMediaFactory> factory;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid()),
              S_OK);
    auto reader = OpenFixture("mjpeg.avi");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    // The reference holds raw BGRA pictures one after another without padding. Each takes 128 * 96
    // * 4 = 49152 bytes, so picture 30 starts at byte 1474560 and the file must hold at least 31
    // of them.
    const std::vector<std::uint8_t> reference = ReadBytes(Fixture("mjpeg.avi.bgra"));
    const std::size_t bytes = 128 * 96 * 4;
    ASSERT_GE(reference.size(), bytes * 31);
    CMoxComPtr<IMoxFrame> frame;
    ASSERT_EQ(factory->CreateVideoFrame(frame.Out(), 128, 96, 0, 0), S_OK);
    stream->SeekTo(FrameNumberToPTS(30, 25), 1);
    ASSERT_EQ(stream->ReadFrame(frame.Get()), S_OK);
    std::int64_t start = 0, duration = 0;
    frame->GetTime(&start, &duration);
    // Frame 30 at 25 frames per second starts at 1.2 seconds, and one frame lasts 0.04 seconds.
    EXPECT_EQ(start, 12000000);
    EXPECT_EQ(duration, 400000);
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    ASSERT_TRUE(image);
    std::vector<std::uint8_t> pixels(bytes);
    // Rows are copied one at a time because the image's stride may be wider than 128 * 4 bytes,
    // while the reference is tightly packed.
    for (int y = 0; y < 96; ++y)
        std::memcpy(pixels.data() + y * 128 * 4, image->GetBits() + y * image->GetStride(), 128 * 4);
    // The comparison asks for a PSNR of at least 40 instead of equal bytes, which leaves room for
    // small rounding differences in decoding and colour conversion. The last argument counts
    // pixels, hence bytes / 4.
    EXPECT_GE(Psnr(pixels.data(), reference.data() + bytes * 30, bytes / 4), 40.0);
    CMoxComPtr<IMoxFrame> other;  // a factory frame of another size: scaled into it
    ASSERT_EQ(factory->CreateVideoFrame(other.Out(), 77, 33, 0, 0), S_OK);
    EXPECT_EQ(stream->ReadFrame(other.Get()), S_OK);
}

}  // namespace
