// Reading a timeline from a document: first every element is read and checked into a
// record tree, then objects are made from it, so a bad document makes nothing at all.
#include <cstring>
#include <string>
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "xml/PropertyXml.h"
#include "xml/TimelineXml.h"
#include "xml/XmlFormat.h"

namespace moxrt::xml {
namespace {

// Returns S_OK only when the attribute exists and its text converts. The log line carries the text
// as it was read, so a missing attribute shows there as an empty pair of quotes.
HRESULT ReadGuid(pugi::xml_node node, const char* name, GUID* out) {
    const pugi::xml_attribute attribute = node.attribute(name);
    const std::wstring text = compat::FromUtf8(attribute.value());
    if (attribute && SUCCEEDED(CLSIDFromString(text.c_str(), out))) return S_OK;
    MOX_LOG(MoxLogLevel::kError, L"Document refused: <%s> has no valid %s identifier (\"%s\")",
            Wide(node.name()).c_str(), Wide(name).c_str(), text.c_str());
    return kBadDocument;
}

// Recurses with ParseTimeline: each child becomes one record, filled by that function. An element
// without <clips> leaves out empty and succeeds, and several <clips> elements are joined in
// document order.
HRESULT ParseClips(pugi::xml_node node, int depth, std::vector<TimelineRecord>* out) {
    for (pugi::xml_node clips : node.children(kClipsElement)) {
        for (pugi::xml_node child : clips.children()) {
            if (child.type() != pugi::node_element || std::strcmp(child.name(), kTimelineElement) != 0) {
                MOX_LOG(MoxLogLevel::kError, L"Document refused: <%s> inside <clips>", Wide(child.name()).c_str());
                return kBadDocument;
            }
            // The record is filled in place through its address. That address stays valid during
            // the call because deeper levels append to their own record's clips, not to this
            // vector.
            out->emplace_back();
            const HRESULT hr = ParseTimeline(child, depth + 1, &out->back());
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

std::wstring GuidText(const GUID& id) {
    // A braced identifier takes 38 characters, and the terminator makes 39.
    wchar_t text[39];
    StringFromGUID2(id, text, 39);
    return text;
}

// Hands hr back unchanged so callers can log and return in one expression. A failure in a nested
// clip is logged again by each enclosing timeline, which gives a trail from the inside out.
HRESULT Failed(const wchar_t* step, const TimelineRecord& record, HRESULT hr) {
    MOX_LOG(MoxLogLevel::kError, L"Timeline %s from the document: %s failed (0x%08X)", GuidText(record.clsid).c_str(),
            step, static_cast<unsigned>(hr));
    return hr;
}

/// Appends the saved clips the timeline does not hold yet (see BuildTimeline).
HRESULT AppendClips(const TimelineRecord& record, IUnknown* object) {
    // Leaving here means a class without IMoxTimelineBase can still be built, as long as its
    // record has no clips.
    if (record.clips.empty()) return S_OK;
    CMoxComPtr<IMoxTimelineBase> timeline;
    HRESULT hr = object->QueryInterface(IID_IMoxTimelineBase, timeline.OutVoid());
    std::int32_t held = 0;
    if (SUCCEEDED(hr)) hr = timeline->GetClipCount(&held);
    if (FAILED(hr)) return Failed(L"asking for its clips", record, hr);
    // With 2 clips held and 5 saved, records 2, 3 and 4 are made. With 5 or more held, none are. A
    // negative count is taken as zero before the cast, which would otherwise turn it into a huge
    // index.
    for (std::size_t index = static_cast<std::size_t>(held < 0 ? 0 : held); index < record.clips.size(); ++index) {
        CMoxComPtr<IUnknown> made;
        CMoxComPtr<IMoxTimelineBase> clip;
        hr = BuildTimeline(record.clips[index], &made);
        if (SUCCEEDED(hr)) hr = made.As(IID_IMoxTimelineBase, &clip);
        if (SUCCEEDED(hr)) hr = timeline->AppendClip(clip.Get());
        if (FAILED(hr)) return Failed(L"appending a clip", record, hr);
    }
    return S_OK;
}

}  // namespace

HRESULT ParseTimeline(pugi::xml_node node, int depth, TimelineRecord* out) {
    // The outermost timeline is level 1, so level 64 is still read and level 65 is refused before
    // its attributes are touched.
    if (depth > kMaxDepth) {
        MOX_LOG(MoxLogLevel::kError, L"Document refused: timelines nest deeper than %d levels", kMaxDepth);
        return kBadDocument;
    }
    HRESULT hr = ReadGuid(node, kClsidAttribute, &out->clsid);
    if (SUCCEEDED(hr)) hr = ReadGuid(node, kIidAttribute, &out->iid);
    if (SUCCEEDED(hr)) hr = ReadPropertySet(node, depth, kClipsElement, &out->properties);
    if (SUCCEEDED(hr)) hr = ParseClips(node, depth, &out->clips);
    return hr;
}

HRESULT BuildTimeline(const TimelineRecord& record, CMoxComPtr<IUnknown>* out) {
    CMoxComPtr<IUnknown> object;
    HRESULT hr = MoxCommon::GetInterface(record.clsid, nullptr, 0, record.iid, object.OutVoid());
    if (FAILED(hr)) return Failed(L"creating the class", record, hr);
    CMoxComPtr<IMoxService> service;
    hr = object.As(IID_IMoxService, &service);
    // Must come before AppendClips, which takes the clip count after this call to decide where the
    // saved clips start.
    if (SUCCEEDED(hr)) hr = service->SetProperties(record.properties.Get());
    if (FAILED(hr)) return Failed(L"setting its properties", record, hr);
    hr = AppendClips(record, object.Get());
    // AppendClips has already logged its failure, so hr goes back without another line.
    if (FAILED(hr)) return hr;
    // The object came as record.iid; the caller gets its identity interface.
    return object.As(IID_IUnknown, out);
}

}  // namespace moxrt::xml
