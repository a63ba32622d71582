// The renders' fixed contract: the slot order of their virtual operations.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "RenderTestClips.h"

using namespace rendertest;

namespace {

// The vtable slot of a virtual member function (Itanium: 1 + byte offset).
template <class P>
long SlotOf(P member) {
    std::uintptr_t words[2];
    static_assert(sizeof(member) == sizeof(words));
    std::memcpy(words, &member, sizeof(words));
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

}  // namespace

TEST(RenderSlots, HooksKeepTheContractOrder) {
    // Three non-delegating operations and the destructor (two entries here) come first,
    // then the hooks. The base's overrides of IMoxRender's ten operations take slots 14
    // to 23 of the primary table in this ABI; the derived bases' own operations follow.
    using B = CMoxRenderBase;
    using V = CMoxVideoRenderBase;
    using A = CMoxAudioRenderBase;
    const std::pair<long, long> slots[] = {
        {SlotOf(&B::EmptyHook), 5},        {SlotOf(&B::IsAudio), 6},          {SlotOf(&B::WillPostprocess), 7},
        {SlotOf(&B::Postprocess), 8},      {SlotOf(&B::WillCompose), 9},      {SlotOf(&B::Compose), 10},
        {SlotOf(&B::GetClipRender), 11},   {SlotOf(&B::UpdateRenderList), 12}, {SlotOf(&B::GetRenderList), 13},
        {SlotOf(&V::CreateFrame), 24},     {SlotOf(&V::WillRender), 25},      {SlotOf(&A::CreateFrame), 24},
        {SlotOf(&A::WillRender), 25},      {SlotOf(&A::GetFrameBytes), 26},
    };
    for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i].first, slots[i].second) << "row " << i;
}
