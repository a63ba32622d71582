// The value texts that are not a list of fields: the string itself, the rational with
// its quotient, the GUID, the interface pointer and the wrapped value.
#include <limits>
#include "ValueFormat.h"
#include "ValueTable.h"

namespace moxvalues {

void Codec<std::wstring>::Write(const std::wstring& value, std::wstring& text) { text = value; }

int Codec<std::wstring>::Read(std::wstring_view text, std::wstring* target) {
    target->assign(text);
    return MOX_CONV_OK;
}

void Codec<MoxRational>::Write(const MoxRational& value, std::wstring& text) {
    const double num = static_cast<double>(value.num);
    // The quotient is only informative (it is not read back); n/0 prints as inf or nan.
    const double quotient = value.den != 0  ? num / static_cast<double>(value.den)
                            : value.num > 0 ? std::numeric_limits<double>::infinity()
                            : value.num < 0 ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::quiet_NaN();
    const TypeRow& row = RowOf<MoxRational>();
    FormatGrowing(text, row.buffer, row.print, static_cast<long long>(value.num), static_cast<long long>(value.den),
                  quotient);
}

int Codec<MoxRational>::Read(std::wstring_view text, MoxRational* target) {
    long long num = 0, den = 1;
    ScanWide(text.data(), RowOf<MoxRational>().scan, &num, &den);
    *target = MoxRational{num, den};
    return MOX_CONV_OK;
}

void Codec<GUID>::Write(const GUID& g, std::wstring& text) {
    const TypeRow& row = RowOf<GUID>();
    auto b = [&](int i) { return static_cast<unsigned>(g.Data4[i]); };
    FormatGrowing(text, row.buffer, row.print, static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                  static_cast<unsigned>(g.Data3), b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7));
}

int Codec<GUID>::Read(std::wstring_view text, GUID* target) {
    GUID value{};
    if (FAILED(CLSIDFromString(text.data(), &value))) value = GUID{};
    *target = value;
    return MOX_CONV_OK;
}

void Codec<CMoxPtr<IUnknown>>::Write(const CMoxPtr<IUnknown>& value, std::wstring& text) {
    const TypeRow& row = RowOf<CMoxPtr<IUnknown>>();
    FormatGrowing(text, row.buffer, row.print, static_cast<void*>(value.GetInterface()));
}

// A text is never turned into a pointer: only a CMoxValue built from a real pointer
// gives its interface out (CMoxValue::To, PeekInterface).
int Codec<CMoxPtr<IUnknown>>::Read(std::wstring_view, CMoxPtr<IUnknown>*) { return MOX_CONV_BADTYPE; }

void Codec<CMoxValue>::Write(const CMoxValue& value, std::wstring& text) {
    std::wstring wrapped;
    wrapped.reserve(value.TypeName().size() + value.Text().size() + 6);
    wrapped.append(L"t:").append(value.TypeName()).append(L", v:").append(value.Text());
    text = std::move(wrapped);
}

// The target becomes the wrapped value itself, under the rules of CMoxValue::FromText
// (an interface or unknown type name gives nothing, and 22).
int Codec<CMoxValue>::Read(std::wstring_view text, CMoxValue* target) {
    std::wstring_view type, inner;
    if (!SplitWrapped(text, &type, &inner)) return MOX_CONV_BADTYPE;
    CMoxValue value = CMoxValue::FromText(std::wstring(type), std::wstring(inner));
    if (value.IsEmpty()) return MOX_CONV_BADTYPE;
    *target = value;
    return MOX_CONV_OK;
}

bool SplitWrapped(std::wstring_view text, std::wstring_view* type, std::wstring_view* inner) {
    constexpr std::size_t kMaxTypeName = 259;
    if (text.substr(0, 2) != L"t:") return false;
    text.remove_prefix(2);
    const std::size_t comma = text.find(L',');
    *type = text.substr(0, comma < kMaxTypeName ? comma : kMaxTypeName);
    const std::size_t body = comma == std::wstring_view::npos ? text.size() : comma;
    *inner = text.substr(body).substr(0, 4) == L", v:" ? text.substr(body + 4) : text.substr(text.size());
    return true;
}

}  // namespace moxvalues
