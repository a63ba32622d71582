// The store's conversion matrix: own type always, number types among the number
// targets, nothing else (a text never becomes a number of another kind or a pointer).
#include "store/StoreConversion.h"
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

namespace moxrt {
namespace {

// Turns a stored value into the type a caller asks for, first through the value's own To. When
// that answers MOX_CONV_BADTYPE and the target is int, long long or double, ConvertNumber looks
// for a number type that can read the value and carries the result in a Number. Saturate fits that
// into the target, and ResultOf turns the conversion code into an HRESULT.
struct Number {
    bool real = false;
    long long integer = 0;
    double floating = 0;
};

// Any failure of To, not just a wrong type, counts as "not an N", so ConvertNumber moves on to its
// next reader.
template <class N>
bool ReadNumber(const CMoxValue& value, Number* number) {
    N n{};
    if (value.To(&n) != MOX_CONV_OK) return false;
    number->real = std::is_floating_point_v<N>;
    if constexpr (std::is_floating_point_v<N>)
        number->floating = n;
    else
        number->integer = static_cast<long long>(n);
    return true;
}

// The sources of the number conversions: every number type of the value table.
using NumberReader = bool (*)(const CMoxValue&, Number*);
constexpr NumberReader kNumberSources[] = {
    ReadNumber<char>,      ReadNumber<unsigned char>, ReadNumber<short>,  ReadNumber<unsigned short>,
    ReadNumber<int>,       ReadNumber<unsigned int>,  ReadNumber<long>,   ReadNumber<unsigned long>,
    ReadNumber<long long>, ReadNumber<float>,         ReadNumber<double>,
};
static_assert(std::size(kNumberSources) == 11, "char to double");

// The targets that accept any number.
template <class T>
constexpr bool kNumberTarget = std::is_same_v<T, int> || std::is_same_v<T, long long> || std::is_same_v<T, double>;

template <class T>
T Saturate(const Number& n) {
    using Limits = std::numeric_limits<T>;
    // No clamp is needed, since double's range covers long long, but integers beyond 2^53 may be
    // rounded.
    if constexpr (std::is_floating_point_v<T>) {
        return n.real ? n.floating : static_cast<T>(n.integer);
    } else if (n.real) {
        // NaN compares false with both limits and would reach the cast, where converting it to an
        // integer is undefined.
        if (std::isnan(n.floating)) return 0;
        if (n.floating <= static_cast<double>(Limits::min())) return Limits::min();
        // The test needs >=: the largest long long rounds up to 2^63 as a double, which no longer
        // fits. For int, 3e9 gives 2147483647, while -2.7 passes both tests and is cut to -2.
        if (n.floating >= static_cast<double>(Limits::max())) return Limits::max();
        return static_cast<T>(n.floating);
    } else {
        if (n.integer < static_cast<long long>(Limits::min())) return Limits::min();
        if (n.integer > static_cast<long long>(Limits::max())) return Limits::max();
        return static_cast<T>(n.integer);
    }
}

template <class T>
int ConvertNumber(const CMoxValue& value, T* out) {
    Number n;
    for (NumberReader read : kNumberSources) {
        if (!read(value, &n)) continue;
        *out = Saturate<T>(n);
        return MOX_CONV_OK;
    }
    return MOX_CONV_BADTYPE;
}

HRESULT ResultOf(int conversion) {
    switch (conversion) {
        case MOX_CONV_OK: return S_OK;
        case MOX_CONV_NOMEM: return E_OUTOFMEMORY;
        default: return MOX_E_TYPEMISMATCH;
    }
}

}  // namespace

template <class T>
HRESULT ReadStored(const CMoxValue& value, T* out) {
    T read{};
    int result = value.To(&read);
    if constexpr (kNumberTarget<T>) {
        // Only a type mismatch gets the second try; running out of memory is reported as it is.
        if (result == MOX_CONV_BADTYPE) result = ConvertNumber(value, &read);
    }
    if (result == MOX_CONV_OK) *out = read;
    return ResultOf(result);
}

// The template's body is visible only here, so a new target type needs its own line or its callers
// fail to link.
template HRESULT ReadStored(const CMoxValue&, int*);
template HRESULT ReadStored(const CMoxValue&, long long*);
template HRESULT ReadStored(const CMoxValue&, double*);
template HRESULT ReadStored(const CMoxValue&, std::wstring*);
template HRESULT ReadStored(const CMoxValue&, MoxRect*);
template HRESULT ReadStored(const CMoxValue&, MoxRectF*);
template HRESULT ReadStored(const CMoxValue&, MoxPoint*);
template HRESULT ReadStored(const CMoxValue&, MoxPointF*);
template HRESULT ReadStored(const CMoxValue&, MoxRange*);
template HRESULT ReadStored(const CMoxValue&, MoxSize*);
template HRESULT ReadStored(const CMoxValue&, MoxSizeF*);
template HRESULT ReadStored(const CMoxValue&, MoxBlob*);
template HRESULT ReadStored(const CMoxValue&, GUID*);
template HRESULT ReadStored(const CMoxValue&, MoxRational*);
template HRESULT ReadStored(const CMoxValue&, MoxColorF*);

}  // namespace moxrt
