// Alpha: a VP9 WebM with an alpha layer keeps it (read through the libvpx decoder), as
// ffmpeg's libvpx decode of the same file shows it.
#include <gtest/gtest.h>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "PictureTestUtil.h"

using namespace picturetest;

namespace {

TEST(Alpha, Vp9WithAnAlphaLayerKeepsIt) {
    if (!avcodec_find_decoder_by_name("libvpx-vp9")) GTEST_SKIP() << "this FFmpeg has no libvpx: VP9 alpha is not read";
    HRESULT hr = E_FAIL;
    auto reader = Open("alpha.webm", &hr);
    ASSERT_EQ(hr, S_OK);
    const auto rgba = mediatest::ReadBytes(Fixture("alpha.webm.rgba"));
    ASSERT_EQ(rgba.size(), 128u * 96 * 4);
    const auto bgra = Picture(reader.Get(), 128, 96);
    ASSERT_EQ(bgra.size(), rgba.size());
    int worstAlpha = 0, worstColour = 0;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        worstAlpha = std::max(worstAlpha, std::abs(bgra[i * 4 + 3] - rgba[i * 4 + 3]));
        for (int c = 0; c < 3; ++c)
            worstColour = std::max(worstColour, std::abs(bgra[i * 4 + 2 - c] - rgba[i * 4 + c]));
    }
    EXPECT_LE(worstAlpha, 3);
    EXPECT_LE(worstColour, 3);
    EXPECT_LE(bgra[(10 * 128 + 100) * 4 + 3], 70);  // the translucent half is not opaque
}

}  // namespace
