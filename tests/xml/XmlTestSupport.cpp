// Helpers of the document tests (see XmlTestSupport.h).
#include "XmlTestSupport.h"
#include <gtest/gtest.h>
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"

namespace xmltest {

// Gives the document tests their shared steps: creating objects by class identifier, turning a
// property set into comparable entries, and sending a set through XML text and back. Failures are
// recorded as test failures inside the helpers, so callers need no result codes. The round trip
// combines the other helpers, and entries are printed by googletest through PrintTo, which
// converts wide text to UTF-8 for the narrow stream.
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{" << compat::ToUtf8(entry.key) << ", " << compat::ToUtf8(entry.type) << ", " << compat::ToUtf8(entry.text)
         << "}";
}

CMoxComPtr<IMoxXmlDocument> NewDocument() {
    CMoxComPtr<IMoxXmlDocument> document;
    // EXPECT is needed here because ASSERT returns without a value, which a function with a result
    // cannot do. After a failure the test therefore goes on with whatever the pointer holds.
    EXPECT_EQ(S_OK, MoxCommon::GetInterface(CLSID_MoxXmlDocument, nullptr, 0, IID_IMoxXmlDocument, document.OutVoid()));
    return document;
}

CMoxComPtr<IMoxTimelineSerializer> NewSerializer() {
    CMoxComPtr<IMoxTimelineSerializer> serializer;
    EXPECT_EQ(S_OK, MoxCommon::GetInterface(CLSID_MoxTimelineSerializer, nullptr, 0, IID_IMoxTimelineSerializer,
                                            serializer.OutVoid()));
    return serializer;
}

CMoxComPtr<IMoxProperties> NewProperties() {
    return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
}

// Entries come in index order with values as text, so comparing two lists also compares order and
// type names.
std::vector<Entry> EntriesOf(IMoxProperties* properties) {
    std::int32_t count = 0;
    EXPECT_EQ(S_OK, properties->GetCount(&count));
    std::vector<Entry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring key;
        CMoxValue value;
        EXPECT_EQ(S_OK, properties->GetAt(i, &key, &value));
        entries.push_back({key, value.GetTypeName(), value.GetValueText()});
    }
    return entries;
}

// Returns void so that ASSERT can be used; a failure ends only this function, and the caller
// continues.
void ParseDocument(IMoxXmlDocument* document, pugi::xml_document* out) {
    std::wstring text;
    ASSERT_EQ(S_OK, document->GetXml(&text));
    const std::string bytes = compat::ToUtf8(text);
    // load_buffer copies its input, so the parsed tree stays valid after the local bytes are gone.
    ASSERT_TRUE(out->load_buffer(bytes.data(), bytes.size())) << bytes;
}

CMoxComPtr<IMoxProperties> RoundTrip(IMoxProperties* properties) {
    CMoxComPtr<IMoxTimelineSerializer> serializer = NewSerializer();
    CMoxComPtr<IMoxXmlDocument> written = NewDocument();
    EXPECT_EQ(S_OK, serializer->WriteProperties(properties, written.Get()));
    std::wstring text;
    EXPECT_EQ(S_OK, written->GetXml(&text));
    // The text goes into a second document, so only what was really written as XML can reach the
    // reader.
    CMoxComPtr<IMoxXmlDocument> loaded = DocumentOf(text);
    CMoxComPtr<IMoxProperties> read;
    EXPECT_EQ(S_OK, serializer->ReadProperties(read.Out(), loaded.Get()));
    return read;
}

CMoxComPtr<IMoxXmlDocument> DocumentOf(const std::wstring& text) {
    CMoxComPtr<IMoxXmlDocument> document = NewDocument();
    // The text is passed as a C string, so anything after an embedded null would not be loaded.
    EXPECT_EQ(S_OK, document->LoadXml(text.c_str())) << compat::ToUtf8(text);
    return document;
}

std::wstring LastLogLine() {
    // Zero-filled, so the result is an empty string if the logger writes nothing.
    wchar_t line[2048] = {};
    MoxGetDefaultLogger()->GetLastMessage(line, 2048);
    return line;
}

}  // namespace xmltest
