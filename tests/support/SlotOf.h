// The vtable slot of a virtual member function under the Itanium ABI, for the tests that
// pin an interface's slot order (callers in other modules reach operations by slot only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace moxtest {

/// Slot of a virtual member function (Itanium: the pointer holds 1 + the byte offset).
template <class Member>
std::size_t SlotOf(Member member) {
    static_assert(sizeof(member) == 2 * sizeof(std::uintptr_t), "Itanium member-function pointer");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / sizeof(void*);
}

}  // namespace moxtest
