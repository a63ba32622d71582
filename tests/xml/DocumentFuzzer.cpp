// Fuzz target for documents: any text loads or is refused; a property set read from one
// writes and reads back to the same entries; a timeline read from one fails cleanly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "mox/IMoxDocument.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

namespace {

struct Entry {
    std::wstring key, type, text;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> EntriesOf(IMoxProperties* properties) {
    std::int32_t count = 0;
    properties->GetCount(&count);
    std::vector<Entry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring key;
        CMoxValue value;
        properties->GetAt(i, &key, &value);
        // Interface texts are addresses: only their type is compared.
        entries.push_back({key, value.GetTypeName(), value.IsInterface() ? std::wstring() : value.GetValueText()});
    }
    return entries;
}

template <class T>
CMoxComPtr<T> Create(const CLSID& clsid, const IID& iid) {
    CMoxComPtr<T> object;
    MoxCommon::GetInterface(clsid, nullptr, 0, iid, object.OutVoid());
    return object;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Classes named by a document are looked up in a hive that does not exist.
    setenv("MOX_REGISTRY", "/nonexistent-mox-fuzz/registry.db", 1);
    MoxGetDefaultLogger()->SetThreshold(MoxLogLevel::kOff);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = Create<IMoxXmlDocument>(CLSID_MoxXmlDocument, IID_IMoxXmlDocument);
    auto serializer = Create<IMoxTimelineSerializer>(CLSID_MoxTimelineSerializer, IID_IMoxTimelineSerializer);
    if (!document || !serializer) std::abort();
    const std::wstring text = compat::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    if (FAILED(document->LoadXml(text.c_str()))) return 0;

    CMoxComPtr<IUnknown> timeline;
    if (SUCCEEDED(serializer->Read(timeline.Out(), document.Get())) != static_cast<bool>(timeline)) std::abort();

    CMoxComPtr<IMoxProperties> read;
    if (FAILED(serializer->ReadProperties(read.Out(), document.Get()))) {
        if (read) std::abort();
        return 0;
    }
    auto again = Create<IMoxXmlDocument>(CLSID_MoxXmlDocument, IID_IMoxXmlDocument);
    CMoxComPtr<IMoxProperties> reread;
    if (FAILED(serializer->WriteProperties(read.Get(), again.Get()))) std::abort();
    if (FAILED(serializer->ReadProperties(reread.Out(), again.Get()))) std::abort();
    if (!(EntriesOf(read.Get()) == EntriesOf(reread.Get()))) std::abort();
    return 0;
}
