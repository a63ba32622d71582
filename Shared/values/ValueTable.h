// The 25 value types as one table (name, print format, scan format, buffer size) and
// the per-type codecs that turn a value into its text and back.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "MoxValue.h"

namespace moxvalues {

struct TypeRow {
    const wchar_t* name;
    const wchar_t* print;  // null: the text is not formatted (string, wrapped value)
    const wchar_t* scan;   // null: read by the codec itself
    std::size_t buffer;    // characters of the first formatting buffer
};

/// One row per type, in the order of MOX_VALUE_TYPES.
inline constexpr TypeRow kTypes[] = {
    {L"char", L"%lc", L"%lc", 128},
    {L"unsigned char", L"%lc", L"%lc", 128},
    {L"short", L"%d", L"%hd", 128},
    {L"unsigned short", L"%d", L"%hd", 128},
    {L"int", L"%d", L"%d", 128},
    {L"unsigned int", L"%u", L"%d", 128},
    {L"long", L"%ld", L"%ld", 128},
    {L"unsigned long", L"%ld", L"%ld", 128},
    {L"long long", L"%lld", L"%lld", 128},
    {L"float", L"%f", L"%f", 128},
    {L"double", L"%lf", L"%lf", 128},
    {L"std::wstring", nullptr, nullptr, 0},
    {L"MoxPoint", L"x:%d, y:%d", L"x:%d, y:%d", 20},
    {L"MoxPointF", L"x:%f, y:%f", L"x:%f, y:%f", 50},
    {L"MoxSize", L"Width:%d, cy:%d", L"Width:%d, cy:%d", 64},
    {L"MoxSizeF", L"Width:%f, cy:%f", L"Width:%f, cy:%f", 64},
    {L"MoxRect", L"left:%d, top:%d, width:%d, height:%d", L"left:%d, top:%d, width:%d, height:%d", 50},
    {L"MoxRectF", L"left:%f, top:%f, width:%f, height:%f", L"left:%f, top:%f, width:%f, height:%f", 100},
    {L"MoxRational", L"[%lld, %lld]: %.7lf ", L"[%lld, %lld]: ", 128},
    {L"MoxColorF", L"r:%f, g:%f, b:%f", L"r:%f, g:%f, b:%f", 100},
    {L"MoxBlob", L"uDataSize:%d, bCopy:%d, pData:%s, pExtend:%ls", L"uDataSize:%d, bCopy:%d, pData:%n", 128},
    {L"GUID", L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", nullptr, 128},
    {L"CMoxPtr<IUnknown>", L"Interface:%p", L"Interface:%p", 128},
    {L"MoxRange", L"Start:%d, End:%d", L"Start:%d, End:%d", 64},
    {L"CMoxValue", L"t:%ls, v:%ls", nullptr, 100},
};
static_assert(std::size(kTypes) == kMoxValueTypeCount, "one row per value type");

template <class... T>
struct TypeList {};
#define MOX_VALUE_TYPE_ITEM(T, name) T,
using AllTypes = TypeList<MOX_VALUE_TYPES(MOX_VALUE_TYPE_ITEM) void>;
#undef MOX_VALUE_TYPE_ITEM

template <class T, class List>
struct IndexIn;
template <class T, class... Rest>
struct IndexIn<T, TypeList<T, Rest...>> {
    static constexpr std::size_t value = 0;
};
template <class T, class Head, class... Rest>
struct IndexIn<T, TypeList<Head, Rest...>> {
    static constexpr std::size_t value = 1 + IndexIn<T, TypeList<Rest...>>::value;
};

/// The table row of a C++ value type.
template <class T>
constexpr const TypeRow& RowOf() {
    return kTypes[IndexIn<T, AllTypes>::value];
}

constexpr bool SameText(const wchar_t* a, const wchar_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
// The names of the table and of MOX_VALUE_TYPES are one list.
#define MOX_CHECK_ROW_NAME(T, text) static_assert(SameText(RowOf<T>().name, text), "row order");
MOX_VALUE_TYPES(MOX_CHECK_ROW_NAME)
#undef MOX_CHECK_ROW_NAME

/// The row whose name is exactly `name`, or null.
const TypeRow* FindRow(std::wstring_view name);

/// Text of a value and back. The default codec formats and scans the value's fields
/// (ValueText.cpp); the types with texts of their own specialise it.
template <class T>
struct Codec {
    static void Write(const T& value, std::wstring& text);
    /// text is NUL-terminated at text.size(). Returns a MOX_CONV_ result; throws
    /// std::bad_alloc when memory runs out.
    static int Read(std::wstring_view text, T* target);
};

// The types whose texts are not a plain list of formatted fields.
#define MOX_DECLARE_OWN_CODEC(T)                               \
    template <>                                                \
    struct Codec<T> {                                          \
        static void Write(const T& value, std::wstring& text); \
        static int Read(std::wstring_view text, T* target);    \
    };
MOX_DECLARE_OWN_CODEC(std::wstring)
MOX_DECLARE_OWN_CODEC(MoxRational)
MOX_DECLARE_OWN_CODEC(MoxBlob)
MOX_DECLARE_OWN_CODEC(GUID)
MOX_DECLARE_OWN_CODEC(CMoxPtr<IUnknown>)
MOX_DECLARE_OWN_CODEC(CMoxValue)
#undef MOX_DECLARE_OWN_CODEC

/// Splits a "CMoxValue" text "t:<type>, v:<text>": the type runs from "t:" to the first
/// comma (at most 259 characters), the text is everything after ", v:". False when
/// the text does not start with "t:".
bool SplitWrapped(std::wstring_view text, std::wstring_view* type, std::wstring_view* inner);
/// Whether text is a blob text ToString writes (BlobText.cpp): a size, bCopy 1, no data
/// or exactly the base64 of that many bytes, and an empty pExtend.
bool IsBlobText(std::wstring_view text);
/// Wrappers nested deeper than this are not unwrapped (a read of them gives 22).
constexpr int kMaxWrapDepth = 16;

}  // namespace moxvalues
