// Writing a timeline into a document: identifiers, every property, clips recursively.
#include <climits>
#include <string>
#include <vector>
#include "mox/IMoxProperties.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"
#include "xml/PropertyXml.h"
#include "xml/TimelineXml.h"
#include "xml/XmlFormat.h"

namespace moxrt::xml {
namespace {

// The timeline's iterator cursor (a property without a key of the table).
const wchar_t kIteratorCursorKey[] = L"Iterator.Current";

HRESULT PutGuid(pugi::xml_node node, const char* name, const GUID& id) {
    wchar_t text[39];
    StringFromGUID2(id, text, 39);
    pugi::xml_attribute attribute = node.append_attribute(name);
    return attribute && attribute.set_value(compat::ToUtf8(text).c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT Identifiers(IMoxProperties* properties, GUID* clsid, GUID* iid) {
    HRESULT hr = properties->GetGuid(MoxKey::Base::kCLSID, clsid);
    if (SUCCEEDED(hr)) hr = properties->GetGuid(MoxKey::Base::kIID, iid);
    if (FAILED(hr))
        MOX_LOG(MoxLogLevel::kError, L"Timeline without %s and %s: not written", MoxKey::Base::kCLSID,
                MoxKey::Base::kIID);
    return hr;
}

// The clips in set order without moving the timeline's iterator: a walk with it writes
// its cursor property, which would move a host's own walk and count as a change. Every
// clip of the set is listed by its identifier over the whole frame range; the iterator
// stands in (its cursor put back afterwards) only when identifiers do not name the
// clips one to one.
HRESULT ClipsById(IMoxTimelineBase* timeline, std::int32_t count, std::vector<CMoxComPtr<IMoxTimelineBase>>* out) {
    std::vector<GUID> ids;
    const MoxRange all{INT32_MIN, INT32_MAX};
    if (FAILED(timeline->GetClipIds(&all, &ids)) || ids.size() != static_cast<std::size_t>(count)) return E_FAIL;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (IsEqualGUID(ids[i], ids[j])) return E_FAIL;
        CMoxComPtr<IMoxTimelineBase> clip;
        if (FAILED(timeline->GetClipById(&ids[i], clip.Out())) || !clip) return E_FAIL;
        out->push_back(std::move(clip));
    }
    return S_OK;
}

HRESULT ClipsByIterator(IMoxTimelineBase* timeline, std::vector<CMoxComPtr<IMoxTimelineBase>>* out) {
    CMoxComPtr<IMoxProperties> cursor;
    CMoxValue saved;
    const bool hadCursor = SUCCEEDED(timeline->QueryInterface(IID_IMoxProperties, cursor.OutVoid())) &&
                           SUCCEEDED(cursor->GetValue(kIteratorCursorKey, &saved));
    CMoxComPtr<IMoxIterator> iterator;
    HRESULT hr = timeline->GetIterator(iterator.Out());
    for (HRESULT step = SUCCEEDED(hr) ? iterator->First() : E_FAIL; SUCCEEDED(step); step = iterator->Next()) {
        CMoxPtr<IUnknown> current = iterator->Current();  // carries one reference for us
        CMoxComPtr<IUnknown> clip = CMoxComPtr<IUnknown>::Attach(current.Get());
        out->emplace_back();
        hr = clip.As(IID_IMoxTimelineBase, &out->back());
        if (FAILED(hr)) break;
    }
    if (cursor) hadCursor ? cursor->SetValue(kIteratorCursorKey, saved) : cursor->DeleteValue(kIteratorCursorKey);
    return hr;
}

HRESULT WriteClips(IMoxTimelineBase* timeline, pugi::xml_node node, int depth) {
    std::int32_t count = 0;
    HRESULT hr = timeline->GetClipCount(&count);
    if (FAILED(hr) || count == 0) return hr;
    std::vector<CMoxComPtr<IMoxTimelineBase>> children;
    if (FAILED(ClipsById(timeline, count, &children))) {
        children.clear();
        hr = ClipsByIterator(timeline, &children);
    }
    pugi::xml_node clips = SUCCEEDED(hr) ? node.append_child(kClipsElement) : pugi::xml_node();
    if (SUCCEEDED(hr) && !clips) hr = E_OUTOFMEMORY;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < children.size(); ++i)
        hr = WriteTimeline(children[i].Get(), clips, depth + 1);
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
    if (SUCCEEDED(hr)) hr = WritePropertySet(properties.Get(), node, depth);
    return FAILED(hr) ? hr : WriteClips(timeline, node, depth);
}

}  // namespace moxrt::xml
