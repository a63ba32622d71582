// The property store's single-thread paths: SetInt/GetInt and SetRange/GetRange on a
// store that holds a render's worth of keys.
#include <benchmark/benchmark.h>
#include <string>
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

namespace {

constexpr const wchar_t* kKey = L"Render.kRender_RangFrameNumber";

CMoxComPtr<IMoxProperties> FilledStore() {
    // Detach gives up the reference and Attach takes it over, so ownership moves without an extra
    // count.
    auto store = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
    // These 60 names all differ from kKey, so lookups run against a store of 61 keys.
    for (int i = 0; i < 60; ++i) store->SetInt((L"Render.kKey" + std::to_wstring(i)).c_str(), i);
    // kKey exists before any timing starts, so the set benchmarks measure writing to a present key
    // and not the first insert.
    store->SetInt(kKey, 1);
    store->SetRange(kKey, MoxRange{0, 100});
    return store;
}

void BM_SetInt(benchmark::State& state) {
    const auto store = FilledStore();
    std::int32_t n = 0;
    // The value changes on each pass, so no write repeats the one before it.
    for (auto _ : state) benchmark::DoNotOptimize(store->SetInt(kKey, ++n));
}
BENCHMARK(BM_SetInt);

void BM_GetInt(benchmark::State& state) {
    const auto store = FilledStore();
    // FilledStore last wrote a range under this key, so an int is stored again before GetInt is
    // timed.
    store->SetInt(kKey, 123456);
    std::int32_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->GetInt(kKey, &v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_GetInt);

void BM_SetRange(benchmark::State& state) {
    const auto store = FilledStore();
    std::int32_t n = 0;
    for (auto _ : state) {
        ++n;
        // Both ends move with n: the first pass writes 1 to 251, the second 2 to 252.
        benchmark::DoNotOptimize(store->SetRange(kKey, MoxRange{n, n + 250}));
    }
}
BENCHMARK(BM_SetRange);

void BM_GetRange(benchmark::State& state) {
    const auto store = FilledStore();
    store->SetRange(kKey, MoxRange{-1000, 250000});
    MoxRange r{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->GetRange(kKey, &r));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GetRange);

}  // namespace

BENCHMARK_MAIN();
