// CMoxValue: a value as (type name, text). ToString / FromString convert the 25 value
// types to and from their exchange texts; FormatWide and base64 are their helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include "mox/MoxPtr.h"
#include "mox/MoxResults.h"
#include "mox/MoxTypes.h"

class CMoxValue;

// X(C++ type, type name): the 25 value types in table order. Note that int64_t is
// `long` on Linux: 64-bit values must go through `long long` ("long" is the 32-bit
// Windows type and is written from its low 32 bits).
#define MOX_VALUE_TYPES(X)                     \
    X(char, L"char")                           \
    X(unsigned char, L"unsigned char")         \
    X(short, L"short")                         \
    X(unsigned short, L"unsigned short")       \
    X(int, L"int")                             \
    X(unsigned int, L"unsigned int")           \
    X(long, L"long")                           \
    X(unsigned long, L"unsigned long")         \
    X(long long, L"long long")                 \
    X(float, L"float")                         \
    X(double, L"double")                       \
    X(std::wstring, L"std::wstring")           \
    X(MoxPoint, L"MoxPoint")                   \
    X(MoxPointF, L"MoxPointF")                 \
    X(MoxSize, L"MoxSize")                     \
    X(MoxSizeF, L"MoxSizeF")                   \
    X(MoxRect, L"MoxRect")                     \
    X(MoxRectF, L"MoxRectF")                   \
    X(MoxRational, L"MoxRational")             \
    X(MoxColorF, L"MoxColorF")                 \
    X(MoxBlob, L"MoxBlob")                     \
    X(GUID, L"GUID")                           \
    X(CMoxPtr<IUnknown>, L"CMoxPtr<IUnknown>") \
    X(MoxRange, L"MoxRange")                   \
    X(CMoxValue, L"CMoxValue")

constexpr std::size_t kMoxValueTypeCount = 25;
/// The interface value's type name (recognised only by whole-text equality).
inline constexpr const wchar_t* kMoxInterfaceTypeName = L"CMoxPtr<IUnknown>";

/// Type name and text of a typed value: 0, 12 (no memory) or 22 (not one of the 25
/// types: type and text are left as they were).
#define MOX_DECLARE_TOSTRING(T, name) \
    MOX_VALUES_API int ToString(const T& value, std::wstring& type, std::wstring& text);
MOX_VALUE_TYPES(MOX_DECLARE_TOSTRING)
#undef MOX_DECLARE_TOSTRING
/// Any other type is none of the 25: 22. (Classes derived from CMoxValue or
/// CMoxPtr<IUnknown> take the overloads above, so the dynamic type decides.)
template <class T>
requires(!std::is_base_of_v<CMoxValue, T> &&
         !std::is_base_of_v<CMoxPtr<IUnknown>, T>) int ToString(const T&, std::wstring&, std::wstring&) {
    return MOX_CONV_BADTYPE;
}

/// Reads text (of the named type) into target. 0 after a read, whether or not the text
/// matched its format (fields it does not supply come out 0); 12 no memory; 22 when the
/// name is unknown or names a type other than the target's, or the target is null
/// (target untouched). "CMoxValue" texts are unwrapped (up to 16 levels) and read into
/// the same target; a CMoxValue target receives the wrapped value (FromText rules).
/// A CMoxPtr<IUnknown> target always gives 22: a text never becomes a pointer (use
/// CMoxValue::To on a value built from the pointer).
#define MOX_DECLARE_FROMSTRING(T, name) \
    MOX_VALUES_API int FromString(const std::wstring& type, const std::wstring& text, T* target);
MOX_VALUE_TYPES(MOX_DECLARE_FROMSTRING)
#undef MOX_DECLARE_FROMSTRING

/// Whether text is one that ToString writes for some value of the named type: the
/// strict form of each type's text (every field present, in range, nothing more), so
/// a reader can refuse what FromString would read as 0. A "CMoxValue" text is checked
/// with what it wraps. An interface type (a pointer's text means nothing outside its
/// process) and an unknown type name are never valid.
MOX_VALUES_API bool IsValueText(const std::wstring& type, const std::wstring& text);

/// A wide format rewritten for the C library by the Windows rule: %s, %c and %[ take
/// wide arguments, %S, %C, %hs and %hc narrow ones. The one place this rule lives.
MOX_VALUES_API std::wstring ToLibcWideFormat(const wchar_t* format);

/// Bounded formatted printing with the Windows wide-format rule (%s/%c take wide
/// arguments). Always terminates; a text that does not fit is cut. Returns the
/// characters written without the NUL.
MOX_VALUES_API int FormatWide(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);

/// RFC 4648 base64, "=" padding, no line breaks. Writes 4 * ceil(n / 3) characters and
/// a NUL (out must hold that many + 1); returns the characters without the NUL, or -1
/// for a null out, null data with a count, or a text longer than 2^31 - 1.
MOX_VALUES_API std::int32_t Base64Encode(char* out, const std::uint8_t* data, std::uint32_t count);
/// Decodes a NUL-terminated text into out (capacity bytes, a terminating zero byte
/// included). Returns the bytes decoded, or -1 for a malformed text or one that does
/// not fit.
MOX_VALUES_API std::int32_t Base64Decode(std::uint8_t* out, std::size_t capacity, const char* text);

class MOX_VALUES_API CMoxValue {
public:
    CMoxValue();
    /// From one of the 25 types (ToString); an interface value takes one reference.
    template <class T>
    explicit CMoxValue(const T& value) {
        if (ToString(value, m_type, m_text) == MOX_CONV_OK) AcquireInterface();
    }
    /// Text as "std::wstring".
    explicit CMoxValue(const wchar_t* text);
    CMoxValue(const CMoxValue& other);
    /// Takes other's content (and its reference); other is left empty.
    CMoxValue(CMoxValue&& other) noexcept;
    virtual ~CMoxValue();                                  // releases an interface value
    virtual CMoxValue& operator=(const CMoxValue& other);  // new reference first, then old
    CMoxValue& operator=(CMoxValue&& other) noexcept;
    /// Exchanges the contents (and with them the references) of two values.
    void Swap(CMoxValue& other) noexcept;

    /// A "CMoxValue" whose text wraps inner's type and text ("t:%ls, v:%ls").
    static CMoxValue Wrap(const CMoxValue& inner);
    /// A value from a stored type name and text, taken as they are. An interface type
    /// name, or a name that is none of the 25, gives an empty value: a pointer is only
    /// ever taken from a value built from the pointer itself, never from a text.
    static CMoxValue FromText(const std::wstring& type, const std::wstring& text);

    std::wstring GetTypeName() const { return m_type; }
    std::wstring GetValueText() const { return m_text; }
    const std::wstring& TypeName() const { return m_type; }
    const std::wstring& Text() const { return m_text; }
    bool IsEmpty() const { return m_type.empty(); }
    bool IsInterface() const;
    /// The interface an interface value holds (no reference added), or null.
    IUnknown* PeekInterface() const;

    /// FromString of the value's own texts into target. For a CMoxPtr<IUnknown> target
    /// the interface of an interface value (no reference added), 22 for any other value.
    template <class T>
    int To(T* target) const {
        return FromString(m_type, m_text, target);
    }

private:
    void AcquireInterface();
    void ReleaseInterface();

    std::wstring m_type;
    std::wstring m_text;
};

template <>
inline int CMoxValue::To(CMoxPtr<IUnknown>* target) const {
    if (!target || !IsInterface()) return MOX_CONV_BADTYPE;
    *target = CMoxPtr<IUnknown>(PeekInterface());
    return MOX_CONV_OK;
}
