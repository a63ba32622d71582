// Premultiplied pictures written with straight alpha: the division back, exact for every
// (alpha, colour) pair, and the ProRes 4444 conversion against libswscale's on the same
// straight picture.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>
#include "StraightAlpha.h"
#include "YuvRows.h"
extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

// round(colour x 255 / alpha), at most 255; alpha 0 gives 0.
int ExactStraight(int colour, int alpha) {
    // Alpha 0 has to leave before the division, whose infinite or undefined result could not be
    // cast to int. The 0.5 rounds halves up: colour 64 at alpha 128 gives 127.5 and so 128. Colour
    // 200 at alpha 100 gives 510, which the cap turns into 255.
    if (alpha == 0) return 0;
    return std::min(255, static_cast<int>(std::floor(colour * 255.0 / alpha + 0.5)));
}

// Each alpha gets one 256-pixel row whose channels hold rising, falling and halved ramps, so a
// mix-up of channels shows as well. Pairs with colour above alpha, which no premultiplied picture
// holds, are included and must saturate at 255.
TEST(StraightenRow, DividesEveryPairExactly) {
    std::vector<std::uint8_t> row(256 * 4), out(256 * 4);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            row[4 * c] = static_cast<std::uint8_t>(c);
            row[4 * c + 1] = static_cast<std::uint8_t>(255 - c);
            row[4 * c + 2] = static_cast<std::uint8_t>(c / 2);
            row[4 * c + 3] = static_cast<std::uint8_t>(a);
        }
        moxhost::StraightenRow(row.data(), 256, out.data());
        for (int c = 0; c < 256; ++c) {
            ASSERT_EQ(out[4 * c], ExactStraight(c, a)) << "alpha " << a << " colour " << c;
            ASSERT_EQ(out[4 * c + 1], ExactStraight(255 - c, a)) << "alpha " << a << " colour " << 255 - c;
            ASSERT_EQ(out[4 * c + 2], ExactStraight(c / 2, a)) << "alpha " << a << " colour " << c / 2;
            ASSERT_EQ(out[4 * c + 3], a);
        }
        // Source and destination are the same buffer here. Overwriting row does no harm to the
        // next round, which refills all of its bytes first.
        moxhost::StraightenRow(row.data(), 256, row.data());  // in place
        ASSERT_EQ(row, out) << "alpha " << a;
    }
}

TEST(RowIsOpaque, OnlyWhenEveryAlphaIs255) {
    struct Case {
        std::vector<std::uint8_t> row;
        bool opaque;
    };
    // The transparent pixel stands last in one case and first in another, so both ends of a row
    // count. An empty row is opaque, as nothing in it contradicts that.
    const Case cases[] = {
        {{1, 2, 3, 255, 4, 5, 6, 255}, true}, {{1, 2, 3, 255, 4, 5, 6, 254}, false},
        {{0, 0, 0, 0, 9, 9, 9, 255}, false},  {{}, true},
        {{255, 255, 255, 128}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moxhost::RowIsOpaque(c.row.data(), static_cast<int>(c.row.size() / 4)), c.opaque)
            << c.row.size() / 4 << " pixels";
}

// A premultiplied picture: gradients of colour under alpha that runs from 0 to 255 across,
// opaque in its top rows (a row with no transparency takes the fast path).
struct Premultiplied {
    int width, height;
    // The order matters: straight is initialised as a copy of bgra to get its size, so bgra must
    // be declared first.
    std::vector<std::uint8_t> bgra, straight;
    Premultiplied(int w, int h) : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4), straight(bgra) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                // The max keeps a picture one pixel wide from dividing by zero. At width 64,
                // column 32 gets 32 x 255 / 63 = 129 and the last column exactly 255.
                const int a = y < 4 ? 255 : x * 255 / std::max(1, w - 1);
                const int colour[3] = {x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x + 3 * y) % 256};
                for (int c = 0; c < 3; ++c) {
                    // Adding 127 rounds to the nearest level: colour 200 under alpha 100 becomes
                    // 20127 / 255 = 78. The straight value is then derived from that stored 78,
                    // giving 199 and not 200, because the converter sees only the rounded byte.
                    bgra[i + c] = static_cast<std::uint8_t>((colour[c] * a + 127) / 255);
                    straight[i + c] = static_cast<std::uint8_t>(ExactStraight(bgra[i + c], a));
                }
                bgra[i + 3] = straight[i + 3] = static_cast<std::uint8_t>(a);
            }
    }
};

// Owns four full-size planes, since 4:4:4 does not subsample chroma, and a view that points into
// them. Moving the object keeps the vectors' buffers and with them the pointers; a copy's view
// would still point at the source's planes.
struct Yuva {
    std::vector<std::uint16_t> planes[4];
    moxhost::YuvPlanes view;
    Yuva(int w, int h) {
        for (int i = 0; i < 4; ++i) {
            planes[i].assign(static_cast<std::size_t>(w) * h, 0);
            view.data[i] = reinterpret_cast<std::uint8_t*>(planes[i].data());
            // Strides count bytes, and each 10-bit sample takes two.
            view.stride[i] = w * 2;
        }
    }
};

// Builds the expected planes from the already divided picture, because libswscale converts colours
// without dividing them by alpha. Input and output sizes are equal, so nothing is rescaled.
Yuva Reference(const Premultiplied& p, moxhost::YuvMatrix matrix) {
    Yuva out(p.width, p.height);
    SwsContext* sws = sws_getContext(p.width, p.height, AV_PIX_FMT_BGRA, p.width, p.height, AV_PIX_FMT_YUVA444P10LE,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    const int space = matrix == moxhost::YuvMatrix::kBt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    // Full-range RGB in (1), limited-range YUV out (0), with brightness, contrast and saturation
    // neutral. Without this call libswscale would use its default BT.601 coefficients for the
    // BT.709 cases too.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(space), 0, 0, 1 << 16,
                             1 << 16);
    const std::uint8_t* src[1] = {p.straight.data()};
    const int srcStride[1] = {p.width * 4};
    sws_scale(sws, src, srcStride, 0, p.height, out.view.data, out.view.stride);
    sws_freeContext(sws);
    return out;
}

int MaxDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    int most = 0;
    // The samples are promoted to int before the subtraction, so a negative difference does not
    // wrap. Both vectors must have the same length; only a's is checked by the loop.
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

TEST(BgraToYuva444p10, MatchesLibswscaleOnTheStraightPicture) {
    for (auto [w, h, matrix] : {std::tuple{64, 32, moxhost::YuvMatrix::kBt601},
                                {1920, 1080, moxhost::YuvMatrix::kBt709},
                                {1920, 1080, moxhost::YuvMatrix::kBt601},
                                {33, 17, moxhost::YuvMatrix::kBt709}}) {
        const Premultiplied picture(w, h);
        Yuva own(w, h);
        own.view.matrix = matrix;
        // The premultiplied bytes go in here while the reference starts from the straight ones, so
        // agreement covers the division and the colour matrix together.
        moxhost::BgraToYuva444p10(picture.bgra.data(), w * 4, w, h, 0, h, own.view);
        const Yuva reference = Reference(picture, matrix);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(MaxDifference(own.planes[c], reference.planes[c]), 2) << w << "x" << h << " plane " << c;
        // Alpha is rounded to the nearest 10-bit level; libswscale's widening may be one off.
        EXPECT_LE(MaxDifference(own.planes[3], reference.planes[3]), 1) << w << "x" << h << " alpha";
    }
}

TEST(BgraToYuva444p10, KnownColoursAndAlpha) {
    // (B, G, R, A premultiplied) -> (Y, U, V, A) in 10 bits, BT.601 limited range.
    struct Case {
        std::uint8_t bgra[4];
        int yuva[4];
    };
    // Alpha 128 widens to 128 x 1023 / 255 = 513.5, hence 514. Red 128 under alpha 128 divides
    // back to 255, so its Y, U and V equal those of opaque red.
    const Case cases[] = {
        {{255, 255, 255, 255}, {940, 512, 512, 1023}},  // white
        {{0, 0, 0, 255}, {64, 512, 512, 1023}},         // black
        {{0, 0, 0, 0}, {64, 512, 512, 0}},              // transparent: black, alpha 0
        {{0, 0, 128, 128}, {326, 361, 960, 514}},       // half-transparent red: straight red 255
        {{0, 0, 255, 255}, {326, 361, 960, 1023}},      // red
        {{0, 64, 0, 128}, {322, 363, 324, 514}},        // half-transparent green: straight green 128
    };
    for (const Case& c : cases) {
        // The matrix keeps the view's initial value, so the expected figures also pin that default
        // to BT.601: red's luma is 64 + 876 x 0.299 = 326, where BT.709 would give about 250.
        Yuva out(1, 1);
        moxhost::BgraToYuva444p10(c.bgra, 4, 1, 1, 0, 1, out.view);
        for (int p = 0; p < 4; ++p)
            EXPECT_NEAR(out.planes[p][0], c.yuva[p], 1) << "BGRA " << int(c.bgra[0]) << "," << int(c.bgra[1]) << ","
                                                        << int(c.bgra[2]) << "," << int(c.bgra[3]) << " plane " << p;
    }
}

// Bands are half-open row ranges of the whole picture, and the pointers are not shifted for them.
// The three uneven bands cover rows 0 to 50 once; a skipped row would keep luma 0, below black's
// 64, and fail the exact comparison.
TEST(BgraToYuva444p10, BandsGiveTheWholePicture) {
    const int w = 99, h = 51;
    const Premultiplied picture(w, h);
    Yuva whole(w, h), banded(w, h);
    moxhost::BgraToYuva444p10(picture.bgra.data(), w * 4, w, h, 0, h, whole.view);
    for (auto [top, bottom] : {std::pair{0, 7}, {7, 30}, {30, 51}})
        moxhost::BgraToYuva444p10(picture.bgra.data(), w * 4, w, h, top, bottom, banded.view);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(whole.planes[c], banded.planes[c]) << "plane " << c;
}

}  // namespace
