// The export's BGRA to YUV 4:2:0 conversion against libswscale's (same matrix, BT.601 or BT.709, within
// rounding and the chroma filter), for odd and even sizes, whole or in bands.
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>
#include "YuvRows.h"
extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

// A packed BGRA test image: rows are exactly width * 4 bytes with no padding, which is why the
// tests pass w * 4 as the stride. Blue rises across, green down and red along the diagonal, so
// swapped channels or axes would change the result.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgra;
    Picture(int w, int h) : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4) {
        // Smooth gradients in each channel, as pictures mostly are.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * w + x) * 4];
                // The divisor is the last index, so the gradient ends exactly at 255: for w = 64,
                // x = 63 gives 63 * 255 / 63. max(1, ...) avoids dividing by zero when the picture
                // is one pixel wide or high.
                p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
                p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
                p[2] = static_cast<std::uint8_t>((x + y) * 255 / std::max(1, w + h - 2));
                p[3] = 255;
            }
    }
};

// Owns three planes and a view pointing into them. Moving a Yuv keeps the vectors' buffers and so
// the view's pointers; a copy's view would still point at the source's planes.
struct Yuv {
    std::vector<std::uint8_t> planes[3];
    moxhost::YuvPlanes view;
    Yuv(int w, int h) {
        // Chroma sizes round up so that a lone last column or row still gets a sample: 33x17 has
        // 17x9 chroma.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        planes[0].assign(static_cast<std::size_t>(w) * h, 0);
        planes[1].assign(static_cast<std::size_t>(cw) * ch, 0);
        planes[2].assign(static_cast<std::size_t>(cw) * ch, 0);
        for (int i = 0; i < 3; ++i) {
            view.data[i] = planes[i].data();
            view.stride[i] = i ? cw : w;
        }
    }
};

Yuv Reference(const Picture& p, moxhost::YuvMatrix matrix = moxhost::YuvMatrix::kBt601) {
    Yuv out(p.width, p.height);
    SwsContext* sws = sws_getContext(p.width, p.height, AV_PIX_FMT_BGRA, p.width, p.height, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    // Only BT.709 needs this call, since libswscale's default coefficients are the BT.601 ones.
    // The 1 marks the source as full range and the 0 the output as limited range; brightness 0 and
    // 1 << 16 (1.0 in 16.16 fixed point) leave the picture unadjusted.
    if (matrix == moxhost::YuvMatrix::kBt709)
        sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                                 1 << 16, 1 << 16);
    const std::uint8_t* src[1] = {p.bgra.data()};
    const int srcStride[1] = {p.width * 4};
    sws_scale(sws, src, srcStride, 0, p.height, out.view.data, out.view.stride);
    sws_freeContext(sws);
    return out;
}

// The bytes are promoted to int before subtracting, so 3 - 5 gives -2 and counts as 2 instead of
// wrapping. The loop runs over a's size, so b must be at least as long.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

TEST(BgraToYuv420, MatchesLibswscaleWithinRounding) {
    for (auto [w, h] : {std::pair{64, 32}, {1920, 1080}, {640, 360}}) {
        const Picture picture(w, h);
        Yuv own(w, h);
        moxhost::BgraToYuv420(picture.bgra.data(), w * 4, w, h, 0, h, own.view);
        const Yuv reference = Reference(picture);
        EXPECT_LE(MaxDifference(own.planes[0], reference.planes[0]), 1) << w << "x" << h;
        // Chroma gets a wider tolerance than luma because libswscale subsamples with its bicubic
        // filter, not a plain 2x2 mean.
        for (int c = 1; c < 3; ++c)
            EXPECT_LE(MaxDifference(own.planes[c], reference.planes[c]), 3) << w << "x" << h << " plane " << c;
    }
}

TEST(BgraToYuv420, Bt709MatchesLibswscaleWithinRounding) {
    for (auto [w, h] : {std::pair{1920, 1080}, {1280, 720}}) {
        const Picture picture(w, h);
        Yuv own(w, h);
        // The converter takes its matrix from the view, so it has to be set before the call.
        own.view.matrix = moxhost::YuvMatrix::kBt709;
        moxhost::BgraToYuv420(picture.bgra.data(), w * 4, w, h, 0, h, own.view);
        const Yuv reference = Reference(picture, moxhost::YuvMatrix::kBt709);
        EXPECT_LE(MaxDifference(own.planes[0], reference.planes[0]), 1) << w << "x" << h;
        for (int c = 1; c < 3; ++c)
            EXPECT_LE(MaxDifference(own.planes[c], reference.planes[c]), 3) << w << "x" << h << " plane " << c;
    }
}

TEST(MatrixForHeight, Bt709AboveStandardDefinition) {
    for (auto [height, matrix] : {std::pair{32, moxhost::YuvMatrix::kBt601},
                                  {480, moxhost::YuvMatrix::kBt601},
                                  {576, moxhost::YuvMatrix::kBt601},
                                  {578, moxhost::YuvMatrix::kBt709},
                                  {720, moxhost::YuvMatrix::kBt709},
                                  {2160, moxhost::YuvMatrix::kBt709}})
        EXPECT_EQ(moxhost::MatrixForHeight(height), matrix) << height;
}

// The BT.601 limited-range matrix, in exact arithmetic; chroma of the 2x2 block's mean
// (a lone last column or row counts twice).
Yuv Exact(const Picture& p) {
    Yuv out(p.width, p.height);
    // Channel c is 0 for blue, 1 for green and 2 for red. Clamping lets the chroma loop ask for x
    // + 1 and y + 1 past the edge: at width 33, column 33 reads column 32.
    auto at = [&](int x, int y, int c) {
        return p
            .bgra[(static_cast<std::size_t>(std::min(y, p.height - 1)) * p.width + std::min(x, p.width - 1)) * 4 + c];
    };
    // 16.5 is the offset 16 plus a half, so the truncating cast rounds to nearest. White gives
    // 16.5 + 220 * 255 / 256 = 235.6, stored as 235; black gives 16.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            out.planes[0][static_cast<std::size_t>(y) * p.width + x] = static_cast<std::uint8_t>(
                16.5 + (66.0 * at(x, y, 2) + 129.0 * at(x, y, 1) + 25.0 * at(x, y, 0)) / 256.0);
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
            double mean[3] = {};
            for (int c = 0; c < 3; ++c)
                mean[c] = (at(x, y, c) + at(x + 1, y, c) + at(x, y + 1, c) + at(x + 1, y + 1, c)) / 4.0;
            const std::size_t i = static_cast<std::size_t>(y / 2) * out.view.stride[1] + x / 2;
            // The coefficients of each chroma row sum to zero, so any gray gives 128. Pure blue
            // gives 128.5 + 111.6 = 240.1, stored as 240.
            out.planes[1][i] = static_cast<std::uint8_t>(128.5 +
                                                         (-38.0 * mean[2] - 74.0 * mean[1] + 112.0 * mean[0]) / 256.0);
            out.planes[2][i] = static_cast<std::uint8_t>(128.5 +
                                                         (112.0 * mean[2] - 94.0 * mean[1] - 18.0 * mean[0]) / 256.0);
        }
    return out;
}

TEST(BgraToYuv420, OddAndTinySizesFollowTheMatrix) {
    for (auto [w, h] : {std::pair{33, 17}, {2, 2}, {1, 1}, {7, 3}, {3, 8}}) {
        const Picture picture(w, h);
        Yuv own(w, h);
        moxhost::BgraToYuv420(picture.bgra.data(), w * 4, w, h, 0, h, own.view);
        const Yuv exact = Exact(picture);
        // The reference here averages 2x2 blocks without a wider filter, so chroma is held to 1 as
        // well.
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(MaxDifference(own.planes[c], exact.planes[c]), 1) << w << "x" << h << " plane " << c;
    }
}

TEST(BgraToYuv420, BandsGiveTheWholePicture) {
    const int w = 99, h = 51;
    const Picture picture(w, h);
    Yuv whole(w, h), banded(w, h);
    moxhost::BgraToYuv420(picture.bgra.data(), w * 4, w, h, 0, h, whole.view);
    for (int top : {0, 10, 30, 50}) {
        // The bands are 0-10, 10-30, 30-50 and 50-51. Each starts on an even row, so no 2x2 chroma
        // block is split between two calls, and the last holds only the lone odd row.
        const int bottom = top == 50 ? h : (top == 0 ? 10 : top == 10 ? 30 : 50);
        moxhost::BgraToYuv420(picture.bgra.data(), w * 4, w, h, top, bottom, banded.view);
    }
    // Equality is exact, and a skipped band would show: the planes start at zero, while
    // limited-range output starts at 16.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(whole.planes[c], banded.planes[c]) << "plane " << c;
}

}  // namespace
