// Fuzzes FromString: the first byte picks one of the 25 type names (and its target),
// the rest is the value text, one character per byte. A text read once must write a
// text that reads back to the same text (texts with float fields excepted: their six
// decimals need not survive a second trip).
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <type_traits>
#include "values/MoxValue.h"

namespace {

template <class T>
constexpr bool kExactText = !std::is_floating_point_v<T> && !std::is_same_v<T, MoxPointF> &&
                            !std::is_same_v<T, MoxSizeF> && !std::is_same_v<T, MoxRectF> &&
                            !std::is_same_v<T, MoxColorF>;

template <class T>
void FuzzType(const wchar_t* name, const std::wstring& text) {
    T first{};
    if (FromString(name, text, &first) != MOX_CONV_OK) return;
    std::wstring type, written;
    if (ToString(first, type, written) != MOX_CONV_OK) return;
    T second{};
    if (FromString(type, written, &second) != MOX_CONV_OK) std::abort();
    std::wstring type2, rewritten;
    ToString(second, type2, rewritten);
    if constexpr (kExactText<T>) {
        if (type2 != type || rewritten != written) std::abort();
    }
}

using FuzzFunction = void (*)(const wchar_t*, const std::wstring&);
struct FuzzRow {
    const wchar_t* name;
    FuzzFunction fuzz;
};
#define MOX_FUZZ_ROW(T, name) {name, &FuzzType<T>},
const FuzzRow kRows[] = {MOX_VALUE_TYPES(MOX_FUZZ_ROW)};
#undef MOX_FUZZ_ROW
static_assert(std::size(kRows) == kMoxValueTypeCount);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const FuzzRow& row = kRows[data[0] % kMoxValueTypeCount];
    const std::wstring text(data + 1, data + size);
    row.fuzz(row.name, text);
    const CMoxValue value = CMoxValue::FromText(row.name, text);
    if (value.PeekInterface()) std::abort();  // no text becomes a pointer
    const CMoxValue copy = CMoxValue::Wrap(value);
    CMoxValue unwrapped;
    FromString(copy.TypeName(), copy.Text(), &unwrapped);
    return 0;
}
