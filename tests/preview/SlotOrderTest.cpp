// The preview interface's slots as the Itanium ABI places them (hosts reach the
// operations by these positions only), and the object's identity rules.
#include <gtest/gtest.h>
#include "PreviewTestUtil.h"
#include "SlotOf.h"

namespace {

using moxtest::SlotOf;

TEST(PreviewSlots, OperationsSitAtTheirSlots) {
    EXPECT_EQ(0u, SlotOf(static_cast<HRESULT (IUnknown::*)(REFIID, void**)>(&IMoxPreview::QueryInterface)));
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
