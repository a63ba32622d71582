// CMoxValue: a value as (type name, text). An interface value holds exactly one
// reference on the interface its text names, and finds it again through that text.
#include "MoxValue.h"
#include "ValueFormat.h"
#include "ValueTable.h"

CMoxValue::CMoxValue() = default;

CMoxValue::CMoxValue(const wchar_t* text) : m_type(moxvalues::RowOf<std::wstring>().name), m_text(text ? text : L"") {}

CMoxValue::CMoxValue(const CMoxValue& other) : m_type(other.m_type), m_text(other.m_text) { AcquireInterface(); }

CMoxValue::CMoxValue(CMoxValue&& other) noexcept { Swap(other); }

CMoxValue::~CMoxValue() { ReleaseInterface(); }

// The copy takes the new reference before the old content (and its reference) goes,
// so assigning a value to itself or to a copy of itself never drops the last one.
CMoxValue& CMoxValue::operator=(const CMoxValue& other) {
    if (this != &other) {
        CMoxValue copy(other);
        Swap(copy);
    }
    return *this;
}

CMoxValue& CMoxValue::operator=(CMoxValue&& other) noexcept {
    if (this != &other) {
        CMoxValue taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

void CMoxValue::Swap(CMoxValue& other) noexcept {
    m_type.swap(other.m_type);
    m_text.swap(other.m_text);
}

CMoxValue CMoxValue::Wrap(const CMoxValue& inner) {
    CMoxValue value;
    ToString(inner, value.m_type, value.m_text);
    return value;
}

CMoxValue CMoxValue::FromText(const std::wstring& type, const std::wstring& text) {
    CMoxValue value;
    if (type != kMoxInterfaceTypeName && moxvalues::FindRow(type)) {
        value.m_type = type;
        value.m_text = text;
    }
    return value;
}

bool CMoxValue::IsInterface() const { return m_type == kMoxInterfaceTypeName; }

// Only values built from a real pointer (or copied from one) carry the interface type
// name, so the pointer read back here is one this value holds a reference on.
IUnknown* CMoxValue::PeekInterface() const {
    if (!IsInterface()) return nullptr;
    void* pointer = nullptr;
    if (moxvalues::ScanWide(m_text.c_str(), moxvalues::RowOf<CMoxPtr<IUnknown>>().scan, &pointer) != 1) return nullptr;
    return static_cast<IUnknown*>(pointer);
}

void CMoxValue::AcquireInterface() {
    if (IUnknown* p = PeekInterface()) p->AddRef();
}

void CMoxValue::ReleaseInterface() {
    if (IUnknown* p = PeekInterface()) p->Release();
}
