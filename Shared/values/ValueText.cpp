// ToString / FromString of the 25 types: the table dispatch, and the texts that are a
// list of formatted fields (the scalars and the structures).
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include "ValueFormat.h"
#include "ValueTable.h"

namespace moxvalues {
namespace {

// How a field travels through printf and scanf. "char" is written as Windows writes
// it (widened with its sign to 16 bits); "long" and "unsigned long" are the 32-bit
// Windows types, so only their low 32 bits are written and read. Every integer field is
// scanned as 64 bits and then cut to its type: what a C library does with a number too
// big for a narrower conversion differs (one wraps, another saturates), and the reading
// must not depend on how wide its `long` is.
template <class Scan>
using ScanWire = std::conditional_t<std::is_integral_v<Scan> && !std::is_same_v<Scan, wchar_t>, long long, Scan>;
template <class F>
struct Wire;
template <class F, class Out, class Scan>
struct WireAs {
    using ScanType = ScanWire<Scan>;
    static Out Print(F v) { return static_cast<Out>(v); }
    static F Take(ScanWire<Scan> s) { return static_cast<F>(s); }
};
template <>
struct Wire<char> : WireAs<char, wint_t, wchar_t> {
    static wint_t Print(char v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); }
};
template <>
struct Wire<unsigned char> : WireAs<unsigned char, wint_t, wchar_t> {};
template <>
struct Wire<short> : WireAs<short, int, short> {};
template <>
struct Wire<unsigned short> : WireAs<unsigned short, int, short> {};
template <>
struct Wire<int> : WireAs<int, int, int> {};
template <>
struct Wire<unsigned int> : WireAs<unsigned int, unsigned int, int> {};
template <>
struct Wire<long> : WireAs<long, long, long> {
    static long Print(long v) { return static_cast<std::int32_t>(v); }
    static long Take(long long s) { return static_cast<std::int32_t>(s); }
};
template <>
struct Wire<unsigned long> : WireAs<unsigned long, long, long> {
    static long Print(unsigned long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
    static unsigned long Take(long long s) { return static_cast<std::uint32_t>(s); }
};
template <>
struct Wire<long long> : WireAs<long long, long long, long long> {};
template <>
struct Wire<float> : WireAs<float, double, float> {};
template <>
struct Wire<double> : WireAs<double, double, double> {};

// The fields of a value in text order (a scalar is its own single field).
template <class T>
auto FieldsOf(T& v) {
    return std::tie(v);
}
auto FieldsOf(MoxPoint& v) { return std::tie(v.x, v.y); }
auto FieldsOf(MoxPointF& v) { return std::tie(v.x, v.y); }
auto FieldsOf(MoxSize& v) { return std::tie(v.cx, v.cy); }
auto FieldsOf(MoxSizeF& v) { return std::tie(v.cx, v.cy); }
auto FieldsOf(MoxRect& v) { return std::tie(v.left, v.top, v.width, v.height); }
auto FieldsOf(MoxRectF& v) { return std::tie(v.left, v.top, v.width, v.height); }
auto FieldsOf(MoxColorF& v) { return std::tie(v.r, v.g, v.b); }
auto FieldsOf(MoxRange& v) { return std::tie(v.start, v.end); }

// The scan format with each integer conversion (%d, %hd, %ld) read as %lld.
std::wstring WideIntegerScan(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        if (p[1] == L'%') {
            out += *++p;
            continue;
        }
        const wchar_t* q = p + 1;
        if (*q == L'h' || *q == L'l') ++q;
        if (*q == L'd') {  // a %lld stops at its second l
            out += L"lld";
            p = q;
        }
    }
    return out;
}

template <class... F, std::size_t... I>
void ScanFields(const wchar_t* text, const wchar_t* format, std::tuple<F&...> fields, std::index_sequence<I...>) {
    std::tuple<typename Wire<F>::ScanType...> wire{};  // zero: what an unmatched field reads as
    ScanWide(text, WideIntegerScan(format).c_str(), &std::get<I>(wire)...);
    ((std::get<I>(fields) = Wire<F>::Take(std::get<I>(wire))), ...);
}

template <class T>
int WriteValue(const T& value, std::wstring& type, std::wstring& text) {
    try {
        type = RowOf<T>().name;
        Codec<T>::Write(value, text);
        return MOX_CONV_OK;
    } catch (const std::bad_alloc&) {
        return MOX_CONV_NOMEM;
    }
}

template <class T>
int ReadValue(const std::wstring& type, const std::wstring& text, T* target) {
    if (!target) return MOX_CONV_BADTYPE;
    std::wstring_view name = type, body = text;
    if constexpr (!std::is_same_v<T, CMoxValue>) {
        // A wrapped value reads as the value it wraps.
        for (int depth = 0; name == RowOf<CMoxValue>().name; ++depth)
            if (depth == kMaxWrapDepth || !SplitWrapped(body, &name, &body)) return MOX_CONV_BADTYPE;
    }
    if (name != RowOf<T>().name) return MOX_CONV_BADTYPE;
    try {
        return Codec<T>::Read(body, target);
    } catch (const std::bad_alloc&) {
        return MOX_CONV_NOMEM;
    }
}

}  // namespace

template <class T>
void Codec<T>::Write(const T& value, std::wstring& text) {
    const TypeRow& row = RowOf<T>();
    T copy = value;
    std::apply(
        [&text, buffer = row.buffer, print = row.print](auto&... f) {
            FormatGrowing(text, buffer, print, Wire<std::remove_cvref_t<decltype(f)>>::Print(f)...);
        },
        FieldsOf(copy));
}

template <class T>
int Codec<T>::Read(std::wstring_view text, T* target) {
    T value{};
    auto fields = FieldsOf(value);
    ScanFields(text.data(), RowOf<T>().scan, fields, std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
    *target = value;
    return MOX_CONV_OK;
}

const TypeRow* FindRow(std::wstring_view name) {
    for (const TypeRow& row : kTypes)
        if (name == row.name) return &row;
    return nullptr;
}

}  // namespace moxvalues

#define MOX_DEFINE_CONVERSIONS(T, name)                                             \
    int ToString(const T& value, std::wstring& type, std::wstring& text) {          \
        return moxvalues::WriteValue(value, type, text);                            \
    }                                                                               \
    int FromString(const std::wstring& type, const std::wstring& text, T* target) { \
        return moxvalues::ReadValue(type, text, target);                            \
    }
MOX_VALUE_TYPES(MOX_DEFINE_CONVERSIONS)
#undef MOX_DEFINE_CONVERSIONS
