// Fuzz target: mutated container bytes, served from memory through a custom I/O
// context, are probed, and their first video and audio streams decoded (a bounded
// number of pictures and sound chunks per input, with seeks picked by the input).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include "media/AudioDecoder.h"
#include "media/FileProbe.h"
#include "media/MediaInput.h"
#include "media/Scaler.h"
#include "media/VideoDecoder.h"

using namespace moxrt::media;

namespace {

constexpr int kMaxPictures = 24;
constexpr int kMaxSoundReads = 16;

// The codec parameters are borrowed from probe, which the caller keeps open during the call.
// firstVideo indexes the described streams, whereas d.index addresses the container's own.
void DecodeVideo(const MediaSource& source, const FileDesc& file, AVFormatContext* probe, const std::uint8_t* data,
                 std::size_t size) {
    const StreamDesc& d = file.streams[static_cast<std::size_t>(file.firstVideo)];
    VideoDecoder video;
    AVRational rate{static_cast<int>(d.rate.num), static_cast<int>(d.rate.den)};
    DecoderSource from;
    from.source = source;
    from.index = d.index;
    from.params = probe->streams[d.index]->codecpar;
    if (video.Open(from, file.timeZero, rate, nullptr) < 0) return;
    // Declared after video, so it is destroyed before the decoder whose lease it points to.
    StreamLease::Use use(&video.Lease(), StreamPool::Use::kRead);
    if (video.Ensure(nullptr) < 0) return;
    std::vector<std::uint8_t> rows(40 * 30 * 4);
    Scaler scaler;
    for (int i = 0; i < kMaxPictures; ++i) {
        // After twelve frames in order, input bytes pick targets from 0 to 63, backwards too: byte
        // 200 asks for frame 8. The size test keeps the modulo from dividing by zero.
        int frame = i < 12 || size == 0 ? i : data[i % size] % 64;  // sequential, then jumps
        if (video.Show(frame) < 0) break;
        // Each row of the 40 x 30 target takes 160 bytes, which fills the 4800-byte buffer
        // exactly.
        if (const AVFrame* picture = video.Picture()) scaler.Convert(picture, BgraTarget{rows.data(), 160, 40, 30});
    }
}

void DecodeAudio(const MediaSource& source, const FileDesc& file, AVFormatContext* probe, const std::uint8_t* data,
                 std::size_t size) {
    const StreamDesc& d = file.streams[static_cast<std::size_t>(file.firstAudio)];
    AudioDecoder audio;
    if (audio.Open(source, d.index, probe->streams[d.index]->codecpar, file.timeZero, nullptr, nullptr) < 0) return;
    std::vector<std::uint8_t> chunk(7056);
    for (int i = 0; i < kMaxSoundReads; ++i) {
        // Eight adjoining chunks come first, then jumps to chunk starts up to 31 x 7056 = 218736,
        // which may lie past the end of the sound.
        std::int64_t offset = i < 8 || size == 0 ? i * 7056 : (data[i % size] % 32) * 7056;
        if (audio.Read(offset, 7056, chunk.data()) < 0) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MediaSource source;
    // The input is copied into shared storage, so the probe and the decoders opened from this
    // source do not depend on the fuzzer's own buffer.
    source.bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    MediaInput probe;
    if (probe.Open(source, true, nullptr) < 0) return 0;
    FileDesc file = DescribeFile(probe.Get());
    // A negative index means there is no stream of that kind, so it must be ruled out before it is
    // cast to an unsigned subscript.
    if (file.firstVideo >= 0) DecodeVideo(source, file, probe.Get(), data, size);
    if (file.firstAudio >= 0) DecodeAudio(source, file, probe.Get(), data, size);
    return 0;
}
