// Helpers of the value tests: the text of a typed value, and byte equality of the
// plain value structures (they have no padding).
#pragma once
#include <cstring>
#include <string>
#include <type_traits>
#include "values/MoxValue.h"

struct Written {
    int result;
    std::wstring type;
    std::wstring text;
};

template <class T>
Written Write(const T& value) {
    Written w{};
    w.result = ToString(value, w.type, w.text);
    return w;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
