// The preview interface's slots as the Itanium ABI places them (hosts reach the
// operations by these positions only), and the object's identity rules.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "PreviewTestUtil.h"

namespace {

/// The vtable slot of a virtual member function (Itanium: 1 + byte offset).
template <class Member>
std::size_t SlotOf(Member member) {
    static_assert(sizeof(member) == 2 * sizeof(std::uintptr_t), "Itanium member-function pointer");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / sizeof(void*);
}

TEST(PreviewSlots, OperationsSitAtTheirSlots) {
    EXPECT_EQ(0u, SlotOf(&IMoxPreview::QueryInterface));
    EXPECT_EQ(3u, SlotOf(&IMoxPreview::Open));
    EXPECT_EQ(4u, SlotOf(&IMoxPreview::GetLastErrorText));
    EXPECT_EQ(5u, SlotOf(&IMoxPreview::GetInfo));
    EXPECT_EQ(6u, SlotOf(&IMoxPreview::GetThumbnails));
    EXPECT_EQ(7u, SlotOf(&IMoxPreview::GetPeaks));
    EXPECT_EQ(8u, SlotOf(&IMoxPreview::GetTimecode));
}

TEST(PreviewObject, AnswersItsOwnIdentifiersOnly) {
    CMoxComPtr<IMoxPreview> preview = previewtest::NewPreview();
    ASSERT_TRUE(preview);
    CMoxComPtr<IUnknown> unknown;
    EXPECT_EQ(preview->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    CMoxComPtr<IUnknown> other;
    EXPECT_EQ(preview->QueryInterface(IID_IMoxMediaReader, other.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(other);
    EXPECT_EQ(preview->QueryInterface(IID_IMoxPreview, nullptr), E_POINTER);
}

}  // namespace
