// Decoders taking their pictures from the process's picture pool give the bytes the
// default allocator gives, frame by frame, for odd sizes, high bit depths and chroma
// layouts; formats the pool does not lay out (palettes) go to the default allocator; and
// pictures let go come back as the next pictures' memory.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "../support/TestFixture.h"
#include "cache/PicturePool.h"
#include "media/AvUtil.h"
#include "media/PictureBuffers.h"
extern "C" {
#include <libavutil/imgutils.h>
}

namespace {
using namespace moxrt::media;

// The files, made by the fixture script (media/buffers/).
struct Case {
    const char* name;
    const char* file;
    bool pooled;  // the pool lays these pictures out (not the default allocator)
};
const Case kCases[] = {
    {"h264 odd size, frame threads", "a.mp4", true},
    {"hevc 10-bit", "b.mkv", true},
    {"prores 4:2:2 10-bit", "c.mov", true},
    {"ffv1 4:4:4 with alpha", "d.mkv", true},
    {"png palette", "e.mkv", false},
};

// Every picture of the file's video, each packed without padding.
std::vector<std::vector<std::uint8_t>> Decode(const std::string& path, bool pool, bool* allPooled) {
    std::vector<std::vector<std::uint8_t>> pictures;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return pictures;
    FormatPtr format(raw);
    avformat_find_stream_info(format.get(), nullptr);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return pictures;
    const AVCodecParameters* par = format->streams[index]->codecpar;
    CodecPtr codec(avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)));
    avcodec_parameters_to_context(codec.get(), par);
    codec->thread_count = 4;
    if (pool) UsePicturePool(codec.get());
    if (avcodec_open2(codec.get(), codec->codec, nullptr) < 0) return pictures;
    PacketPtr packet = NewPacket();
    FramePtr frame = NewFrame();
    *allPooled = true;
    const auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            const auto fmt = static_cast<AVPixelFormat>(frame->format);
            const int size = av_image_get_buffer_size(fmt, frame->width, frame->height, 1);
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
            av_image_copy_to_buffer(bytes.data(), size, frame->data, frame->linesize, fmt, frame->width, frame->height,
                                    1);
            pictures.push_back(std::move(bytes));
            // A pooled picture is one block for all planes.
            *allPooled = *allPooled && frame->buf[0] && !frame->buf[1];
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return pictures;
}

TEST(PictureBuffers, PooledPicturesAreTheBytesOfTheDefaultAllocator) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = moxtest::FixtureIn("media", std::string("buffers/") + c.file);
        bool pooled = false, unused = false;
        const moxrt::cache::PoolStatistics before = moxrt::cache::PicturePool::Process().Statistics();
        const auto fresh = Decode(path, false, &unused);
        const auto mine = Decode(path, true, &pooled);
        const moxrt::cache::PoolStatistics after = moxrt::cache::PicturePool::Process().Statistics();
        ASSERT_EQ(fresh.size(), 20u);
        ASSERT_EQ(mine.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(mine[i] == fresh[i]) << "picture " << i;
        EXPECT_EQ(pooled, c.pooled);
        const std::uint64_t taken = (after.fresh + after.reused) - (before.fresh + before.reused);
        if (c.pooled) {
            // Twenty pictures let go one after another: once the decoder's threads and
            // references are served, the next pictures come from blocks let go before.
            EXPECT_GE(taken, fresh.size());
            EXPECT_GT(after.reused - before.reused, 0u);
            EXPECT_LT(after.fresh - before.fresh, taken);
        } else {
            EXPECT_EQ(taken, 0u);
        }
    }
}

}  // namespace
