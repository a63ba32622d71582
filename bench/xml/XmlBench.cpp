// The document paths a clone takes, on a property set the size of a timeline's (40
// values, two nested filter sets, one text that needs encoding): write, text, read.
#include <benchmark/benchmark.h>
#include <string>
#include "mox/IMoxDocument.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

namespace {

// Times three stages of a property set's trip through XML: writing it into a document, getting the
// document's text, and loading that text and reading a set back. One builder makes the same input
// for each benchmark, and the serializer and document are created once, outside the timed loop.
// The second and third benchmarks run the stages before theirs untimed, since they need a filled
// document or its text to start from.
CMoxComPtr<IMoxProperties> NewSet() {
    // Detach gives up the reference and Attach takes it over, so ownership moves from one pointer
    // to the other.
    return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
}

CMoxComPtr<IMoxProperties> TimelineSizedSet() {
    CMoxComPtr<IMoxProperties> set = NewSet();
    for (int i = 0; i < 30; ++i) set->SetInt((L"Render.kKey" + std::to_wstring(i)).c_str(), i * 1000);
    for (int i = 0; i < 8; ++i) set->SetRange((L"Render.kRange" + std::to_wstring(i)).c_str(), MoxRange{0, 99 + i});
    set->SetString(L"Base.kName", L"a name with <markup> & quotes \"");
    // The length is passed because a constructor given only the pointer would stop at the NUL and
    // keep 3 characters instead of 10.
    set->SetValue(L"raw", CMoxValue::FromText(L"std::wstring", std::wstring(L"nul\0inside", 10)));
    for (int i = 0; i < 2; ++i) {
        // A new set on each pass, so the two names refer to separate objects.
        CMoxComPtr<IMoxProperties> filter = NewSet();
        filter->SetGuid(L"Base.kCLSID", CLSID_MoxTimeline);
        filter->SetDouble(L"Mouse.kMouse_Opacity", 0.75);
        set->SetInterface((L"kMouseFilter_Prop_" + std::to_wstring(i)).c_str(), filter.Get());
    }
    return set;
}

// iid must be the id of T: the pointer comes back untyped, so the compiler cannot catch a
// mismatch.
template <class T>
CMoxComPtr<T> Create(const CLSID& clsid, const IID& iid) {
    CMoxComPtr<T> object;
    MoxCommon::GetInterface(clsid, nullptr, 0, iid, object.OutVoid());
    return object;
}

void BM_WriteProperties(benchmark::State& state) {
    const auto set = TimelineSizedSet();
    const auto serializer = Create<IMoxTimelineSerializer>(CLSID_MoxTimelineSerializer, IID_IMoxTimelineSerializer);
    const auto document = Create<IMoxXmlDocument>(CLSID_MoxXmlDocument, IID_IMoxXmlDocument);
    // The document is reused, so each pass after the first writes into one that has been written
    // before.
    for (auto _ : state) benchmark::DoNotOptimize(serializer->WriteProperties(set.Get(), document.Get()));
}
BENCHMARK(BM_WriteProperties);

void BM_GetXml(benchmark::State& state) {
    const auto serializer = Create<IMoxTimelineSerializer>(CLSID_MoxTimelineSerializer, IID_IMoxTimelineSerializer);
    const auto document = Create<IMoxXmlDocument>(CLSID_MoxXmlDocument, IID_IMoxXmlDocument);
    // The temporary set lives until the end of this statement, so the pointer from Get() stays
    // valid for the whole call.
    serializer->WriteProperties(TimelineSizedSet().Get(), document.Get());
    std::wstring text;
    for (auto _ : state) benchmark::DoNotOptimize(document->GetXml(&text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GetXml);

void BM_LoadXmlAndReadProperties(benchmark::State& state) {
    const auto serializer = Create<IMoxTimelineSerializer>(CLSID_MoxTimelineSerializer, IID_IMoxTimelineSerializer);
    const auto document = Create<IMoxXmlDocument>(CLSID_MoxXmlDocument, IID_IMoxXmlDocument);
    serializer->WriteProperties(TimelineSizedSet().Get(), document.Get());
    std::wstring text;
    document->GetXml(&text);
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts with an empty pointer; letting go of
        // the set that was read is therefore part of the measured time.
        CMoxComPtr<IMoxProperties> read;
        document->LoadXml(text.c_str());
        benchmark::DoNotOptimize(serializer->ReadProperties(read.Out(), document.Get()));
    }
}
BENCHMARK(BM_LoadXmlAndReadProperties);

}  // namespace

BENCHMARK_MAIN();
