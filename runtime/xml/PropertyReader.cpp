// Reading a property set from a document into a fresh set: values checked against the
// value types (a document never yields an interface value), nested sets rebuilt.
#include <cstring>
#include <iterator>
#include <string>
#include "mox/MoxCommon.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"
#include "xml/PropertyXml.h"
#include "xml/XmlFormat.h"
#include "xml/XmlText.h"

namespace moxrt::xml {
namespace {

#define MOX_XML_TYPE_NAME(T, name) name,
constexpr const wchar_t* kTypeNames[] = {MOX_VALUE_TYPES(MOX_XML_TYPE_NAME)};
#undef MOX_XML_TYPE_NAME
static_assert(std::size(kTypeNames) == kMoxValueTypeCount, "one name per value type");

bool IsTypeName(const std::wstring& type) {
    for (const wchar_t* name : kTypeNames)
        if (type == name) return true;
    return false;
}

HRESULT Bad(const wchar_t* what, const std::wstring& detail) {
    MOX_LOG(MoxLogLevel::kError, L"Document refused: %s %s", what, detail.c_str());
    return kBadDocument;
}

HRESULT ReadKey(pugi::xml_node node, std::wstring* key) {
    const HRESULT hr = GetText(node, kKeyAttribute, key);
    if (SUCCEEDED(hr) && key->find(L'\0') != std::wstring::npos) return Bad(L"a key holding NUL:", *key);
    return hr;
}

HRESULT ReadValue(pugi::xml_node node, IMoxProperties* into) {
    std::wstring key, type, text;
    HRESULT hr = ReadKey(node, &key);
    if (SUCCEEDED(hr)) hr = GetText(node, kTypeAttribute, &type);
    if (SUCCEEDED(hr)) hr = GetText(node, kTextAttribute, &text);
    if (FAILED(hr)) return hr;
    if (!IsTypeName(type)) return Bad(L"an unknown value type", type);
    // A text never turns into a pointer: interface values exist only in the process
    // that made them.
    if (NamesInterface(type, text)) return Bad(L"an interface value for the key", key);
    // Only what ToString writes for the type: a text FromString would read as 0 (or
    // cut to its type's range) is refused instead of becoming a made-up value.
    if (!IsValueText(type, text)) {
        constexpr std::size_t kShown = 80;  // a long text is named by its start
        const std::wstring shown = text.size() > kShown ? text.substr(0, kShown) + L"..." : text;
        MOX_LOG(MoxLogLevel::kError, L"Document refused: the key %s holds \"%s\", not a text of the type \"%s\"",
                key.c_str(), shown.c_str(), type.c_str());
        return kBadDocument;
    }
    hr = into->SetValue(key.c_str(), CMoxValue::FromText(type, text));
    if (FAILED(hr)) MOX_LOG(MoxLogLevel::kError, L"Document value %s not stored: 0x%08X", key.c_str(), unsigned(hr));
    return hr;
}

HRESULT ReadNested(pugi::xml_node node, int depth, IMoxProperties* into) {
    std::wstring key;
    HRESULT hr = ReadKey(node, &key);
    CMoxComPtr<IMoxProperties> nested;
    if (SUCCEEDED(hr)) hr = ReadPropertySet(node, depth + 1, nullptr, &nested);
    // The set goes in as an interface value: the store takes its own reference.
    return FAILED(hr) ? hr : into->SetInterface(key.c_str(), nested.Get());
}

HRESULT ReadChild(pugi::xml_node child, int depth, const char* skip, IMoxProperties* into) {
    if (child.type() != pugi::node_element) return Bad(L"text inside the element", Wide(child.parent().name()));
    if (std::strcmp(child.name(), kPropertyElement) == 0) return ReadValue(child, into);
    if (std::strcmp(child.name(), kPropertySetElement) == 0) return ReadNested(child, depth, into);
    if (skip && std::strcmp(child.name(), skip) == 0) return S_OK;
    return Bad(L"an unexpected element", Wide(child.name()));
}

}  // namespace

HRESULT ReadPropertySet(pugi::xml_node node, int depth, const char* skip, CMoxComPtr<IMoxProperties>* out) {
    if (depth > kMaxDepth) return Bad(L"nesting deeper than the limit at", Wide(node.name()));
    CMoxComPtr<IMoxProperties> set = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
    if (!set) return E_OUTOFMEMORY;
    for (pugi::xml_node child : node.children()) {
        const HRESULT hr = ReadChild(child, depth, skip, set.Get());
        if (FAILED(hr)) return hr;
    }
    *out = std::move(set);
    return S_OK;
}

}  // namespace moxrt::xml
