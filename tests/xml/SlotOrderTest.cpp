// The slots of the document and serializer interfaces, as the Itanium ABI places them:
// callers in other modules reach the operations by these positions only.
#include <gtest/gtest.h>
#include "SlotOf.h"
#include "mox/IMoxDocument.h"

namespace {

using moxtest::SlotOf;

TEST(DocumentSlots, DocumentOperationsSitAtTheirSlots) {
    EXPECT_EQ(0u, SlotOf(static_cast<HRESULT (IUnknown::*)(REFIID, void**)>(&IMoxXmlDocument::QueryInterface)));
    EXPECT_EQ(3u, SlotOf(&IMoxXmlDocument::LoadXml));
    EXPECT_EQ(4u, SlotOf(&IMoxXmlDocument::GetXml));
    EXPECT_EQ(5u, SlotOf(&IMoxXmlDocument::LoadFile));
    EXPECT_EQ(6u, SlotOf(&IMoxXmlDocument::SaveFile));
    EXPECT_EQ(7u, SlotOf(&IMoxXmlDocument::Clear));
    EXPECT_EQ(8u, SlotOf(&IMoxXmlDocument::Reserved8));
    EXPECT_EQ(28u, SlotOf(&IMoxXmlDocument::Reserved28));
    EXPECT_EQ(29u, SlotOf(&IMoxXmlDocument::Rewind));
}

TEST(DocumentSlots, SerializerOperationsSitAtTheirSlots) {
    EXPECT_EQ(3u, SlotOf(&IMoxTimelineSerializer::Write));
    EXPECT_EQ(4u, SlotOf(&IMoxTimelineSerializer::WriteProperties));
    EXPECT_EQ(5u, SlotOf(&IMoxTimelineSerializer::Read));
    EXPECT_EQ(6u, SlotOf(&IMoxTimelineSerializer::ReadProperties));
}

}  // namespace
