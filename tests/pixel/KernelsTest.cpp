// The blend arithmetic against the formula it stands for, and every instruction-set
// variant of the blend and the bilinear scale against the scalar reference.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "PixelTestUtil.h"
#include "pixel/BlendKernels.h"
#include "pixel/Premultiply.h"
#include "pixel/Scale.h"

using namespace moxrt;
using pixeltest::Channel;

namespace {

// The premultiplied "source over" formula in real numbers.
double ReferenceChannel(int dst, int src, int srcAlpha) { return src + dst * (255.0 - srcAlpha) / 255.0; }

// Tries all 65,536 pairs. Since 255 is odd, v * f / 255 never lands exactly on a half, so the
// nearest integer is unambiguous and lround's rule for ties plays no part. For 128 and 128, 16384
// / 255 = 64.25 must give 64.
TEST(BlendArithmetic, DivisionBy255IsExactlyRoundedForEveryPair) {
    for (std::uint32_t v = 0; v < 256; ++v)
        for (std::uint32_t f = 0; f < 256; ++f)
            ASSERT_EQ(MulDiv255(v, f), static_cast<std::uint32_t>(std::lround(v * f / 255.0))) << v << " " << f;
}

TEST(BlendArithmetic, PixelCasesMatchTheFormulaWithinOneLevel) {
    const struct {
        std::uint32_t dst, src;
        const char* what;
    } cases[] = {
        {0xFF204060u, 0xFF808080u, "opaque source replaces"},
        {0xFF204060u, 0x00000000u, "transparent source keeps the destination"},
        {0xFFFFFFFFu, 0x80000000u, "half black over white"},
        {0xFF000000u, 0x80808080u, "half white over black"},
        {0x00000000u, 0x80402010u, "anything over transparent is itself"},
        {0x80808080u, 0x80808080u, "half over half"},
        {0xFF0000FFu, 0x40004000u, "quarter green over blue"},
        {0xFFFFFFFFu, 0x01010101u, "nearly transparent"},
        {0xFFFFFFFFu, 0xFEFEFEFEu, "nearly opaque"},
        {0xFFFFFFFFu, 0x10FFFFFFu, "colour above alpha saturates"},
    };
    // Alpha goes through the same formula as the colours, as channel 3. Half over half gives 128 +
    // 128 * 127 / 255 = 191.75 in every channel, so 191 and 192 both pass the one-level tolerance.
    for (const auto& c : cases) {
        const std::uint32_t out = BlendPixel(c.dst, c.src);
        for (int ch = 0; ch < 4; ++ch) {
            // The cap matters only for a source whose colour exceeds its alpha. 0x10FFFFFF over
            // white comes to 255 + 239 = 494 in each colour, and the blend must stop at 255
            // instead of wrapping.
            const double expected = std::min(
                255.0, ReferenceChannel(Channel(c.dst, ch), Channel(c.src, ch), Channel(c.src, 3)));
            EXPECT_NEAR(Channel(out, ch), expected, 1.0) << c.what << ", channel " << ch;
        }
    }
}

TEST(BlendKernels, EveryVariantEqualsTheScalarOneOnRandomRows) {
    std::mt19937 rng(1234);
    for (PixelIsa isa : {PixelIsa::kSse2, PixelIsa::kAvx2}) {
        BlendRowFunction kernel = BlendRowFor(isa);
        if (!kernel) continue;  // not on this processor
        // An SSE2 register holds four 32-bit pixels and an AVX2 one eight, so the lengths sit on
        // and beside those multiples to reach both whole blocks and leftover pixels. Length 0 must
        // be accepted as an empty row.
        for (std::int32_t length : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 64, 67, 1920}) {
            std::vector<std::uint32_t> src(length), dst(length);
            for (auto& p : src) p = pixeltest::RandomPremultiplied(rng);
            for (auto& p : dst) p = rng();  // destinations need not be premultiplied
            // The kernels blend in place, so each run gets its own copy of the same destination
            // row.
            std::vector<std::uint32_t> expected = dst, actual = dst;
            BlendRowScalar(expected.data(), src.data(), length);
            kernel(actual.data(), src.data(), length);
            ASSERT_EQ(actual, expected) << "isa " << static_cast<int>(isa) << ", length " << length;
        }
    }
}

// The premultiply: colour x alpha / 255 rounded to nearest for every colour and alpha,
// alpha kept; every variant equal to the scalar one on rows mixing opaque, transparent
// and translucent runs (the vector kernels skip whole opaque and transparent blocks).
TEST(Premultiply, IsRoundedToNearestForEveryColourAndAlpha) {
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) {
            const std::uint32_t out = PremultiplyPixel((a << 24) | (c << 16) | (c << 8) | c);
            // Adding a half before floor rounds to nearest: colour 3 at alpha 128 is 384 / 255 =
            // 1.51, which must become 2, not 1.
            const auto expected = static_cast<std::uint32_t>(std::floor(c * a / 255.0 + 0.5));
            ASSERT_EQ(out >> 24, a);
            ASSERT_EQ(out & 0xFF, expected) << c << " at alpha " << a;
            ASSERT_EQ((out >> 16) & 0xFF, expected);
        }
}

TEST(Premultiply, EveryVariantEqualsTheScalarOneOnRandomRows) {
    std::mt19937 rng(99);
    for (PixelIsa isa : {PixelIsa::kSse2, PixelIsa::kAvx2}) {
        PremultiplyRowFunction kernel = PremultiplyRowFor(isa);
        if (!kernel) continue;  // not on this processor
        for (std::int32_t length : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 64, 67, 1920}) {
            std::vector<std::uint32_t> row(length);
            for (std::int32_t i = 0; i < length; ++i) {
                // Pixels 0 to 7 are opaque, 8 to 15 transparent, 16 to 23 of random alpha, then
                // the pattern repeats. Only rows of 17 pixels or more therefore contain all three
                // kinds.
                const std::uint32_t kind = (static_cast<std::uint32_t>(i) / 8) % 3;  // runs of 8
                const std::uint32_t alpha = kind == 0 ? 255 : kind == 1 ? 0 : rng() & 0xFF;
                // The colour is random even where alpha is 0, so a transparent pixel has to be
                // cleared, not just left as it was.
                row[i] = (alpha << 24) | (rng() & 0xFFFFFF);
            }
            std::vector<std::uint32_t> expected = row, actual = row;
            PremultiplyRowScalar(expected.data(), length);
            kernel(actual.data(), length);
            ASSERT_EQ(actual, expected) << "isa " << static_cast<int>(isa) << ", length " << length;
        }
    }
}

TEST(Premultiply, RowsOverBlackAreOpaqueAndPremultipliedRowsStayWithinAlpha) {
    std::vector<std::uint32_t> row = {0x80FF4020u, 0x00FFFFFFu, 0xFF102030u, 0x40FF0000u};
    std::vector<std::uint32_t> over = row, limited = row;
    // One row of four pixels, 16 bytes long. In the first pixel, alpha 0x80 turns 0xFF, 0x40, 0x20
    // into 0x80, 0x20, 0x10 and the result becomes opaque.
    ApplyRowAlpha(reinterpret_cast<std::uint8_t*>(over.data()), 16, 4, 1, RowAlpha::kOverBlack);
    // Limiting caps each colour at alpha without multiplying: in the first pixel 0xFF drops to
    // 0x80, while 0x40 and 0x20 are already below it and stay.
    ApplyRowAlpha(reinterpret_cast<std::uint8_t*>(limited.data()), 16, 4, 1, RowAlpha::kLimit);
    EXPECT_EQ(over, (std::vector<std::uint32_t>{0xFF802010u, 0xFF000000u, 0xFF102030u, 0xFF400000u}));
    EXPECT_EQ(limited, (std::vector<std::uint32_t>{0x80804020u, 0x00000000u, 0xFF102030u, 0x40400000u}));
}

TEST(BlendKernels, VariantsAgreeOnInvalidPremultipliedSources) {
    std::mt19937 rng(99);
    std::vector<std::uint32_t> src(4096), dst(4096);
    // Fully random pixels often have colours above their alpha, so sums can pass 255. The variants
    // have to agree there too, not only on properly premultiplied input.
    for (auto& p : src) p = rng();
    for (auto& p : dst) p = rng();
    std::vector<std::uint32_t> expected = dst;
    BlendRowScalar(expected.data(), src.data(), 4096);
    for (PixelIsa isa : {PixelIsa::kSse2, PixelIsa::kAvx2})
        if (BlendRowFunction kernel = BlendRowFor(isa)) {
            std::vector<std::uint32_t> actual = dst;
            kernel(actual.data(), src.data(), 4096);
            EXPECT_EQ(actual, expected) << static_cast<int>(isa);
        }
    EXPECT_NE(BestBlendRow(), nullptr);
}

// Bilinear scale in real numbers with the same pixel-centre mapping.
double ReferenceSample(const std::vector<std::uint32_t>& src, int sw, int sh, double sx, double sy, int c) {
    // Clamping comes before the cast to int, so positions outside the image take the edge pixel.
    // With sw = 4, 3.25 becomes 3, x0 and x1 are both 3, and fx is 0.
    sx = std::clamp(sx, 0.0, sw - 1.0);
    sy = std::clamp(sy, 0.0, sh - 1.0);
    const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
    const double fx = sx - x0, fy = sy - y0;
    auto at = [&](int x, int y) { return static_cast<double>(Channel(src[y * sw + x], c)); };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

TEST(BilinearScale, MatchesTheRealNumberReferenceWithinOneLevel) {
    const struct {
        int sw, sh, dw, dh;
    } cases[] = {
        {4, 4, 8, 8}, {8, 8, 4, 4}, {7, 3, 19, 11}, {19, 11, 7, 3}, {1, 1, 5, 5}, {5, 1, 1, 5}, {64, 36, 63, 37},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        std::vector<std::uint32_t> src(c.sw * c.sh), dst(c.dw * c.dh);
        for (auto& p : src) p = rng();
        const PixelView from{reinterpret_cast<std::uint8_t*>(src.data()), c.sw * 4, c.sw, c.sh};
        const PixelView to{reinterpret_cast<std::uint8_t*>(dst.data()), c.dw * 4, c.dw, c.dh};
        ScaleBilinear(to, from, MakeScalePlan(c.sw, c.sh, c.dw, c.dh));
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // Maps the centre of a target pixel back to the source. From 4 to 8 pixels, x
                    // = 0 gives -0.25, which the reference clamps to 0, and x = 1 gives 0.25.
                    const double sx = (x + 0.5) * c.sw / c.dw - 0.5, sy = (y + 0.5) * c.sh / c.dh - 0.5;
                    ASSERT_NEAR(Channel(dst[y * c.dw + x], ch), ReferenceSample(src, c.sw, c.sh, sx, sy, ch), 1.0)
                        << "at " << x << "," << y << " channel " << ch;
                }
    }
}

// Exact equality catches weights that don't add up to a whole or rounding that loses a level,
// which the one-level tolerance above would let through. The size grows across and shrinks down in
// the same call.
TEST(BilinearScale, KeepsAFlatColourExactly) {
    std::vector<std::uint32_t> src(13 * 7, 0x80FF4001u), dst(29 * 3);
    const PixelView from{reinterpret_cast<std::uint8_t*>(src.data()), 13 * 4, 13, 7};
    const PixelView to{reinterpret_cast<std::uint8_t*>(dst.data()), 29 * 4, 29, 3};
    ScaleBilinear(to, from, MakeScalePlan(13, 7, 29, 3));
    for (std::uint32_t p : dst) ASSERT_EQ(p, 0x80FF4001u);
}

TEST(BilinearScale, VectorColumnPassEqualsTheScalarOne) {
#if defined(__SSE2__)
    std::mt19937 rng(11);
    // Covers shrinking and enlarging, odd widths, and a one-pixel source, which has no right-hand
    // neighbour to mix with.
    for (auto [sw, dw] : {std::pair{1920, 1280}, {1280, 1920}, {7, 3}, {3, 8}, {1, 5}, {64, 63}}) {
        // Vertical mixes as the scaler makes them: channels times 128, at most 32640.
        std::vector<std::uint16_t> mixed(sw * 4);
        // The modulus is 32641 so that the top value, 255 * 128 = 32640, can occur as well.
        for (auto& v : mixed) v = static_cast<std::uint16_t>(rng() % 32641);
        // Only the column axis is used here, so the plan's heights are just 1.
        const ScaleAxis columns = MakeScalePlan(sw, 1, dw, 1).columns;
        std::vector<std::uint32_t> scalar(dw), vector(dw);
        ScaleColumnsScalar(mixed.data(), columns, scalar.data());
        ScaleColumnsSse2(mixed.data(), columns, vector.data());
        ASSERT_EQ(vector, scalar) << sw << " -> " << dw;
    }
#else
    GTEST_SKIP() << "no vector variant on this processor";
#endif
}

}  // namespace
