// XML document and timeline serializer of the platform (cloning, saving, loading).
#pragma once
#include <string>
#include "compat/windows.h"

struct IMoxTimelineBase;
struct IMoxProperties;

/// An XML document. A malformed text or file (0x8007000D with a log line) leaves the
/// document as it was. One thread at a time per document.
struct IMoxXmlDocument : IUnknown {
    /// Replaces the content with a well-formed text of one root element.
    virtual HRESULT LoadXml(const wchar_t* text) = 0;  // 3
    /// The content as text (indented for a person to read).
    virtual HRESULT GetXml(std::wstring* out) = 0;  // 4
    /// Replaces the content with a regular file's (UTF-8 path); anything else is refused.
    virtual HRESULT LoadFile(const wchar_t* path) = 0;  // 5
    /// Replaces the file atomically (a temporary beside it, then a rename); an existing
    /// path that is not a regular file is refused.
    virtual HRESULT SaveFile(const wchar_t* path) = 0;  // 6
    /// Empties the document.
    virtual HRESULT Clear() = 0;  // 7
    // Slots 8-28 are unused (E_NOTIMPL).
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT Reserved18() = 0;
    virtual HRESULT Reserved19() = 0;
    virtual HRESULT Reserved20() = 0;
    virtual HRESULT Reserved21() = 0;
    virtual HRESULT Reserved22() = 0;
    virtual HRESULT Reserved23() = 0;
    virtual HRESULT Reserved24() = 0;
    virtual HRESULT Reserved25() = 0;
    virtual HRESULT Reserved26() = 0;
    virtual HRESULT Reserved27() = 0;
    virtual HRESULT Reserved28() = 0;
    /// Ends writing: the document is complete and reading starts from its root.
    virtual HRESULT Rewind() = 0;  // 29
};

/// Writes timelines and property sets into documents of the platform and builds new
/// objects back from them. Interface values that are property sets are written nested;
/// other interface values are left out; a document never yields a pointer.
struct IMoxTimelineSerializer : IUnknown {
    /// Replaces the document's content with the timeline: its class, every property,
    /// its clips recursively. A failed write leaves the document as it was.
    virtual HRESULT Write(IMoxTimelineBase* timeline, IMoxXmlDocument* document) = 0;  // 3
    /// Replaces the document's content with the property set.
    virtual HRESULT WriteProperties(IMoxProperties* properties, IMoxXmlDocument* document) = 0;  // 4
    /// Builds a new timeline from the document (classes created by identifier, so
    /// registered classes work): one reference in *out. On failure *out is null and
    /// nothing made is left alive.
    virtual HRESULT Read(IUnknown** out, IMoxXmlDocument* document) = 0;  // 5
    /// Builds a new property set from the document: one reference in *out, or null.
    virtual HRESULT ReadProperties(IMoxProperties** out, IMoxXmlDocument* document) = 0;  // 6
};
