// Writing a property set into a document: plain values as texts, property-set interface
// values as nested sets, other interface values left out.
#include <string>
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"
#include "xml/PropertyXml.h"
#include "xml/XmlFormat.h"
#include "xml/XmlText.h"

namespace moxrt::xml {
namespace {

// Walks a property set by index and appends elements for the values that can be kept as text.
// WriteEntry picks the form of each value, and a set held as an interface leads back into
// WritePropertySet one level deeper. A value left out returns S_OK so the walk goes on, while a
// failure ends it and leaves the elements already appended in place.
HRESULT WritePlain(const std::wstring& key, const CMoxValue& value, pugi::xml_node parent) {
    pugi::xml_node node = parent.append_child(kPropertyElement);
    if (!node) return E_OUTOFMEMORY;
    HRESULT hr = PutText(node, kKeyAttribute, key);
    if (SUCCEEDED(hr)) hr = PutText(node, kTypeAttribute, value.TypeName());
    if (SUCCEEDED(hr)) hr = PutText(node, kTextAttribute, value.Text());
    return hr;
}

HRESULT WriteInterface(const std::wstring& key, const CMoxValue& value, pugi::xml_node parent, int depth) {
    CMoxComPtr<IMoxProperties> nested;
    IUnknown* object = value.PeekInterface();
    // A null pointer is left out too, and testing it first keeps QueryInterface from being called
    // on it.
    if (!object || FAILED(object->QueryInterface(IID_IMoxProperties, nested.OutVoid()))) {
        MOX_LOG(MoxLogLevel::kWarning, L"Property %s holds an interface that is not a property set: left out",
                key.c_str());
        return S_OK;
    }
    pugi::xml_node node = parent.append_child(kPropertySetElement);
    if (!node) return E_OUTOFMEMORY;
    const HRESULT hr = PutText(node, kKeyAttribute, key);
    return FAILED(hr) ? hr : WritePropertySet(nested.Get(), node, depth + 1);
}

HRESULT WriteEntry(const std::wstring& key, const CMoxValue& value, pugi::xml_node parent, int depth) {
    // This test must come first: NamesInterface is also true for a direct interface value, so the
    // other order would drop nested sets.
    if (value.IsInterface()) return WriteInterface(key, value, parent, depth);
    if (NamesInterface(value.TypeName(), value.Text())) {
        MOX_LOG(MoxLogLevel::kWarning, L"Property %s wraps an interface value: left out", key.c_str());
        return S_OK;
    }
    return WritePlain(key, value, parent);
}

}  // namespace

HRESULT WritePropertySet(IMoxProperties* properties, pugi::xml_node parent, int depth) {
    // The limit also ends the recursion for a set that contains itself, directly or through
    // another set.
    if (depth > kMaxDepth) {
        MOX_LOG(MoxLogLevel::kError, L"Property sets nest deeper than %d levels: not written", kMaxDepth);
        return E_FAIL;
    }
    std::int32_t count = 0;
    HRESULT hr = properties->GetCount(&count);
    for (std::int32_t index = 0; SUCCEEDED(hr) && index < count; ++index) {
        std::wstring key;
        CMoxValue value;
        hr = properties->GetAt(index, &key, &value);
        if (SUCCEEDED(hr)) hr = WriteEntry(key, value, parent, depth);
    }
    return hr;
}

bool NamesInterface(const std::wstring& type, const std::wstring& text) {
    // "t:<type>, v:<text>": the inner type runs up to the first comma.
    std::wstring innerType = type;
    std::wstring innerText = text;
    // Each pass peels one wrapper and shortens the text, so the loop ends. "t:CMoxValue, v:t:int,
    // v:5" first leaves CMoxValue with "t:int, v:5", then int with "5", and the answer is false.
    while (innerType == L"CMoxValue") {
        if (innerText.compare(0, 2, L"t:") != 0) return false;
        const std::size_t comma = innerText.find(L',', 2);
        if (comma == std::wstring::npos) return false;
        innerType = innerText.substr(2, comma - 2);
        // Without ", v:" the inner type still decides; the empty text only makes a further
        // CMoxValue layer answer false.
        const std::size_t rest = innerText.find(L", v:", comma);
        innerText = rest == std::wstring::npos ? std::wstring() : innerText.substr(rest + 4);
    }
    return innerType == kMoxInterfaceTypeName;
}

}  // namespace moxrt::xml
