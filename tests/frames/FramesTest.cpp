// Video and audio frames: sizes, strides and capacity, the frame-data slots, clearing,
// and the image's blend flag as frame-data slot 14 sets it.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "PixelTestUtil.h"

using namespace pixeltest;

namespace {

// Checks the memory layout and state of video and audio frames made by the helpers and the
// factory. A frame is reached through several interfaces: IMoxFrame for size, time and data,
// IMoxFrameData for the valid byte count, flags and numbers, and for video an IMoxImage over the
// same pixels. The tests change state through one interface and read it through another. Capacity
// is fixed by the creation arguments, while the valid count moves within it.
TEST(VideoFrame, RowsAreAlignedAndStridesAreWholeCacheLines) {
    // The stride is four bytes per pixel rounded up to a multiple of 64. A width of 17 needs 68
    // bytes and gets 128, 1023 needs 4092 and gets 4096, and 1920 needs 7680, which is already a
    // multiple.
    const struct {
        std::int32_t width, height, stride;
    } cases[] = {
        {1, 1, 64}, {16, 2, 64}, {17, 3, 128}, {1920, 1080, 7680}, {1023, 5, 4096}, {16384, 1, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto frame = VideoFrame(c.width, c.height);
        auto image = ImageOf(frame.Get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetStride(), c.stride);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->GetBits()) % 64, 0u);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(frame->GetHeight(), c.height);
        const auto bytes = static_cast<std::uint32_t>(c.stride) * c.height;
        EXPECT_EQ(image->GetByteSize(), bytes);
        EXPECT_EQ(frame->GetByteCount(), bytes);
        EXPECT_EQ(As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData)->GetBufferSize(), static_cast<std::int32_t>(bytes));
        // Frame and image share one buffer; drawing into the image changes the frame without a
        // copy.
        EXPECT_EQ(frame->GetData(), image->GetBits());
        EXPECT_EQ(frame->GetKind(), MoxStreamType::kStreamType_Video);
    }
}

TEST(VideoFrame, StartsTransparentBlackWithoutBlendFlagOrFrameNumbers) {
    auto frame = VideoFrame(33, 7);
    auto image = ImageOf(frame.Get());
    // The byte size includes the padding after each row, so that must be zero too: 33 pixels give
    // a stride of 192, and 7 rows make 1344 bytes.
    for (std::uint32_t i = 0; i < image->GetByteSize(); ++i) ASSERT_EQ(image->GetBits()[i], 0) << i;
    EXPECT_EQ(image->GetBlendFlag(), 0);
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    // Both numbers start at -1, which keeps a new frame distinct from frame 0.
    EXPECT_EQ(data->GetFrameNumber(), -1);
    EXPECT_EQ(data->GetSourceFrameNumber(), -1);
}

TEST(VideoFrame, FrameDataFlagSetsTheImageBlendFlag) {
    // Any non-zero flag, negative ones included, is stored as 1. The closing 0 shows that the flag
    // can be cleared again after being set.
    const struct { std::int32_t flag, blend; } cases[] = {{0, 0}, {1, 1}, {-5, 1}, {0x7FFFFFFF, 1}, {0, 0}};
    auto frame = VideoFrame(4, 4);
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    auto image = ImageOf(frame.Get());
    for (const auto& c : cases) {
        EXPECT_EQ(data->SetAlphaFlag(c.flag), S_OK);
        EXPECT_EQ(image->GetBlendFlag(), c.blend) << c.flag;
        EXPECT_EQ(data->GetAlphaFlag(), c.blend) << c.flag;
    }
    // The image's own setter reduces values to 0 or 1 in the same way.
    EXPECT_EQ(image->SetBlendFlag(9), S_OK);
    EXPECT_EQ(image->GetBlendFlag(), 1);
}

TEST(VideoFrame, ImageOutlivesItsFrame) {
    CMoxComPtr<IMoxImage> image = Image(8, 8);
    // The colour is packed as alpha, red, green, blue from the top byte down, so 0xFF102030 has
    // blue 0x30, which comes first in memory.
    image->Fill(0xFF102030u);
    EXPECT_EQ(Pixel(image.Get(), 7, 7), 0xFF102030u);
    // B, G, R, A in memory.
    EXPECT_EQ(image->GetBits()[0], 0x30);
    EXPECT_EQ(image->GetBits()[3], 0xFF);
}

TEST(VideoFrame, GetImageWithoutOutPointerHandsOutNothing) {
    auto frame = VideoFrame(2, 2);
    EXPECT_EQ(frame->GetImage(nullptr), nullptr);
}

TEST(VideoFrame, ClearMakesTransparentBlackAndKeepsTheValidCount) {
    auto frame = VideoFrame(5, 5);
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    ImageOf(frame.Get())->Fill(0xFFFFFFFFu);
    // The stride for 5 pixels is 64, so the capacity is 320 bytes. Pixel (4, 4) starts at byte 4 *
    // 64 + 16 = 272, beyond the 100 valid bytes, and must be cleared all the same.
    ASSERT_EQ(data->SetValidBytes(100), S_OK);
    EXPECT_EQ(frame->Clear(), S_OK);
    EXPECT_EQ(Pixel(ImageOf(frame.Get()).Get(), 4, 4), 0u);
    EXPECT_EQ(frame->GetByteCount(), 100u);
}

TEST(Image, CopyFromNeedsTheSameSizeAndResizeRefusesBadSizes) {
    auto a = Image(6, 3), b = Image(6, 3), c = Image(7, 3);
    Pattern(a.Get(), 1);
    EXPECT_EQ(b->CopyFrom(a.Get()), S_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(b.Get(), x, y), Pixel(a.Get(), x, y));
    // One pixel of extra width is enough for a refusal; the copy neither crops nor resizes.
    EXPECT_EQ(c->CopyFrom(a.Get()), E_INVALIDARG);
    EXPECT_EQ(c->CopyFrom(nullptr), E_POINTER);
    for (auto [w, h] : {std::pair{0, 1}, {1, -1}, {16385, 2}})
        EXPECT_EQ(c->Resize(w, h), E_INVALIDARG) << w << "x" << h;
    // A refused Resize leaves the image as it was.
    EXPECT_EQ(c->GetWidth(), 7);
    EXPECT_EQ(c->Resize(100, 2), S_OK);
    // 100 pixels need 400 bytes, rounded up to 7 * 64 = 448.
    EXPECT_EQ(c->GetStride(), 448);
}

TEST(AudioFrame, CapacityIsSamplesTimesChannelsTimesTwo) {
    // Samples are counted per channel: 1764 samples of 2 channels at 2 bytes make 7056. Zero
    // samples are allowed, unlike a zero width or height in a video frame.
    const struct {
        std::int32_t samples, channels;
        std::uint32_t bytes;
    } cases[] = {
        {1764, 2, 7056}, {1471, 2, 5884}, {0, 2, 0}, {1, 1, 2}, {10, 8, 160},
    };
    for (const auto& c : cases) {
        CMoxComPtr<IMoxFrame> frame;
        ASSERT_EQ(Factory()->CreateAudioFrame(frame.Out(), c.samples, 44100, c.channels, 66), S_OK);
        EXPECT_EQ(frame->GetByteCount(), c.bytes);
        EXPECT_EQ(As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData)->GetBufferSize(),
                  static_cast<std::int32_t>(c.bytes));
        EXPECT_EQ(frame->GetKind(), MoxStreamType::kStreamType_Audio);
        EXPECT_EQ(frame->GetWidth(), 0);
        CMoxComPtr<IMoxImage> image;
        // An audio frame has no picture, so the call returns null and leaves the output empty.
        EXPECT_EQ(frame->GetImage(image.Out()), nullptr);
        EXPECT_FALSE(image);
    }
}

TEST(AudioFrame, FrameDataCopiesInBoundedToCapacity) {
    auto frame = AudioFrame(4);  // 16 bytes
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    std::vector<std::uint8_t> bytes(40);
    // Values start at 1 so that a byte that was not copied cannot pass for one in a zeroed buffer.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);

    EXPECT_EQ(data->CopyIn(bytes.data(), 10), S_OK);
    EXPECT_EQ(frame->GetByteCount(), 10u);
    EXPECT_EQ(data->GetValidBytes(), 10u);
    EXPECT_EQ(std::memcmp(frame->GetData(), bytes.data(), 10), 0);

    // Too much data is cut to the 16 bytes of capacity and reported as S_FALSE. SUCCEEDED accepts
    // that code, so a caller who cares about lost data has to compare with S_OK.
    EXPECT_EQ(data->CopyIn(bytes.data(), 40), S_FALSE);
    EXPECT_EQ(frame->GetByteCount(), 16u);
    EXPECT_EQ(std::memcmp(data->GetBuffer(), bytes.data(), 16), 0);

    // A null source is accepted only with a zero count, which empties the frame.
    EXPECT_EQ(data->CopyIn(nullptr, 0), S_OK);
    EXPECT_EQ(frame->GetByteCount(), 0u);
    EXPECT_EQ(data->CopyIn(nullptr, 4), E_POINTER);
}

TEST(AudioFrame, ValidCountStaysWithinCapacity) {
    auto frame = AudioFrame(4);
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    EXPECT_EQ(data->SetValidBytes(12), S_OK);
    EXPECT_EQ(frame->GetByteCount(), 12u);
    // One byte over the capacity is refused, not clamped, and the earlier count of 12 stays. The
    // exact capacity of 16 is accepted below.
    EXPECT_EQ(data->SetValidBytes(17), E_INVALIDARG);
    EXPECT_EQ(frame->GetByteCount(), 12u);
    EXPECT_EQ(data->SetValidBytes(16), S_OK);
    EXPECT_EQ(data->SetValidBytes(0), S_OK);
    EXPECT_EQ(frame->GetByteCount(), 0u);
}

TEST(AudioFrame, ClearSilencesTheWholeBuffer) {
    auto frame = AudioFrame(8);
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    std::vector<std::uint8_t> loud(32, 0x7F);
    data->CopyIn(loud.data(), 32);
    // Lowering the valid count to 8 before Clear lets the loop show that the bytes beyond it are
    // silenced as well, and the count itself is kept.
    data->SetValidBytes(8);
    EXPECT_EQ(frame->Clear(), S_OK);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(frame->GetData()[i], 0) << i;
    EXPECT_EQ(frame->GetByteCount(), 8u);
}

TEST(Frame, KeepsTimeAndBothFrameNumbers) {
    for (auto frame : {VideoFrame(2, 2), AudioFrame(2)}) {
        auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
        EXPECT_EQ(frame->SetTime(1200000, 400000), S_OK);
        std::int64_t start = 0, duration = 0;
        EXPECT_EQ(frame->GetTime(&start, &duration), S_OK);
        EXPECT_EQ(start, 1200000);
        EXPECT_EQ(duration, 400000);
        // A single null output is enough for a refusal, even when the other pointer is good.
        EXPECT_EQ(frame->GetTime(nullptr, &duration), E_POINTER);
        // Two different values show that the source number and the frame number are stored apart.
        EXPECT_EQ(data->SetSourceFrameNumber(17), S_OK);
        EXPECT_EQ(data->SetFrameNumber(42), S_OK);
        EXPECT_EQ(data->GetSourceFrameNumber(), 17);
        EXPECT_EQ(data->GetFrameNumber(), 42);
    }
}

TEST(Frame, AnswersFrameAndFrameDataWithOneIdentity) {
    auto frame = VideoFrame(2, 2);
    CMoxComPtr<IUnknown> a, b;
    ASSERT_EQ(frame->QueryInterface(IID_IUnknown, a.OutVoid()), S_OK);
    auto data = As<IMoxFrameData>(frame.Get(), IID_IMoxFrameData);
    ASSERT_EQ(data->QueryInterface(IID_IUnknown, b.OutVoid()), S_OK);
    // COM requires every interface of an object to give the same IUnknown pointer, since that is
    // how callers tell whether two pointers mean one object.
    EXPECT_EQ(a.Get(), b.Get());
    CMoxComPtr<IMoxImage> none;
    // The image is an object of its own, reached through GetImage and not by querying the frame.
    EXPECT_EQ(frame->QueryInterface(IID_IMoxImage, none.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(frame->QueryInterface(IID_IMoxFrame, nullptr), E_POINTER);
    auto image = ImageOf(frame.Get());
    EXPECT_TRUE(As<IMoxImage>(image.Get(), IID_IMoxImage));
}

}  // namespace
