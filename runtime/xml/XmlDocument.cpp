// CMoxXmlDocument: an XML document over pugixml. Public slots load and give out the text
// and files; the serializer reaches the tree through the runtime-private IMoxXmlTree.
#include <pugixml.hpp>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include "core/ClassTable.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "xml/XmlFiles.h"
#include "xml/XmlFormat.h"
#include "xml/XmlTree.h"

namespace moxrt::xml {
namespace {

/// Whether an element repeats an attribute name (pugixml keeps both; XML forbids it).
class DuplicateAttributeFinder final : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        for (pugi::xml_attribute a = node.first_attribute(); a && !found; a = a.next_attribute())
            for (pugi::xml_attribute b = a.next_attribute(); b && !found; b = b.next_attribute())
                found = std::strcmp(a.name(), b.name()) == 0;
        return !found;
    }
    bool found = false;
};

/// Parses UTF-8 bytes into a fresh tree; a malformed text or one without exactly one
/// root element is refused with kBadDocument and a log line.
HRESULT Parse(const std::string& bytes, pugi::xml_document* out) {
    const pugi::xml_parse_result parsed = out->load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                                           pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) return E_OUTOFMEMORY;
    if (!parsed) {
        MOX_LOG(MoxLogLevel::kError, L"Malformed XML document at offset %d: %s", static_cast<int>(parsed.offset),
                Wide(parsed.description()).c_str());
        return kBadDocument;
    }
    int roots = 0;
    for (pugi::xml_node node : out->children()) roots += node.type() == pugi::node_element ? 1 : 0;
    if (roots != 1) {
        MOX_LOG(MoxLogLevel::kError, L"XML document has %d root elements, expected one", roots);
        return kBadDocument;
    }
    DuplicateAttributeFinder duplicates;
    out->traverse(duplicates);
    if (!duplicates.found) return S_OK;
    MOX_LOG(MoxLogLevel::kError, L"Malformed XML document: an element repeats an attribute");
    return kBadDocument;
}

/// The deepest element level of a tree.
class DepthFinder final : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node&) override {
        if (depth() > deepest) deepest = depth();
        return true;
    }
    int deepest = 0;
};

/// Indented for a person to read; a tree nested deeper than any timeline document is
/// written without indentation, whose size would grow with the square of the depth.
std::string Serialize(pugi::xml_document& tree) {
    constexpr int kIndentedDepth = 4 * kMaxDepth;
    DepthFinder depth;
    tree.traverse(depth);
    const unsigned format = depth.deepest <= kIndentedDepth ? pugi::format_default : pugi::format_raw;
    std::ostringstream text;
    tree.save(text, "  ", format, pugi::encoding_utf8);
    return text.str();
}

class CMoxXmlDocument final : public MoxComObject<CMoxXmlDocument, IMoxXmlDocument, IMoxXmlTree> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxXmlDocument) return static_cast<IMoxXmlDocument*>(this);
        if (iid == IID_IMoxXmlTree) return static_cast<IMoxXmlTree*>(this);
        return nullptr;
    }

    HRESULT LoadXml(const wchar_t* text) override {
        if (!text) return E_INVALIDARG;
        return MoxGuarded([&] { return Replace(compat::ToUtf8(text)); });
    }
    HRESULT GetXml(std::wstring* out) override {
        if (!out) return E_INVALIDARG;
        return MoxGuarded([&] {
            *out = compat::FromUtf8(Serialize(m_tree));
            return S_OK;
        });
    }
    HRESULT LoadFile(const wchar_t* path) override {
        if (!path || !*path) return E_INVALIDARG;
        return MoxGuarded([&] {
            std::string bytes;
            const HRESULT hr = ReadRegularFile(compat::ToUtf8(path), &bytes);
            return FAILED(hr) ? hr : Replace(bytes);
        });
    }
    HRESULT SaveFile(const wchar_t* path) override {
        if (!path || !*path) return E_INVALIDARG;
        return MoxGuarded([&] { return WriteFileAtomically(compat::ToUtf8(path), Serialize(m_tree)); });
    }
    HRESULT Clear() override {
        m_tree.reset();
        return S_OK;
    }
    // Slots 8-28 have no operation in this document.
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT Reserved18() override { return E_NOTIMPL; }
    HRESULT Reserved19() override { return E_NOTIMPL; }
    HRESULT Reserved20() override { return E_NOTIMPL; }
    HRESULT Reserved21() override { return E_NOTIMPL; }
    HRESULT Reserved22() override { return E_NOTIMPL; }
    HRESULT Reserved23() override { return E_NOTIMPL; }
    HRESULT Reserved24() override { return E_NOTIMPL; }
    HRESULT Reserved25() override { return E_NOTIMPL; }
    HRESULT Reserved26() override { return E_NOTIMPL; }
    HRESULT Reserved27() override { return E_NOTIMPL; }
    HRESULT Reserved28() override { return E_NOTIMPL; }
    // The serializer writes the whole tree in one call and always reads from the root,
    // so there is no write position to end and no read position to reset.
    HRESULT Rewind() override { return S_OK; }

    pugi::xml_document& Tree() override { return m_tree; }

private:
    friend class MoxComObject<CMoxXmlDocument, IMoxXmlDocument, IMoxXmlTree>;
    ~CMoxXmlDocument() = default;

    /// The document changes only when the new text parses.
    HRESULT Replace(const std::string& bytes) {
        pugi::xml_document parsed;
        const HRESULT hr = Parse(bytes, &parsed);
        if (SUCCEEDED(hr)) m_tree = std::move(parsed);  // taken over, not copied node by node
        return hr;
    }

    pugi::xml_document m_tree;
};

}  // namespace

pugi::xml_document* TreeOf(IMoxXmlDocument* document) {
    IMoxXmlTree* tree = nullptr;
    if (!document || FAILED(document->QueryInterface(IID_IMoxXmlTree, reinterpret_cast<void**>(&tree)))) {
        MOX_LOG(MoxLogLevel::kError, L"Not a document of this platform");
        return nullptr;
    }
    pugi::xml_document* result = &tree->Tree();
    tree->Release();  // the caller's own reference keeps the document alive
    return result;
}

}  // namespace moxrt::xml

namespace moxrt {

HRESULT CreateXmlDocument(REFIID iid, void** out) { return MoxCreate<xml::CMoxXmlDocument>(iid, out); }

}  // namespace moxrt
