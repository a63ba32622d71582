// Frame/time conversion: exact inverses over ten million frames at the rates hosts
// use, sane answers for negative values, extremes and unusable rates.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Checks the two conversions between frame numbers and times in units of 100 ns, where one second
// is 10,000,000. A frame starts at its exact time rounded up to a whole unit and lasts until one
// unit before the next start; SpansInvert tests both ends of that span for a run of frames. Fixed
// tables then pin single values, and the last tests feed in times and rates beyond normal use.
// Sanitizer builds visit fewer frames through kStride.
#define MOX_SLOW_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Clang reports sanitizers through __has_feature, GCC through these macros. If both branches
// apply, the second definition is identical to the first, which the preprocessor accepts.
#define MOX_SLOW_BUILD 1
#endif

#ifdef MOX_SLOW_BUILD
constexpr std::int32_t kStride = 7;  // instrumented builds check a spread sample
#else
constexpr std::int32_t kStride = 1;
#endif
constexpr std::int32_t kLastFrame = 10000000;

const MoxRational kRates[] = {{24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1},
                              {50, 1},       {60000, 1001}, {60, 1}, {1, 1},        {120, 1}};

std::string Name(const MoxRational& r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// Every frame's span [start(n), start(n + 1) - 1] maps back to n at both ends, and
// starts strictly increase; stops at the first failure.
::testing::AssertionResult SpansInvert(double fps, std::int32_t first, std::int32_t last, std::int32_t stride) {
    // The caller must keep last well below the int32 maximum, because both n + 1 and the final n
    // += stride are computed in int32.
    for (std::int32_t n = first; n <= last; n += stride) {
        const std::int64_t start = FrameNumberToPTS(n, fps), next = FrameNumberToPTS(n + 1, fps);
        if (next <= start) return ::testing::AssertionFailure() << "start(" << n + 1 << ") <= start(" << n << ")";
        // At 30 fps frame 1 starts at 333334 and frame 2 at 666667, so 333334 and 666666 must both
        // give 1. Rounding starts down instead would put frame 1 at 333333, just before its exact
        // time.
        if (PTSToFrameNumber(start, fps) != n || PTSToFrameNumber(next - 1, fps) != n)
            return ::testing::AssertionFailure()
                   << "frame " << n << " span [" << start << ", " << next - 1 << "] maps to "
                   << PTSToFrameNumber(start, fps) << "/" << PTSToFrameNumber(next - 1, fps);
    }
    return ::testing::AssertionSuccess();
}

TEST(FrmRateCalc, EveryFrameSpanMapsBackToItsFrame) {
    for (const MoxRational& rate : kRates) EXPECT_TRUE(SpansInvert(MoxFps(rate), 0, kLastFrame, kStride)) << Name(rate);
}

TEST(FrmRateCalc, NegativeFramesInvertToo) {
    // Frame -1 at 25 fps spans -400000 to -1. The run ends with frame 0, so it also covers the
    // step across zero.
    for (const MoxRational& rate : kRates) EXPECT_TRUE(SpansInvert(MoxFps(rate), -100000, 0, 1)) << Name(rate);
}

TEST(FrmRateCalc, StartIsTheFirstWholeUnitAtOrAfterTheExactTime) {
    struct Case {
        MoxRational rate;
        std::int32_t frame;
        std::int64_t pts;
    };
    // Rounding goes up for negative frames too: frame -1 at 30 fps is at -333333.33 and starts at
    // -333333, not -333334.
    const Case cases[] = {
        {{25, 1}, 1, 400000},
        {{25, 1}, -1, -400000},
        {{30, 1}, 1, 333334},
        {{30, 1}, 3, 1000000},
        {{30, 1}, -1, -333333},
        {{30000, 1001}, 1, 333667},
        {{1, 1}, 7, 70000000},
        {{24, 1}, 0, 0},
        {{25, 1}, std::numeric_limits<std::int32_t>::max(), 858993458800000LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameNumberToPTS(c.frame, MoxFps(c.rate)), c.pts) << Name(c.rate) << " " << c.frame;
    EXPECT_EQ(PTSToFrameNumber(399999, 25.0), 0);
    // Times round down to a frame, not toward zero; truncation would give frame 0 for this time.
    EXPECT_EQ(PTSToFrameNumber(-1, 25.0), -1);
}

TEST(FrmRateCalc, ExtremeTimesClampToTheFrameRange) {
    constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(PTSToFrameNumber(kMax64, 25.0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(PTSToFrameNumber(kMin64, 25.0), std::numeric_limits<std::int32_t>::min());
    // At 256 seconds a frame the largest start is about 5.5e18, which still fits in int64, so the
    // sign must survive.
    EXPECT_GT(FrameNumberToPTS(std::numeric_limits<std::int32_t>::max(), 1.0 / 256), 0);
    EXPECT_LT(FrameNumberToPTS(std::numeric_limits<std::int32_t>::min(), 1.0 / 256), 0);
    // Only the signs are checked here, since at 1e9 fps many frames share one time unit and no
    // exact inverse exists.
    for (double fps : {1e-300, 1e-5, 1e9, 1e300}) {  // outside real rates: no hang, no overflow
        EXPECT_GE(PTSToFrameNumber(kMax64, fps), 0) << fps;
        EXPECT_LE(PTSToFrameNumber(kMin64, fps), 0) << fps;
        EXPECT_GE(FrameNumberToPTS(std::numeric_limits<std::int32_t>::max(), fps), 0) << fps;
    }
}

TEST(FrmRateCalc, UnusableRatesGiveZero) {
    // NaN needs its own case because it compares false with everything, so a test like fps <= 0
    // lets it through.
    const double rates[] = {0.0,
                            -0.0,
                            -25.0,
                            std::nan(""),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    // Both inputs would give nonzero results at a normal rate (time 123456789 is frame 308 at 25
    // fps), so a zero comes from the rate.
    for (double fps : rates) {
        EXPECT_EQ(FrameNumberToPTS(100, fps), 0) << fps;
        EXPECT_EQ(PTSToFrameNumber(123456789, fps), 0) << fps;
    }
}

}  // namespace
