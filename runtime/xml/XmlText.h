// How a wide text (a key, a type name, a value text) is carried by an attribute so that
// every text survives a document unchanged.
#pragma once
#include <pugixml.hpp>
#include <string>
#include "compat/windows.h"

namespace moxrt::xml {

// The rule: a text is a row of code points (wchar_t holds UTF-32 on POSIX; on Windows a
// surrogate pair of UTF-16 is one code point) and may hold any 32-bit value. A text whose
// characters all belong to XML's Char production (tab, line feed, carriage return,
// U+0020-U+D7FF, U+E000-U+FFFD, U+10000-U+10FFFF) is written as the attribute `name`
// in UTF-8, readable and escaped by the XML writer. Any other text (NUL or another
// control character, a surrogate, U+FFFE/U+FFFF, a value beyond U+10FFFF) is written as
// the attribute `name` + "64": base64 (RFC 4648, padded) of its code points as 32-bit
// little-endian numbers, so a document reads the same on every system. So every text is encodable, and a reader takes either form.

/// Whether every character of text may appear in an XML document.
bool IsXmlText(const std::wstring& text);

/// Adds the attribute for text under name (or name + "64"). S_OK or E_OUTOFMEMORY.
HRESULT PutText(pugi::xml_node node, const char* name, const std::wstring& text);

/// Reads the attribute name (or name + "64") into out. kBadDocument, with a log line,
/// when neither or both are present or the encoded form is not valid base64 of whole
/// 32-bit units.
HRESULT GetText(pugi::xml_node node, const char* name, std::wstring* out);

}  // namespace moxrt::xml
