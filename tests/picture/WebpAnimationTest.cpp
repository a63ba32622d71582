// Animated WebP, which FFmpeg 5.1 cannot decode, read through libwebp: timed as GIF and
// APNG are (the grid at the finest delay, each picture from its own time, delays of
// 10 ms or less shown for 100 ms), with its alpha premultiplied, the same picture for a
// frame in any order of reads; cut, damaged and degenerate files fail clearly or get
// their documented timing. The files are written here with libwebp's own encoder, so
// every delay and picture is known.
//
// The suite also runs with the reader pool at one open input and the picture cache off
// (picture_webp_tests_pooled): every picture must be the same there.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "../support/TempDir.h"
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
namespace V = MoxKey::Codec::Video;

/// Picture i: transparent (colour under it) but for an opaque red square at x = 4 + 6i
/// and a green square at alpha 128, straight RGBA.
std::vector<std::uint8_t> Picture(int i, int width = kWidth, int height = kHeight) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool red = x >= (4 + 6 * i) % width && x < (4 + 6 * i) % width + 12 && y >= 8 && y < 20;
            const bool green = x >= 32 && x < 56 && y >= 24 && y < 40;
            p[0] = red ? 255 : 40;
            p[1] = green && !red ? 255 : 0;
            p[2] = red || green ? 0 : 200;
            p[3] = red ? 255 : green ? 128 : 0;
        }
    return rgba;
}

/// A lossless animated WebP of Picture(0 ..) with these delays (ms).
std::vector<std::uint8_t> Encode(const std::vector<int>& delays, int width = kWidth, int height = kHeight) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.allow_mixed = 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;  // keep the colour under transparent pixels
    int at = 0;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = width;
        picture.height = height;
        picture.use_argb = 1;
        const std::vector<std::uint8_t> rgba = Picture(static_cast<int>(i), width, height);
        WebPPictureImportRGBA(&picture, rgba.data(), width * 4);
        WebPAnimEncoderAdd(encoder, &picture, at, &config);
        WebPPictureFree(&picture);
        at += delays[i];
    }
    WebPAnimEncoderAdd(encoder, nullptr, at, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

/// Every ANMF chunk's duration set to `ms` (the encoder would merge such pictures).
void SetEveryDelay(std::vector<std::uint8_t>* bytes, int ms) {
    for (std::size_t at = 12; at + 8 <= bytes->size();) {
        const std::uint32_t size = (*bytes)[at + 4] | ((*bytes)[at + 5] << 8) | ((*bytes)[at + 6] << 16) |
                                   (static_cast<std::uint32_t>((*bytes)[at + 7]) << 24);
        if (std::memcmp(bytes->data() + at, "ANMF", 4) == 0 && at + 8 + 15 <= bytes->size()) {
            (*bytes)[at + 8 + 12] = static_cast<std::uint8_t>(ms);
            (*bytes)[at + 8 + 13] = static_cast<std::uint8_t>(ms >> 8);
            (*bytes)[at + 8 + 14] = static_cast<std::uint8_t>(ms >> 16);
        }
        at += 8 + size + (size & 1);
    }
}

class WebpFiles {
public:
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = (m_dir.Path() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    moxtest::TempDir m_dir;
};

struct Opened {
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxProperties> info;
    CMoxComPtr<IMoxMediaStream> stream;
    HRESULT hr = E_FAIL;
};

Opened Open(const std::string& path) {
    Opened o;
    o.reader = mediatest::NewReader();
    o.hr = o.reader->Open(mediatest::Wide(path).c_str());
    if (o.hr != S_OK) return o;
    o.reader->GetMediaInfo(o.info.Out());
    o.stream = mediatest::OpenStream(o.reader.Get(), MoxStreamType::kStreamType_Video);
    return o;
}

std::int32_t Int(IMoxProperties* p, const wchar_t* key) {
    std::int32_t v = -1;
    p->GetInt(key, &v);
    return v;
}

double Rate(IMoxProperties* p) {
    double v = 0;
    p->GetDouble(V::kFrameRate, &v);
    return v;
}

/// Frame n as the stream gives it after a seek there, with its blend flag.
std::vector<std::uint8_t> Frame(IMoxMediaStream* stream, int n, double fps, std::int32_t* blend = nullptr,
                                int width = kWidth, int height = kHeight) {
    stream->SeekTo(FrameNumberToPTS(n, fps), 1);
    mediatest::TestFrame frame(width, height);
    if (stream->ReadFrame(&frame) != S_OK) return {};
    if (blend) *blend = frame.GetBlendFlag();
    return frame.Pixels();
}

/// Picture i premultiplied by the reader's rule, as BGRA.
std::vector<std::uint8_t> Premultiplied(int i) {
    const std::vector<std::uint8_t> rgba = Picture(i);
    std::vector<std::uint8_t> bgra(rgba.size());
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
        const int a = rgba[p + 3];
        for (int c = 0; c < 3; ++c) bgra[p + 2 - c] = static_cast<std::uint8_t>((rgba[p + c] * a + 127) / 255);
        bgra[p + 3] = static_cast<std::uint8_t>(a);
    }
    return bgra;
}

int Worst(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

/// Which picture a frame shows: the red square's left edge on row 10 (4 + 6i).
int PictureShown(const std::vector<std::uint8_t>& bgra) {
    for (int x = 0; x < kWidth; ++x)
        if (bgra.size() >= static_cast<std::size_t>(kWidth) * kHeight * 4 && bgra[(10 * kWidth + x) * 4 + 2] == 255 &&
            bgra[(10 * kWidth + x) * 4 + 3] == 255)
            return (x - 4) / 6;
    return -1;
}

struct TimingCase {
    const char* name;
    std::vector<int> delays;  // as written (ms)
    double rate;              // the grid: 1000 / the finest delay as shown
    std::int32_t frames;      // the duration x the rate
    std::vector<int> shown;   // the picture of each frame
};

const TimingCase kTimings[] = {
    {"mixed", {40, 40, 40, 200, 200, 100}, 25.0, 16, {0, 1, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5}},
    {"uneven", {30, 50, 30}, 1000.0 / 30, 4, {0, 1, 1, 2}},
    // 10 ms or less is shown for 100 ms, as browsers show such GIF delays.
    {"short", {10, 100, 5}, 10.0, 3, {0, 1, 2}},
};

class WebpTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(WebpTiming, EveryPictureIsShownAtItsTimeOnTheFinestGrid) {
    const TimingCase& c = GetParam();
    WebpFiles files;
    Opened o = Open(files.Write("anim.webp", Encode(c.delays)));
    ASSERT_EQ(o.hr, S_OK);
    EXPECT_NEAR(Rate(o.info.Get()), c.rate, 1e-6);
    EXPECT_EQ(Int(o.info.Get(), V::kTotalFrames), c.frames);
    EXPECT_EQ(Int(o.info.Get(), V::kHasAlpha), 1);
    EXPECT_EQ(Int(o.info.Get(), MoxKey::Source::kSource_FileType), 1);
    ASSERT_TRUE(o.stream);
    const double fps = Rate(o.info.Get());
    std::vector<std::vector<std::uint8_t>> forward;
    for (int n = 0; n < c.frames; ++n) {
        forward.push_back(Frame(o.stream.Get(), n, fps));
        EXPECT_EQ(PictureShown(forward.back()), c.shown[static_cast<std::size_t>(n)]) << "frame " << n;
    }
    // Backwards and at random: the same picture for each frame.
    for (int n = c.frames - 1; n >= 0; --n) EXPECT_EQ(Frame(o.stream.Get(), n, fps), forward[n]) << "frame " << n;
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        const int n = static_cast<int>(random() % static_cast<unsigned>(c.frames));
        EXPECT_EQ(Frame(o.stream.Get(), n, fps), forward[n]) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, WebpTiming, ::testing::ValuesIn(kTimings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebpAnimation, PicturesArePremultipliedWithTheBlendFlag) {
    WebpFiles files;
    Opened o = Open(files.Write("anim.webp", Encode({40, 40, 40, 40})));
    ASSERT_EQ(o.hr, S_OK);
    // libwebp premultiplies (its own rounding); within a level of the reader's rule.
    for (int i : {0, 3, 1}) {
        std::int32_t blend = -1;
        EXPECT_LE(Worst(Frame(o.stream.Get(), i, 25, &blend), Premultiplied(i)), 1) << "picture " << i;
        EXPECT_EQ(blend, 1);
    }
    // Another size: scaled, still premultiplied (nothing brighter than its alpha).
    const std::vector<std::uint8_t> half = Frame(o.stream.Get(), 2, 25, nullptr, 32, 24);
    ASSERT_EQ(half.size(), 32u * 24 * 4);
    for (std::size_t p = 0; p < half.size(); p += 4)
        for (int c = 0; c < 3; ++c) ASSERT_LE(half[p + c], half[p + 3]);
}

// Two readers of one file read in turn: with the picture cache on, steps back are served
// from it; with the pool at one open input, each stream opens again on every read.
TEST(WebpAnimation, ReadersOfOneFileShareItsDescriptionAndGiveTheSamePictures) {
    WebpFiles files;
    const std::string path = files.Write("anim.webp", Encode({40, 40, 40, 40, 40, 40, 40, 40}));
    Opened a = Open(path), b = Open(path);
    ASSERT_EQ(a.hr, S_OK);
    ASSERT_EQ(b.hr, S_OK);
    EXPECT_EQ(a.info.Get(), b.info.Get());  // probed once
    // Reading both streams in turn (with the pool at one input each reopens every time).
    for (int n : {7, 6, 5, 0, 3}) {
        const std::vector<std::uint8_t> one = Frame(a.stream.Get(), n, 25), two = Frame(b.stream.Get(), n, 25);
        EXPECT_EQ(one, two) << "frame " << n;
        EXPECT_EQ(PictureShown(one), n);
    }
    const char* cache = std::getenv("MOX_PICTURE_CACHE_BYTES");
    if (cache && std::string(cache) == "0") {
        EXPECT_GE(mediatest::Count(a.reader.Get(), 0, L"Opens"), 5);
        EXPECT_EQ(mediatest::Count(a.reader.Get(), 0, L"Cached"), 0);
    } else {
        EXPECT_GE(mediatest::Count(a.reader.Get(), 0, L"Cached"), 2);  // 6 and 5, decoded on the way to 7
    }
}

TEST(WebpAnimation, ZeroMillisecondDelaysAreShownForATenthOfASecond) {
    WebpFiles files;
    std::vector<std::uint8_t> bytes = Encode({40, 40, 40, 40, 40});
    SetEveryDelay(&bytes, 0);
    Opened o = Open(files.Write("zero.webp", bytes));
    ASSERT_EQ(o.hr, S_OK);
    EXPECT_NEAR(Rate(o.info.Get()), 10.0, 1e-9);
    EXPECT_EQ(Int(o.info.Get(), V::kTotalFrames), 5);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(PictureShown(Frame(o.stream.Get(), n, 10)), n);
}

TEST(WebpAnimation, ThousandsOfPicturesOpenAndTheLastOneIsReached) {
    WebpFiles files;
    const std::vector<int> delays(3000, 20);
    Opened o = Open(files.Write("long.webp", Encode(delays, 16, 16)));
    ASSERT_EQ(o.hr, S_OK);
    EXPECT_NEAR(Rate(o.info.Get()), 50.0, 1e-9);
    EXPECT_EQ(Int(o.info.Get(), V::kTotalFrames), 3000);
    const std::vector<std::uint8_t> last = Frame(o.stream.Get(), 2999, 50, nullptr, 16, 16);
    const std::vector<std::uint8_t> first = Frame(o.stream.Get(), 0, 50, nullptr, 16, 16);
    EXPECT_EQ(last.size(), 16u * 16 * 4);
    EXPECT_EQ(first.size(), 16u * 16 * 4);
    EXPECT_NE(last, first);
}

TEST(WebpAnimation, ACutOrDamagedFileFailsWithAClearMessage) {
    WebpFiles files;
    const std::vector<std::uint8_t> whole = Encode({40, 40, 40, 40});
    struct Bad {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    ASSERT_GT(whole.size(), 64u);
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
    std::vector<std::uint8_t> header(whole.begin(), whole.begin() + 30);
    // The second picture's chunk says it runs far past the file.
    std::vector<std::uint8_t> chunk = whole;
    const std::string text(chunk.begin(), chunk.end());
    const std::size_t second = text.find("ANMF", text.find("ANMF") + 4);
    ASSERT_NE(second, std::string::npos);
    for (std::size_t i = 4; i < 8; ++i) chunk.at(second + i) = 0x7F;
    std::vector<std::uint8_t> junk = whole;
    for (std::size_t i = 60; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 37);
    for (const Bad& bad : {Bad{"cut", cut}, Bad{"header", header}, Bad{"chunk", chunk}, Bad{"junk", junk}}) {
        Opened o = Open(files.Write(std::string(bad.name) + ".webp", bad.bytes));
        if (o.hr == S_OK) {
            // What the demuxer accepted must still never crash: every frame reads or fails.
            for (int n = 0; n < 4; ++n) Frame(o.stream.Get(), n, 25);
            continue;
        }
        EXPECT_EQ(o.hr, MOX_E_MEDIA) << bad.name;
        EXPECT_NE(mediatest::LastError(o.reader.Get()).find(L"WebP"), std::wstring::npos) << bad.name;
    }
    // A cut file always fails at open: the demuxer reads every chunk.
    Opened o = Open(files.Write("cut2.webp", cut));
    EXPECT_EQ(o.hr, MOX_E_MEDIA);
    EXPECT_NE(mediatest::LastError(o.reader.Get()).find(L"cut short or damaged"), std::wstring::npos);
}

}  // namespace
