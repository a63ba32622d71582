// Attribute texts: plain UTF-8 for XML-safe texts, base64 of UTF-32LE for the rest.
// The rule itself is stated in XmlText.h.
#include "xml/XmlText.h"
#include <cstdint>
#include <string>
#include <vector>
#include "compat/text.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"
#include "xml/XmlFormat.h"

namespace moxrt::xml {
namespace {

// Zero is outside these ranges, so a text with an embedded zero is encoded. Written plainly it
// would be cut there, because set_value takes a terminated string.
bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// For example, "text" becomes "text64".
std::string EncodedName(const char* name) { return std::string(name) + "64"; }

std::string EncodeUnits(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 4);
    // NextCodePoint moves i forward, which is why the loop has no step of its own.
    for (std::size_t i = 0; i < text.size();) {
        const auto unit = static_cast<std::uint32_t>(compat::NextCodePoint(text, i));
        // The low byte goes first: 0x41 becomes 41 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(unit >> shift));
    }
    // Room for the padded base64 text plus one spare character: 4 bytes give 6 / 3 * 4 + 1 = 9, of
    // which 8 are text. The resize below trims to the length written.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const std::int32_t written = Base64Encode(out.data(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

bool DecodeUnits(const char* encoded, std::wstring* out) {
    const std::size_t length = std::char_traits<char>::length(encoded);
    // An upper bound with slack: 8 characters decode to at most 6 bytes and get 10.
    std::vector<std::uint8_t> bytes(length / 4 * 3 + 4);
    const std::int32_t count = Base64Decode(bytes.data(), bytes.size(), encoded);
    // Each code point takes four bytes, so any other count is refused. This returns before out is
    // touched.
    if (count < 0 || count % 4 != 0) return false;
    out->clear();
    for (std::int32_t i = 0; i < count; i += 4) {
        std::uint32_t unit = 0;
        const auto at = static_cast<std::size_t>(i);  // count is at least 0, so is i
        // Runs from byte 3 down to byte 0, undoing the low-byte-first order of EncodeUnits.
        // Testing before the decrement keeps the unsigned counter from wrapping inside the body.
        for (std::size_t b = 4; b-- > 0;) unit = (unit << 8) | bytes[at + b];
        compat::AppendCodePoint(*out, unit);
    }
    return true;
}

}  // namespace

// An empty text passes, so PutText writes it plainly and never hands EncodeUnits an empty text.
bool IsXmlText(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size();)
        if (!IsXmlChar(static_cast<std::uint32_t>(compat::NextCodePoint(text, i)))) return false;
    return true;
}

// Writes exactly one of the two attribute names, and that name tells GetText which decoding to
// use.
HRESULT PutText(pugi::xml_node node, const char* name, const std::wstring& text) {
    const bool plain = IsXmlText(text);
    const std::string attributeName = plain ? std::string(name) : EncodedName(name);
    const std::string value = plain ? compat::ToUtf8(text) : EncodeUnits(text);
    pugi::xml_attribute attribute = node.append_attribute(attributeName.c_str());
    return attribute && attribute.set_value(value.c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetText(pugi::xml_node node, const char* name, std::wstring* out) {
    const pugi::xml_attribute plain = node.attribute(name);
    const pugi::xml_attribute encoded = node.attribute(EncodedName(name).c_str());
    // With both present there is no telling which text holds, so neither is taken.
    if (plain && encoded) {
        MOX_LOG(MoxLogLevel::kError, L"Document element <%s> carries both %s and %s64", Wide(node.name()).c_str(),
                Wide(name).c_str(), Wide(name).c_str());
        return kBadDocument;
    }
    // Tests for presence, not content: an empty attribute is a valid empty text.
    if (plain) {
        *out = compat::FromUtf8(plain.value());
        return S_OK;
    }
    if (!encoded) {
        MOX_LOG(MoxLogLevel::kError, L"Document element <%s> lacks the attribute %s", Wide(node.name()).c_str(),
                Wide(name).c_str());
        return kBadDocument;
    }
    if (DecodeUnits(encoded.value(), out)) return S_OK;
    MOX_LOG(MoxLogLevel::kError, L"Document element <%s>: %s64 is not a base64 text of 32-bit units",
            Wide(node.name()).c_str(), Wide(name).c_str());
    return kBadDocument;
}

}  // namespace moxrt::xml
