// Writing a timeline into a document: identifiers, every property, clips recursively.
#include <string>
#include "mox/IMoxProperties.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "xml/PropertyXml.h"
#include "xml/TimelineXml.h"
#include "xml/XmlFormat.h"

namespace moxrt::xml {
namespace {

HRESULT PutGuid(pugi::xml_node node, const char* name, const GUID& id) {
    wchar_t text[39];
    StringFromGUID2(id, text, 39);
    pugi::xml_attribute attribute = node.append_attribute(name);
    return attribute && attribute.set_value(compat::ToUtf8(text).c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT Identifiers(IMoxProperties* properties, GUID* clsid, GUID* iid) {
    HRESULT hr = properties->GetGuid(MoxKey::Base::kCLSID, clsid);
    if (SUCCEEDED(hr)) hr = properties->GetGuid(MoxKey::Base::kIID, iid);
    if (FAILED(hr)) MOX_LOG(MoxLogLevel::kError, L"Timeline without %s and %s: not written", MoxKey::Base::kCLSID,
                            MoxKey::Base::kIID);
    return hr;
}

/// The clips in set order, walked with the timeline's own iterator.
HRESULT WriteClips(IMoxTimelineBase* timeline, pugi::xml_node node, int depth) {
    std::int32_t count = 0;
    HRESULT hr = timeline->GetClipCount(&count);
    if (FAILED(hr) || count == 0) return hr;
    CMoxComPtr<IMoxIterator> iterator;
    hr = timeline->GetIterator(iterator.Out());
    pugi::xml_node clips = SUCCEEDED(hr) ? node.append_child(kClipsElement) : pugi::xml_node();
    if (SUCCEEDED(hr) && !clips) hr = E_OUTOFMEMORY;
    for (HRESULT step = SUCCEEDED(hr) ? iterator->First() : E_FAIL; SUCCEEDED(step); step = iterator->Next()) {
        CMoxPtr<IUnknown> current = iterator->Current();  // carries one reference for us
        CMoxComPtr<IUnknown> clip = CMoxComPtr<IUnknown>::Attach(current.Get());
        CMoxComPtr<IMoxTimelineBase> child;
        hr = clip.As(IID_IMoxTimelineBase, &child);
        if (SUCCEEDED(hr)) hr = WriteTimeline(child.Get(), clips, depth + 1);
        if (FAILED(hr)) break;
    }
    return hr;
}

}  // namespace

HRESULT WriteTimeline(IMoxTimelineBase* timeline, pugi::xml_node parent, int depth) {
    if (depth > kMaxDepth) {
        MOX_LOG(MoxLogLevel::kError, L"Timelines nest deeper than %d levels: not written", kMaxDepth);
        return E_FAIL;
    }
    CMoxComPtr<IMoxService> service;
    CMoxComPtr<IMoxProperties> properties;
    HRESULT hr = timeline->QueryInterface(IID_IMoxService, service.OutVoid());
    if (SUCCEEDED(hr)) hr = service->GetProperties(properties.Out());
    GUID clsid{}, iid{};
    if (SUCCEEDED(hr)) hr = Identifiers(properties.Get(), &clsid, &iid);
    if (FAILED(hr)) return hr;
    pugi::xml_node node = parent.append_child(kTimelineElement);
    if (!node) return E_OUTOFMEMORY;
    hr = PutGuid(node, kClsidAttribute, clsid);
    if (SUCCEEDED(hr)) hr = PutGuid(node, kIidAttribute, iid);
    // Properties first: the walk over the clips moves the iterator's cursor property.
    if (SUCCEEDED(hr)) hr = WritePropertySet(properties.Get(), node, depth);
    return FAILED(hr) ? hr : WriteClips(timeline, node, depth);
}

}  // namespace moxrt::xml
