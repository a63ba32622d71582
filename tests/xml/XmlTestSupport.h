// Helpers of the document tests: fresh documents and serializers, the entries of a
// property set, a document's text parsed for inspection, the logger's last line.
#pragma once
#include <pugixml.hpp>
#include <ostream>
#include <string>
#include <vector>
#include "mox/IMoxDocument.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace xmltest {

/// One entry of a property set as the store enumerates it.
struct Entry {
    std::wstring key;
    std::wstring type;
    std::wstring text;
    bool operator==(const Entry&) const = default;
};
/// Readable failure messages.
void PrintTo(const Entry& entry, std::ostream* out);

CMoxComPtr<IMoxXmlDocument> NewDocument();
CMoxComPtr<IMoxTimelineSerializer> NewSerializer();
CMoxComPtr<IMoxProperties> NewProperties();

/// Every entry in insertion order (interface values included, by their texts).
std::vector<Entry> EntriesOf(IMoxProperties* properties);

/// The document's text as UTF-8, parsed back for inspection.
void ParseDocument(IMoxXmlDocument* document, pugi::xml_document* out);

/// Writes properties, copies the text into a fresh document through GetXml/LoadXml
/// and reads a new set from that; the result of every step must succeed.
CMoxComPtr<IMoxProperties> RoundTrip(IMoxProperties* properties);

/// A document holding text (LoadXml must accept it).
CMoxComPtr<IMoxXmlDocument> DocumentOf(const std::wstring& text);

/// The logger's last line.
std::wstring LastLogLine();

}  // namespace xmltest
