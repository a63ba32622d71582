// Loading documents of 10k and 100k keys or clips: the store's inserts, the property
// service's copy and the timeline's appends must grow linearly, not quadratically.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "mox/IMoxDocument.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"

namespace {

template <class T>
CMoxComPtr<T> Create(const CLSID& clsid, const IID& iid) {
    // The HRESULT is dropped, so a failed creation shows only as an empty pointer; Loaded tests
    // for that before it uses the document.
    CMoxComPtr<T> object;
    MoxCommon::GetInterface(clsid, nullptr, 0, iid, object.OutVoid());
    return object;
}

std::wstring GuidText(const GUID& id) {
    // StringFromGUID2 writes 38 characters, braces and hyphens included, plus the terminating
    // null.
    wchar_t text[39];
    StringFromGUID2(id, text, 39);
    return text;
}

// Key and text go into the markup unescaped, so neither may hold a quote, an ampersand or an angle
// bracket. The callers pass only dotted names, digits and one range text.
std::wstring Property(const std::wstring& key, const wchar_t* type, const std::wstring& text) {
    return L"<property key=\"" + key + L"\" type=\"" + type + L"\" text=\"" + text + L"\"/>";
}

std::wstring Keys(std::int64_t count) {
    std::wstring body;
    // The index makes each key distinct, so reading the set inserts count keys and does not
    // overwrite one again and again.
    for (std::int64_t i = 0; i < count; ++i)
        body += Property(L"Bench.kKey" + std::to_wstring(i), L"int", std::to_wstring(i));
    return body;
}

std::wstring TimelineOpen() {
    return L"<timeline clsid=\"" + GuidText(CLSID_MoxTimeline) + L"\" iid=\"" + GuidText(IID_IMoxTimelineBase) + L"\">";
}

/// Clips of ten frames each, one after the other, as a saved plain timeline lists them.
std::wstring Clips(std::int64_t count) {
    std::wstring body = L"<clips>";
    // Positions step by the clip length: clip 2 starts at frame 20 and its range 0 to 9 fills
    // frames 20 to 29, so clip 3 follows at 30 without a gap.
    for (std::int64_t i = 0; i < count; ++i)
        body += TimelineOpen() + Property(L"Render.kRender_Position", L"int", std::to_wstring(i * 10)) +
                Property(L"Render.kRender_RangFrameNumber", L"MoxRange", L"Start:0, End:9") + L"</timeline>";
    return body + L"</clips>";
}

std::wstring Document(const std::wstring& body) { return L"<moxdocument version=\"1\">" + body + L"</moxdocument>"; }

CMoxComPtr<IMoxXmlDocument> Loaded(const std::wstring& text, benchmark::State& state) {
    auto document = Create<IMoxXmlDocument>(CLSID_MoxXmlDocument, IID_IMoxXmlDocument);
    // SkipWithError does not leave this function. It makes the caller's range-for run zero passes,
    // so returning a document that failed to load is harmless to the timed code.
    if (!document || FAILED(document->LoadXml(text.c_str()))) state.SkipWithError("the document does not load");
    return document;
}

void BM_ReadPropertySet(benchmark::State& state) {
    const auto document = Loaded(Document(L"<properties>" + Keys(state.range(0)) + L"</properties>"), state);
    const auto serializer = Create<IMoxTimelineSerializer>(CLSID_MoxTimelineSerializer, IID_IMoxTimelineSerializer);
    for (auto _ : state) {
        // Declared inside the loop, so that a pass starts with an empty pointer and drops its
        // result at the end. The release is therefore part of the measured time.
        CMoxComPtr<IMoxProperties> read;
        if (FAILED(serializer->ReadProperties(read.Out(), document.Get())))
            state.SkipWithError("ReadProperties failed");
    }
    // Counting keys makes growth readable: with linear cost the items per second stay about level
    // from 10000 to 100000 keys, while quadratic cost would cut them to about a tenth.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadPropertySet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// Reads a plain timeline document of the given body (its properties and clips) again and again.
void ReadTimeline(benchmark::State& state, const std::wstring& body) {
    // Building and parsing the text happen before the loop, so only Read is timed. The body must
    // hold state.range(0) keys or clips, since that number is used for the item rate below.
    const auto document = Loaded(Document(TimelineOpen() + body + L"</timeline>"), state);
    const auto serializer = Create<IMoxTimelineSerializer>(CLSID_MoxTimelineSerializer, IID_IMoxTimelineSerializer);
    for (auto _ : state) {
        CMoxComPtr<IUnknown> read;
        if (FAILED(serializer->Read(read.Out(), document.Get()))) state.SkipWithError("Read failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadTimelineKeys(benchmark::State& state) { ReadTimeline(state, Keys(state.range(0))); }
BENCHMARK(BM_ReadTimelineKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadTimelineClips(benchmark::State& state) { ReadTimeline(state, Clips(state.range(0))); }
BENCHMARK(BM_ReadTimelineClips)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// The plain timeline lives in the filters module: registered into a private hive.
bool RegisterFilters(std::string* hive) {
#ifdef LOADING_BENCH_FILTERS_PATH
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/loading-bench-XXXXXX";
    if (!mkdtemp(folder)) return false;
    *hive = std::string(folder) + "/registry.db";
    // Set before the module is loaded and registered, so that the private file is already named
    // when registration runs.
    setenv("MOX_REGISTRY", hive->c_str(), 1);
    void* module = dlopen(LOADING_BENCH_FILTERS_PATH, RTLD_NOW | RTLD_LOCAL);  // kept for the process
    // A module that fails to load leaves this null, as does a missing export, and the return below
    // then yields false without a call.
    auto* registerServer = module ? reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer")) : nullptr;
    return registerServer && SUCCEEDED(registerServer());
#else
    (void)hive;
    return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::string hive;
    // Not fatal: the property set benchmark reads a document without a timeline, so the run goes
    // on.
    if (!RegisterFilters(&hive)) std::fprintf(stderr, "the plain timeline is not available: its benchmarks fail\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The path is filled in as soon as the folder exists, even if registration fails later, so
    // cleanup tests the path and not the result. The file goes first because rmdir removes only an
    // empty folder.
    if (!hive.empty()) {
        std::remove(hive.c_str());
        rmdir(hive.substr(0, hive.rfind('/')).c_str());
    }
    return 0;
}
