// Large pictures are converted to BGRA in bands of rows on several threads: the bytes are
// those of the same conversion on one thread, for 8-bit 4:2:0, 10-bit 4:2:0, 10-bit 4:2:2
// and 8-bit 4:4:4, at the picture's size and scaled, into aligned and unaligned targets
// and turned upright.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "media/Scaler.h"
extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

using namespace moxrt::media;

namespace {

// A frame of reproducible noise is converted to BGRA twice, once by a single libswscale context
// and once through the Scaler, and the two results are compared byte for byte. Both conversions
// write into padded rows and then copy the picture into a tight buffer, so stride and alignment
// never enter the comparison. Noise is used because a row taken from the wrong place or filtered
// with the wrong neighbours would then almost surely change some bytes. The rotation test compares
// the same two paths, matching pixels through the half turn.
FramePtr NoisyFrame(AVPixelFormat format, int width, int height, unsigned seed) {
    FramePtr frame = NewFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    // The buffer is sized from the format, width and height, so these must be set before this
    // call.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    std::mt19937 random(seed);
    // Formats deeper than 8 bits keep each sample in a 16-bit word, so they are filled word by
    // word.
    const bool wide = av_pix_fmt_desc_get(format)->comp[0].depth > 8;
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        // Chroma rows are halved rounding up, which the double negation does: a height of 1080
        // gives 540, and 1079 would also give 540. For 4:2:2 and 4:4:4 the shift is 0 and chroma
        // keeps the full height.
        const int rows = p == 0 ? height : -((-height) >> av_pix_fmt_desc_get(format)->log2_chroma_h);
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* row = frame->data[p] + static_cast<std::ptrdiff_t>(y) * frame->linesize[p];
            if (wide) {
                auto* w = reinterpret_cast<std::uint16_t*>(row);
                // Samples run from 64 to 940, the limited range of 10-bit luma. The loop covers
                // the whole line size, so the padding holds noise too.
                for (int x = 0; x < frame->linesize[p] / 2; ++x) w[x] = static_cast<std::uint16_t>(64 + random() % 877);
            } else {
                // Samples run from 16 to 235, the limited range of 8-bit luma.
                for (int x = 0; x < frame->linesize[p]; ++x) row[x] = static_cast<std::uint8_t>(16 + random() % 220);
            }
        }
    }
    return frame;
}

// The reference: one libswscale context on the caller's thread, same settings, into
// aligned rows with room to spare.
std::vector<std::uint8_t> OneThread(const AVFrame* frame, int width, int height) {
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                     height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    EXPECT_TRUE(sws);
    // The source is BT.709 in limited range (0) and the output full range (1). Brightness is 0,
    // and contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    // The row size is rounded up to a multiple of 64 and given 64 bytes more: a width of 1917
    // needs 7668 bytes, which becomes 7680 and then 7744.
    const int stride = (width * 4 + 63) / 64 * 64 + 64;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(stride) * height + 64);
    // The start moves up to the next 64-byte boundary, by 63 bytes at most, which the extra 64
    // bytes of memory cover.
    std::uint8_t* rows = memory.data() + (64 - reinterpret_cast<std::uintptr_t>(memory.data()) % 64) % 64;
    std::uint8_t* dst[4] = {rows, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    std::vector<std::uint8_t> tight(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(&tight[static_cast<std::size_t>(y) * width * 4], rows + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    return tight;
}

// Converts through the Scaler into a target at `offset` bytes past a 64-byte boundary.
std::vector<std::uint8_t> Banded(Scaler& scaler, const AVFrame* frame, int width, int height, std::size_t offset) {
    // The offset also widens the stride. At 1920 pixels and offset 4 each row starts 4 bytes
    // further from a boundary than the one before, so many alignments occur in one picture.
    const int stride = width * 4 + static_cast<int>(offset);
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(stride) * height + 128);
    std::uint8_t* bits = memory.data() + (64 - reinterpret_cast<std::uintptr_t>(memory.data()) % 64) % 64 + offset;
    EXPECT_EQ(scaler.Convert(frame, BgraTarget{bits, stride, width, height}), S_OK);
    std::vector<std::uint8_t> tight(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(&tight[static_cast<std::size_t>(y) * width * 4], bits + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    return tight;
}

struct Case {
    AVPixelFormat format;
    int width, height;  // source
    int outW, outH;     // target
};

TEST(ScalerBands, GiveTheBytesOfOneThread) {
    // Besides same-size conversions there is a reduction to half and an enlargement to an odd
    // size, 1917x1079, whose rows cannot be split evenly.
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, 1920, 1080, 1920, 1080},     {AV_PIX_FMT_YUV420P10LE, 1920, 1080, 1920, 1080},
        {AV_PIX_FMT_YUV422P10LE, 1920, 1080, 1920, 1080}, {AV_PIX_FMT_YUV444P, 1280, 720, 1280, 720},
        {AV_PIX_FMT_YUV420P10LE, 3840, 2160, 1920, 1080}, {AV_PIX_FMT_YUV420P, 1280, 720, 1917, 1079},
        {AV_PIX_FMT_YUV420P, 3840, 2160, 3840, 2160},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        FramePtr frame = NoisyFrame(c.format, c.width, c.height, seed++);
        const std::vector<std::uint8_t> reference = OneThread(frame.get(), c.outW, c.outH);
        // One Scaler serves both offsets, so the second conversion also shows that nothing left
        // over from the first changes the result.
        Scaler scaler;
        for (std::size_t offset : {std::size_t{0}, std::size_t{4}}) {
            EXPECT_EQ(Banded(scaler, frame.get(), c.outW, c.outH, offset), reference)
                << av_get_pix_fmt_name(c.format) << " " << c.width << "x" << c.height << " to " << c.outW << "x"
                << c.outH << " offset " << offset;
        }
    }
}

TEST(ScalerBands, TurnedPicturesAreTheOneThreadPictureTurned) {
    FramePtr frame = NoisyFrame(AV_PIX_FMT_YUV420P10LE, 1920, 1080, 77);
    // A display matrix is 3 by 3 values of 32 bits, hence nine integers.
    AVFrameSideData* side = av_frame_new_side_data(frame.get(), AV_FRAME_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
    ASSERT_TRUE(side);
    av_display_rotation_set(reinterpret_cast<int32_t*>(side->data), 180);  // upside down
    // OneThread passes only the planes to libswscale and does not look at side data, so this
    // picture stays as stored.
    const std::vector<std::uint8_t> stored = OneThread(frame.get(), 1920, 1080);
    Scaler scaler;
    int w = 0, h = 0;
    scaler.UprightSize(frame.get(), &w, &h);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    // A half turn keeps the size, so the target is still 1920x1080. Pixels are then compared at
    // steps of 97 rows and 89 columns, which spreads the samples over the picture without checking
    // all two million.
    const std::vector<std::uint8_t> upright = Banded(scaler, frame.get(), w, h, 0);
    // Upright (x, y) is stored (w - 1 - x, h - 1 - y) for a half turn.
    for (int y = 0; y < h; y += 97)
        for (int x = 0; x < w; x += 89)
            ASSERT_EQ(std::memcmp(&upright[(static_cast<std::size_t>(y) * w + x) * 4],
                                  &stored[(static_cast<std::size_t>(h - 1 - y) * w + (w - 1 - x)) * 4], 4),
                      0)
                << x << "," << y;
}

}  // namespace
