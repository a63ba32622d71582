// CMoxTimelineSerializer: writes a timeline or a property set into a document of this
// runtime and builds new objects back from one. Stateless, so any thread may use it.
#include <cstdint>
#include <cstring>
#include "core/ClassTable.h"
#include "mox/IMoxDocument.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "xml/PropertyXml.h"
#include "xml/TimelineXml.h"
#include "xml/XmlFormat.h"
#include "xml/XmlTree.h"

namespace moxrt::xml {
namespace {

/// A tree holding only the root element with its version.
pugi::xml_node StartDocument(pugi::xml_document* tree) {
    // pugixml reports a failed append as a null handle, so each step is checked. A null result
    // tells WriteDocument that memory ran out.
    pugi::xml_node root = tree->append_child(kRootElement);
    pugi::xml_attribute version = root ? root.append_attribute(kVersionAttribute) : pugi::xml_attribute();
    return version && version.set_value(kVersion) ? root : pugi::xml_node();
}

/// The one child element named `name` of a document's checked root.
HRESULT ContentOf(IMoxXmlDocument* document, const char* name, pugi::xml_node* out) {
    // The handle given out points into this tree, so it is valid only while the document is alive
    // and unchanged.
    const pugi::xml_document* tree = TreeOf(document);
    if (!tree) return E_INVALIDARG;
    const pugi::xml_node root = tree->document_element();
    // An empty document has a null root whose name reads as empty text, so it is refused here too.
    // The version is compared as exact text: "1" passes, "01" and "1.0" do not.
    const bool known = std::strcmp(root.name(), kRootElement) == 0 &&
                       std::strcmp(root.attribute(kVersionAttribute).value(), kVersion) == 0;
    if (!known) {
        MOX_LOG(MoxLogLevel::kError, L"Document refused: the root is not <%s %s=\"%s\">", Wide(kRootElement).c_str(),
                Wide(kVersionAttribute).c_str(), Wide(kVersion).c_str());
        return kBadDocument;
    }
    const pugi::xml_node content = root.first_child();
    // The root must hold this element and nothing else: a second element or stray text after it
    // makes next_sibling non-null and refuses the document. Comments do not count, since the
    // default parse options of pugixml drop them on loading.
    if (content.type() == pugi::node_element && std::strcmp(content.name(), name) == 0 && !content.next_sibling()) {
        *out = content;
        return S_OK;
    }
    MOX_LOG(MoxLogLevel::kError, L"Document refused: it holds no single <%s>", Wide(name).c_str());
    return kBadDocument;
}

/// Writes into a fresh tree and replaces the document's only when everything was written.
template <class WriteBody>
HRESULT WriteDocument(IMoxXmlDocument* document, WriteBody&& body) {
    // The body receives the new root and appends its content there. If it fails, the half-written
    // tree is dropped with this scope and the caller's document keeps its former content.
    pugi::xml_document* tree = TreeOf(document);
    if (!tree) return E_INVALIDARG;
    pugi::xml_document fresh;
    const pugi::xml_node root = StartDocument(&fresh);
    const HRESULT hr = root ? body(root) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        tree->reset(fresh);
    else
        MOX_LOG(MoxLogLevel::kError, L"Nothing written into the document (0x%08X)", static_cast<unsigned>(hr));
    return hr;
}

class CMoxTimelineSerializer final : public MoxComObject<CMoxTimelineSerializer, IMoxTimelineSerializer> {
public:
    // Both accepted identifiers give the same pointer, as COM identity requires. No reference is
    // taken here.
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxTimelineSerializer) return static_cast<IMoxTimelineSerializer*>(this);
        return nullptr;
    }

    HRESULT Write(IMoxTimelineBase* timeline, IMoxXmlDocument* document) override {
        if (!timeline || !document) return E_INVALIDARG;
        return MoxGuarded([&] {
            // The level starts at 1 in writing as in reading, so a timeline that passes the depth
            // check here also passes it in ParseTimeline.
            return WriteDocument(document, [&](pugi::xml_node root) { return WriteTimeline(timeline, root, 1); });
        });
    }
    HRESULT WriteProperties(IMoxProperties* properties, IMoxXmlDocument* document) override {
        if (!properties || !document) return E_INVALIDARG;
        return MoxGuarded([&] {
            return WriteDocument(document, [&](pugi::xml_node root) {
                // WriteTimeline appends its own element to the root, but WritePropertySet fills
                // one it is given, so the element is made here first.
                const pugi::xml_node set = root.append_child(kPropertySetElement);
                return set ? WritePropertySet(properties, set, 1) : E_OUTOFMEMORY;
            });
        });
    }
    HRESULT Read(IUnknown** out, IMoxXmlDocument* document) override {
        // The order of these checks matters: out is cleared before the document is looked at, so
        // each later failure leaves the caller with null and not an old pointer.
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!document) return E_INVALIDARG;
        return MoxGuarded([&] {
            pugi::xml_node content;
            TimelineRecord record;
            CMoxComPtr<IUnknown> made;
            HRESULT hr = ContentOf(document, kTimelineElement, &content);
            // The whole document is parsed into the record before BuildTimeline creates the first
            // object. A bad identifier in the last clip therefore stops the read before any class
            // is made.
            if (SUCCEEDED(hr)) hr = ParseTimeline(content, 1, &record);
            if (SUCCEEDED(hr)) hr = BuildTimeline(record, &made);
            // Detach passes the one reference to the caller. On failure made keeps whatever it
            // holds and releases it when the lambda ends.
            if (SUCCEEDED(hr)) *out = made.Detach();
            return hr;
        });
    }
    HRESULT ReadProperties(IMoxProperties** out, IMoxXmlDocument* document) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!document) return E_INVALIDARG;
        return MoxGuarded([&] {
            pugi::xml_node content;
            CMoxComPtr<IMoxProperties> set;
            HRESULT hr = ContentOf(document, kPropertySetElement, &content);
            // ParseTimeline passes kClipsElement as the third argument. A bare property set has no
            // clips, so null is passed instead.
            if (SUCCEEDED(hr)) hr = ReadPropertySet(content, 1, nullptr, &set);
            if (SUCCEEDED(hr)) *out = set.Detach();
            return hr;
        });
    }

private:
    // The destructor is private, so code outside cannot put the object on the stack or delete it.
    // The base is a friend so that it can still reach it.
    friend class MoxComObject<CMoxTimelineSerializer, IMoxTimelineSerializer>;
    ~CMoxTimelineSerializer() = default;
};

}  // namespace
}  // namespace moxrt::xml

namespace moxrt {

// The class sits in an unnamed namespace, so other source files cannot name it and obtain one
// through this function.
HRESULT CreateTimelineSerializer(REFIID iid, void** out) { return MoxCreate<xml::CMoxTimelineSerializer>(iid, out); }

}  // namespace moxrt
