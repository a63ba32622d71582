// What composing one 1920x1080 frame costs in pixel work, against the machine's own
// memory bandwidth: the video render's sequence (fill the own frame, copy clip 1, blend
// clip 2 over it, scale into the region, copy the region into the target), then the
// pieces alone, and a memcpy of one picture for reference.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>
#include "PixelTestUtil.h"
#include "pixel/BlendKernels.h"

using namespace pixeltest;

namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::int64_t kPictureBytes = std::int64_t{kWidth} * kHeight * 4;
// Bytes read plus bytes written per composed frame: fill writes 1 picture; copy reads
// and writes 1 each; blend reads 2 and writes 1; the same-size scale and the last copy
// read and write 1 each.
constexpr std::int64_t kComposeBytes = kPictureBytes * (1 + 2 + 3 + 2 + 2);

// A picture of partial alphas only, so no opaque or transparent short cut is taken.
void TranslucentPicture(IMoxImage* image, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (std::int32_t y = 0; y < image->GetHeight(); ++y)
        for (std::int32_t x = 0; x < image->GetWidth(); ++x) {
            const std::uint32_t a = 1 + rng() % 254;
            Pixel(image, x, y) = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        }
}

void Report(benchmark::State& state, std::int64_t bytesPerFrame) {
    state.SetItemsProcessed(state.iterations());  // items/s = frames per second
    state.SetBytesProcessed(state.iterations() * bytesPerFrame);
    state.counters["bytes/frame"] = static_cast<double>(bytesPerFrame);
}

void BM_ComposeTwoClips(benchmark::State& state) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    auto post = Make<IMoxPostProcess>(CLSID_MoxVideoPostProcess, IID_IMoxPostProcess);
    auto request = Make<IMoxPostRequest>(CLSID_MoxPostRequest, IID_IMoxPostRequest);
    auto own = VideoFrame(kWidth, kHeight), region = VideoFrame(kWidth, kHeight), target = VideoFrame(kWidth, kHeight);
    auto clip1 = Image(kWidth, kHeight), clip2 = Image(kWidth, kHeight);
    Pattern(clip1.Get(), 1);
    TranslucentPicture(clip2.Get(), 2);
    auto ownImage = ImageOf(own.Get()), regionImage = ImageOf(region.Get()), targetImage = ImageOf(target.Get());
    for (auto _ : state) {
        ownImage->Fill(0xFF000000u);
        proc->Copy(ownImage.Get(), clip1.Get(), 0, 0, kWidth, kHeight, 0);
        proc->Blend(ownImage.Get(), clip2.Get(), 0, 0, kWidth, kHeight, 0, 0);
        request->SetSourceFrame(own);
        request->SetRegionFrame(region);
        post->Prepare(request.Get());
        post->Process(request.Get());
        proc->Copy(targetImage.Get(), regionImage.Get(), 0, 0, kWidth, kHeight, 0);
        request->EndFrame();
        benchmark::DoNotOptimize(targetImage->GetBits());
        benchmark::ClobberMemory();
    }
    Report(state, kComposeBytes);
}
BENCHMARK(BM_ComposeTwoClips)->Unit(benchmark::kMillisecond);

// One picture copied (8.3 MB, source and copy fit the last-level cache together).
void BM_MemcpyPicture(benchmark::State& state) {
    std::vector<std::uint8_t> from(kPictureBytes, 1), to(kPictureBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    Report(state, 2 * kPictureBytes);
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond);

// The composing sequence's traffic moved by memcpy alone: five picture copies per frame
// (82.9 MB read and written) over five pictures, the working set of the sequence, which
// is larger than the last-level cache. This is the bandwidth the sequence is set against.
void BM_MemcpyComposeTraffic(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> pictures(5, std::vector<std::uint8_t>(kPictureBytes, 1));
    for (auto _ : state) {
        for (std::size_t i = 0; i < pictures.size(); ++i)
            std::memcpy(pictures[(i + 1) % pictures.size()].data(), pictures[i].data(), kPictureBytes);
        benchmark::ClobberMemory();
    }
    Report(state, 5 * 2 * kPictureBytes);
}
BENCHMARK(BM_MemcpyComposeTraffic)->Unit(benchmark::kMillisecond);

void BM_BlendPicture(benchmark::State& state) {
    const auto isa = static_cast<moxrt::PixelIsa>(state.range(0));
    moxrt::BlendRowFunction blend = moxrt::BlendRowFor(isa);
    if (!blend) {
        state.SkipWithError("not on this processor");
        return;
    }
    auto dst = Image(kWidth, kHeight), src = Image(kWidth, kHeight);
    Pattern(dst.Get(), 3);
    TranslucentPicture(src.Get(), 4);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kHeight; ++y) blend(&Pixel(dst.Get(), 0, y), &Pixel(src.Get(), 0, y), kWidth);
        benchmark::ClobberMemory();
    }
    Report(state, 3 * kPictureBytes);
}
BENCHMARK(BM_BlendPicture)->ArgName("isa(0=scalar,1=sse2,2=avx2)")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ScalePicture(benchmark::State& state) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    const auto sw = static_cast<std::int32_t>(state.range(0)), sh = static_cast<std::int32_t>(state.range(1));
    const auto dw = static_cast<std::int32_t>(state.range(2)), dh = static_cast<std::int32_t>(state.range(3));
    auto src = Image(sw, sh), dst = Image(dw, dh);
    Pattern(src.Get(), 5);
    for (auto _ : state) {
        proc->Scale(dst.Get(), src.Get());
        benchmark::ClobberMemory();
    }
    Report(state, std::int64_t{sw} * sh * 4 + std::int64_t{dw} * dh * 4);
}
BENCHMARK(BM_ScalePicture)
    ->ArgNames({"sw", "sh", "dw", "dh"})
    ->Args({1920, 1080, 1920, 1080})
    ->Args({1920, 1080, 1280, 720})
    ->Args({1280, 720, 1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_CrossFadePicture(benchmark::State& state) {
    auto transition = Make<IMoxTransition>(CLSID_MoxTransition, IID_IMoxTransition);
    transition->SetId(L"crossfade");
    transition->SetFrameCount(25);
    transition->SetCurrentFrame(12);
    auto target = Image(kWidth, kHeight), region = Image(kWidth, kHeight);
    Pattern(target.Get(), 6);
    Pattern(region.Get(), 7);
    for (auto _ : state) {
        transition->Compose(target.Get(), region.Get(), target.Get());
        benchmark::ClobberMemory();
    }
    Report(state, 3 * kPictureBytes);
}
BENCHMARK(BM_CrossFadePicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
