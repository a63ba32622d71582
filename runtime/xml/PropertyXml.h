// A property set as document elements: <property key type text/> per value and a nested
// <properties key> per interface value that is itself a property set.
#pragma once
#include <pugixml.hpp>
#include <string>
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxrt::xml {

/// Appends one element per value of properties, in the store's insertion order, to
/// parent (which sits at nesting level depth). An interface value that answers
/// IMoxProperties becomes a nested <properties key>; any other interface value (and a
/// wrapped value naming one) is left out with a log line: a pointer's text means
/// nothing outside this process.
HRESULT WritePropertySet(IMoxProperties* properties, pugi::xml_node parent, int depth);

/// Reads the <property> and <properties key> children of node (at level depth) into a
/// fresh set. Children named skip (may be null) are passed over; any other child, a
/// missing attribute, a key holding NUL, an unknown type name or an interface type
/// fails with kBadDocument and a log line, and no set is given out.
HRESULT ReadPropertySet(pugi::xml_node node, int depth, const char* skip, CMoxComPtr<IMoxProperties>* out);

/// Whether the value (type, text) is an interface value, directly or wrapped in one or
/// more "CMoxValue" texts.
bool NamesInterface(const std::wstring& type, const std::wstring& text);

}  // namespace moxrt::xml
