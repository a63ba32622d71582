// The contract's audio frame formula: offsets rounded to whole sample pairs, 64-bit past
// the int32 edge, no bytes (never undefined, never all the sound) at rates of 0 and infinity.
#include <gtest/gtest.h>
#include <cstdint>
#include "mox/IMoxMedia.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxCommon.h"

namespace {

// Compares MoxAudioBytes::FrameOffset and FrameBytes with fixed tables, then ties the two together
// by adding up sizes and comparing the sum with the next offset. Rates pass through MoxFps first,
// so the expected numbers belong to the value it returns. The table's 7056 bytes for a frame at 25
// fps make the shared kBps 176400.
constexpr std::int32_t kBps = MoxAudioFormat::kRenderBytesPerSecond;
constexpr std::int64_t kInt32Max = 2147483647;

TEST(AudioBytes, OffsetsAtTheRateEdges) {
    struct Case {
        const char* name;
        std::int64_t frame;
        MoxRational rate;
        // At 30000/1001 a frame is 176400 * 1001 / 30000 = 5885.88 bytes, which gives 5884, a
        // multiple of 4. For frame 2147483647 the exact fraction would give 12639831048204; the
        // table's 12639831106868 matches the rate rounded to single precision, so a change in that
        // precision shows up here.
        std::int64_t offset;
    } cases[] = {
        {"frame 0", 0, {25, 1}, 0},
        {"one frame at 25 fps", 1, {25, 1}, 7056},
        {"one frame at 30000/1001, rounded down to a sample pair", 1, {30000, 1001}, 5884},
        {"the first offset past int32 at 25 fps", 304349, {25, 1}, 2147486544},
        {"the last int32 frame at 25 fps", kInt32Max, {25, 1}, 15152644613232},
        {"the last int32 frame at 30000/1001", kInt32Max, {30000, 1001}, 12639831106868},
        {"rate 0, frame 0 (0 / 0)", 0, {0, 1}, 0},
        {"rate 0, frame 1", 1, {0, 1}, 0},
        {"negative rate", 3, {-25, 1}, 0},
        {"rate 1/0 (infinite)", 5, {1, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoxAudioBytes::FrameOffset(c.frame, kBps, MoxFps(c.rate)), c.offset) << c.name;
}

TEST(AudioBytes, FrameBytesAtTheRateEdges) {
    struct Case {
        const char* name;
        std::int64_t frame;
        MoxRational rate;
        std::int32_t bps;
        // A size is the next offset minus this one: at 30000/1001 frame 1 runs from 5884 to 11772,
        // hence 5888. The last int32 frame therefore needs the offset of frame 2147483648, a
        // number no int32 holds.
        std::int32_t bytes;
    } cases[] = {
        {"25 fps", 3, {25, 1}, kBps, 7056},
        {"30000/1001, short frame", 0, {30000, 1001}, kBps, 5884},
        {"30000/1001, long frame", 1, {30000, 1001}, kBps, 5888},
        {"across the int32 edge at 25 fps", 304348, {25, 1}, kBps, 7056},
        {"the last int32 frame at 25 fps", kInt32Max, {25, 1}, kBps, 7056},
        {"the last int32 frame at 30000/1001", kInt32Max, {30000, 1001}, kBps, 5884},
        {"the frame before it", kInt32Max - 1, {30000, 1001}, kBps, 5888},
        {"rate 0, frame 0: no sound, not all of it", 0, {0, 1}, kBps, 0},
        {"negative rate", 2, {-25, 1}, kBps, 0},
        {"rate 0, later frames", 7, {0, 1}, kBps, 0},
        {"rate 1/0 (infinite)", 5, {1, 0}, kBps, 0},
        {"no bytes a second", 5, {25, 1}, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MoxAudioBytes::FrameBytes(c.frame, c.bps, MoxFps(c.rate)), c.bytes) << c.name;
}

TEST(AudioBytes, ConsecutiveFramesCoverTheOffsetsWithoutGapOrOverlap) {
    for (MoxRational rate : {MoxRational{25, 1}, MoxRational{30000, 1001}, MoxRational{24000, 1001}}) {
        const double fps = MoxFps(rate);
        // The second start takes the 25 fps run across the int32 edge at frame 304349; the third
        // ends on the offset of frame 2147483647.
        for (std::int64_t first : {std::int64_t{0}, std::int64_t{304300}, kInt32Max - 100}) {
            std::int64_t offset = MoxAudioBytes::FrameOffset(first, kBps, fps);
            for (std::int64_t f = first; f < first + 100; ++f) {
                const std::int32_t bytes = MoxAudioBytes::FrameBytes(f, kBps, fps);
                ASSERT_EQ(bytes % 4, 0) << rate.num << " frame " << f;
                offset += bytes;
                // Comparing after each frame stops the test at the first one that breaks the
                // chain.
                ASSERT_EQ(offset, MoxAudioBytes::FrameOffset(f + 1, kBps, fps)) << rate.num << " frame " << f;
            }
        }
    }
}

}  // namespace
