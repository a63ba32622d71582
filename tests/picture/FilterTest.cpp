// Filtered pictures: PQ and HLG tone mapped to SDR BT.709 for the BGRA picture, as
// ffmpeg's run of the documented chain gives them; the deinterlacer off by default and,
// when a host turns it on, each picture deinterlaced alone (the same in any order).
#include <gtest/gtest.h>
#include <cstddef>
extern "C" {
#include <libavfilter/avfilter.h>
}
#include "PictureTestUtil.h"
#include "mox/MoxFrmRateCalc.h"

using namespace picturetest;

namespace {

TEST(ToneMap, HdrPicturesAreMappedToSdr) {
    if (!avfilter_get_by_name("zscale")) GTEST_SKIP() << "this FFmpeg has no zscale: HDR pictures stay as stored";
    for (const char* name : {"pq.mkv", "hlg.mkv"}) {
        HRESULT hr = E_FAIL;
        auto reader = Open(name, &hr);
        ASSERT_EQ(hr, S_OK) << name;
        auto reference = mediatest::ReadBytes(Fixture(std::string(name) + ".sdr.rgb"));
        ASSERT_EQ(reference.size(), 192u * 108 * 3);
        EXPECT_LE(MaxDifference(Picture(reader.Get(), 192, 108), reference), 3) << name;
    }
}

CMoxComPtr<IMoxMediaReader> OpenInterlaced(bool deinterlace) {
    auto reader = mediatest::NewReader();
    CMoxComPtr<IMoxProperties> props;
    reader->QueryInterface(IID_IMoxProperties, props.OutVoid());
    if (deinterlace) props->SetInt(MoxKey::Source::kSource_Deinterlace, 1);
    reader->Open(mediatest::Wide(Fixture("tff.mkv")).c_str());
    return reader;
}

std::vector<std::uint8_t> Frame(IMoxMediaStream* stream, int n) {
    stream->SeekTo(FrameNumberToPTS(n, 25.0), 1);
    mediatest::TestFrame frame(192, 108);
    return stream->ReadFrame(&frame) == S_OK ? frame.Pixels() : std::vector<std::uint8_t>();
}

TEST(Deinterlace, IsOffByDefault) {
    auto reader = OpenInterlaced(false);
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    EXPECT_LE(MaxDifference(Frame(stream.Get(), 0), Reference("tff.mkv")), 3);
}

TEST(Deinterlace, WhenOnEachPictureMatchesFfmpegsSequentialRunInAnyOrder) {
    auto reader = OpenInterlaced(true);
    auto stream = mediatest::OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(stream);
    const auto all = mediatest::ReadBytes(Fixture("tff.mkv.bwdif.rgb"));
    const std::size_t bytes = 192u * 108 * 3;
    ASSERT_EQ(all.size(), bytes * 12);
    auto picture = [&](int n) {
        const auto span = static_cast<std::ptrdiff_t>(bytes);
        return std::vector<std::uint8_t>(all.begin() + span * n, all.begin() + span * (n + 1));
    };
    const auto plain = Reference("tff.mkv");
    int changed = 0;  // the filter changes the picture
    for (std::size_t i = 0; i < plain.size(); ++i) changed = std::max(changed, std::abs(plain[i] - all[i]));
    EXPECT_GT(changed, 3);
    // Keyframes every 4 pictures: seeks land on, just after and before them, and the ends.
    for (int n : {6, 0, 4, 11, 8, 3, 1, 2, 5, 7, 9, 10})
        EXPECT_LE(MaxDifference(Frame(stream.Get(), n), picture(n)), 3) << "frame " << n;
}

}  // namespace
