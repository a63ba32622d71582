// Alpha: every format with alpha the reader reads says so (Codec.Video.kHasAlpha) and
// gives premultiplied BGRA with the blend flag set, within a level of ffmpeg's own
// straight decoding premultiplied by the reader's rule; streams without alpha keep flag
// 0 and opaque pictures; alpha planes that are all 0 or all 255 are still alpha.
#include <gtest/gtest.h>
#include <cstring>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "PictureTestUtil.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

using namespace picturetest;

namespace {

constexpr int kWidth = 64, kHeight = 48;

/// The reader's rule: each colour channel x alpha / 255, rounded to nearest.
std::uint8_t Premultiplied(int colour, int alpha) { return static_cast<std::uint8_t>((colour * alpha + 127) / 255); }

/// ffmpeg's straight RGBA of a fixture's first picture (from its 16-bit output where
/// there is one, rounded to 8 bits as the reader converts), premultiplied, as BGRA.
std::vector<std::uint8_t> PremultipliedReference(const std::string& name) {
    std::vector<std::uint8_t> rgba;
    const std::vector<std::uint8_t> wide = mediatest::ReadBytes(Fixture(name + ".rgba64"));
    if (wide.empty()) {
        rgba = mediatest::ReadBytes(Fixture(name + ".rgba"));
    } else {
        rgba.resize(wide.size() / 2);
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<std::uint8_t>((wide[2 * i] + 256 * wide[2 * i + 1] + 128) / 257);
    }
    std::vector<std::uint8_t> bgra(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int a = rgba[i + 3];
        for (int c = 0; c < 3; ++c) bgra[i + 2 - c] = Premultiplied(rgba[i + c], a);
        bgra[i + 3] = static_cast<std::uint8_t>(a);
    }
    return bgra;
}

/// The largest difference of any channel, alpha included; 256 when the sizes differ.
int Worst(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

struct Read {
    std::int32_t flatAlpha = -1, streamAlpha = -1, blend = -1;
    std::vector<std::uint8_t> pixels;
};

/// Opens a fixture (a file or a timelapse folder), its alpha keys and its first picture
/// at 64x48 with the blend flag the reader set.
Read ReadFirst(const std::string& name, int width = kWidth, int height = kHeight) {
    Read r;
    Opened o = OpenWithInfo(name);
    if (!o.info) return r;
    r.flatAlpha = Int(o.info.Get(), MoxKey::Codec::Video::kHasAlpha);
    auto stream = mediatest::OpenStream(o.reader.Get(), MoxStreamType::kStreamType_Video);
    if (!stream) return r;
    CMoxComPtr<IMoxProperties> info;
    if (SUCCEEDED(stream->GetInfo(info.Out()))) r.streamAlpha = Int(info.Get(), MoxKey::Codec::Video::kHasAlpha);
    mediatest::TestFrame frame(width, height);
    frame.SetBlendFlag(1);  // a frame that held a picture with alpha before
    if (stream->ReadFrame(&frame) != S_OK) return r;
    r.blend = frame.GetBlendFlag();
    r.pixels = frame.Pixels();
    return r;
}

struct AlphaCase {
    const char* file;       // the fixture
    const char* reference;  // the file ffmpeg decoded for NAME.rgba
    int tolerance;          // levels per channel
    const char* decoder;    // a decoder this FFmpeg must have, or null
    int width = kWidth, height = kHeight;
};

// ProRes 4444 is decoded by the same decoder on both sides; its 12-bit output is
// converted to 8 bits by ffmpeg's 16-bit conversion (rounded) and by the reader's 8-bit
// one, which differ by up to 2 levels before the premultiply.
const AlphaCase kAlphaCases[] = {
    {"alpha_logo.png", "alpha_logo.png", 1, nullptr},        // PNG still, RGBA
    {"alpha_pal8.png", "alpha_pal8.png", 1, nullptr},        // PNG palette with tRNS
    {"alpha_qtpng.mov", "alpha_qtpng.mov", 1, nullptr},      // QuickTime PNG
    {"alpha_qtrle.mov", "alpha_qtrle.mov", 1, nullptr},      // QuickTime RLE (argb)
    {"alpha_prores.mov", "alpha_prores.mov", 2, nullptr},    // ProRes 4444 (yuva444p10 coded)
    {"alpha.apng", "alpha.apng", 1, nullptr},                // APNG
    {"alpha.gif", "alpha.gif", 1, nullptr},                  // GIF, transparent index
    {"alpha_ffv1.mkv", "alpha_ffv1.mkv", 1, nullptr},        // FFV1 yuva420p
    {"alpha_still.webp", "alpha_still.webp", 1, nullptr},    // still WebP (FFmpeg's decoder)
    {"alpha_vp9.webm", "alpha_vp9.webm", 1, "libvpx-vp9"},   // VP9 alpha in WebM
    {"alpha.webm", "alpha.webm", 3, "libvpx-vp9", 128, 96},  // lossy VP9 alpha
    {"alpha_folder", "alpha_logo.png", 1, nullptr},          // timelapse folder of PNG
    {"alpha_full.png", "alpha_full.png", 1, nullptr},        // alpha plane all 255
    {"alpha_zero.png", "alpha_zero.png", 0, nullptr},        // alpha plane all 0
};

class AlphaFormats : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaFormats, ArePremultipliedWithTheBlendFlagAsFfmpegDecodesThem) {
    const AlphaCase& c = GetParam();
    if (c.decoder && !avcodec_find_decoder_by_name(c.decoder))
        GTEST_SKIP() << "this FFmpeg has no " << c.decoder << ": its alpha is not read";
    const Read r = ReadFirst(c.file, c.width, c.height);
    EXPECT_EQ(r.flatAlpha, 1);
    EXPECT_EQ(r.streamAlpha, 1);
    EXPECT_EQ(r.blend, 1);
    const std::vector<std::uint8_t> expected = PremultipliedReference(c.reference);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    EXPECT_LE(Worst(r.pixels, expected), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, AlphaFormats, ::testing::ValuesIn(kAlphaCases),
                         [](const auto& info) { return CaseName(info.param.file); });

TEST(Alpha, APlaneThatIsAllZeroGivesNoColourAndOneAllOpaqueKeepsItsColour) {
    const Read zero = ReadFirst("alpha_zero.png");
    ASSERT_FALSE(zero.pixels.empty());
    for (std::uint8_t byte : zero.pixels) ASSERT_EQ(byte, 0);  // colour under alpha 0 is gone
    // Alpha 255 everywhere: the bytes of the straight conversion (premultiplying by 255
    // changes nothing).
    const Read full = ReadFirst("alpha_full.png");
    const auto rgba = mediatest::ReadBytes(Fixture("alpha_full.png.rgba"));
    ASSERT_EQ(full.pixels.size(), rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_EQ(full.pixels[i + 3], 255);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(full.pixels[i + 2 - c], rgba[i + c]) << i;
    }
}

// Streams whose format could carry alpha but whose pictures do not: flag 0, alpha 255.
TEST(Alpha, StreamsWithoutAlphaSayZeroAndKeepTheBlendFlagZero) {
    for (const char* file : {"opaque_prores.mov", "opaque_pal8.png", "bt709_tv.mp4"}) {
        const Read r = ReadFirst(file);
        EXPECT_EQ(r.flatAlpha, 0) << file;
        EXPECT_EQ(r.streamAlpha, 0) << file;
        EXPECT_EQ(r.blend, 0) << file;
        ASSERT_FALSE(r.pixels.empty()) << file;
        for (std::size_t i = 3; i < r.pixels.size(); i += 4) ASSERT_EQ(r.pixels[i], 255) << file;
    }
}

// A timelapse with alpha fits each still on transparent, not on opaque black.
TEST(Alpha, ATimelapseWithAlphaIsTransparentAroundAFittedStill) {
    CMoxComPtr<IMoxMediaReader> reader = mediatest::NewReader();
    CMoxComPtr<IMoxProperties> props;
    reader->QueryInterface(IID_IMoxProperties, props.OutVoid());
    props->SetSize(MoxKey::Timelapse::kSize, MoxSize{128, 48});
    ASSERT_EQ(reader->Open(mediatest::Wide(Fixture("alpha_folder")).c_str()), S_OK);
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    mediatest::TestFrame frame(128, 48);
    ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
    EXPECT_EQ(frame.GetBlendFlag(), 1);
    const std::uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(frame.Pixel(2, 24), none, 4), 0);    // left of the still
    EXPECT_EQ(std::memcmp(frame.Pixel(125, 24), none, 4), 0);  // right of it
    EXPECT_EQ(frame.Pixel(32 + 12, 12)[2], 255);               // the still's red square
    EXPECT_EQ(frame.Pixel(32 + 12, 12)[3], 255);
}

}  // namespace
