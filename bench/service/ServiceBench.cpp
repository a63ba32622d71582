// SetProperties of a 60-key set through the property service: the ordered keys
// first, then the rest, each through the hooked write path with one handler bound.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "CUnknown.h"
#include "MoxService.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace {

// A concrete object around CMoxService, created without an outer unknown. It answers for the two
// interfaces the service offers and leaves other identifiers to the base class.
class BenchService : public scombase::CUnknown, public CMoxService {
public:
    BenchService() : scombase::CUnknown(nullptr) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // The cast picks the interface's own base subobject; with several bases its address can
        // differ from this.
        if (IsEqualIID(iid, IID_IMoxService)) return scombase::GetInterface(static_cast<IMoxService*>(this), out);
        if (IsEqualIID(iid, IID_IMoxProperties)) return scombase::GetInterface(static_cast<IMoxProperties*>(this), out);
        return scombase::CUnknown::NonDelegatingQueryInterface(iid, out);
    }
};

// Accepts any value and does no work, so the measured time is that of the write path and the call.
HRESULT Accept(void*, const wchar_t*, const CMoxValue&) { return S_OK; }

// 13 ordered keys and 47 further keys of mixed types.
CMoxComPtr<IMoxProperties> SixtyKeySource(std::vector<std::wstring>& names) {
    CMoxComPtr<IMoxProperties> source = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
    for (const wchar_t* key : g_orderedKeys) source->SetInt(key, 1);
    // The names go back to the caller, which binds a handler to each of them.
    for (int i = 0; i < 47; ++i) names.push_back(L"Bench.Key" + std::to_wstring(i));
    for (int i = 0; i < 47; ++i) {
        const wchar_t* key = names[static_cast<std::size_t>(i)].c_str();
        // The remainder spreads the types over indices 0 to 46: 12 ints, 12 rationals, 12
        // rectangles and 11 strings.
        switch (i % 4) {
            case 0: source->SetInt(key, i); break;
            case 1: source->SetRational(key, MoxRational{30000, 1001}); break;
            case 2: source->SetRectF(key, MoxRectF{0.f, 0.f, 1.f, 1.f}); break;
            default: source->SetString(key, L"C:/media/recording.mp4"); break;
        }
    }
    return source;
}

void BM_SetPropertiesSixtyKeys(benchmark::State& state) {
    auto* service = new BenchService();
    // This reference is given back by NonDelegatingRelease after the loop, so the service outlives
    // all timed passes.
    service->NonDelegatingAddRef();
    static_cast<IMoxService*>(service)->Init();
    std::vector<std::wstring> names;
    CMoxComPtr<IMoxProperties> source = SixtyKeySource(names);
    // Binding happens outside the timed loop. Accept ignores its context argument, so passing the
    // service has no effect on the result.
    for (const wchar_t* key : g_orderedKeys) service->AddHandler(key, &Accept, service);
    for (const std::wstring& key : names) service->AddHandler(key.c_str(), &Accept, service);
    for (auto _ : state) benchmark::DoNotOptimize(service->SetProperties(source.Get()));
    // 13 ordered plus 47 further keys; change this number together with SixtyKeySource.
    state.SetItemsProcessed(state.iterations() * 60);
    service->NonDelegatingRelease();
}
BENCHMARK(BM_SetPropertiesSixtyKeys);

}  // namespace

BENCHMARK_MAIN();
