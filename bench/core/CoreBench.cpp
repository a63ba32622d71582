// Per-call cost of the conversions a render makes every frame, of a log statement
// below the threshold, and of creating a runtime object by class identifier.
#include <benchmark/benchmark.h>
#include "mox/Mox.h"

namespace {

const double kFps = MoxFps({30000, 1001});

void FrameToTime(benchmark::State& state) {
    std::int32_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrameNumberToPTS(frame, kFps));
        // The step changes the argument on each pass, and the remainder keeps it in range:
        // 9,999,999 + 7919 gives 10,007,918, which wraps to 7918, so the 32-bit sum cannot
        // overflow.
        frame = (frame + 7919) % 10000000;
    }
}
BENCHMARK(FrameToTime);

void TimeToFrame(benchmark::State& state) {
    std::int64_t pts = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PTSToFrameNumber(pts, kFps));
        // The braces widen the product to 64 bits before it is formed: 333667 * 7919 is
        // 2,642,308,973, more than a 32-bit int holds.
        pts = (pts + std::int64_t{333667} * 7919 + 13) % 3336670000000;
    }
}
BENCHMARK(TimeToFrame);

void DisabledLogStatement(benchmark::State& state) {
    // The default logger keeps this threshold after the benchmark ends, so code that runs later in
    // the process logs at it too.
    MoxGetDefaultLogger()->SetThreshold(MoxLogLevel::kError);
    int value = 0;
    for (auto _ : state) {
        MOX_LOG(MoxLogLevel::kInfo, L"seek to %d of %s", ++value, L"clip.mp4");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(DisabledLogStatement);

void CreateRuntimeObject(benchmark::State& state) {
    for (auto _ : state) {
        IUnknown* object = nullptr;
        // On failure the loop is left before Release, because object may still be null.
        if (FAILED(MoxCommon::GetInterface(CLSID_MoxPropertyStore, nullptr, 1, IID_IMoxProperties,
                                           reinterpret_cast<void**>(&object)))) {
            state.SkipWithError("the property store cannot be created");
            break;
        }
        object->Release();
    }
}
BENCHMARK(CreateRuntimeObject);

}  // namespace

BENCHMARK_MAIN();
