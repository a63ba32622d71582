// XML document and timeline serializer of the platform (cloning, saving, loading).
#pragma once
#include <string>
#include "compat/windows.h"

struct IMoxTimelineBase;
struct IMoxProperties;

struct IMoxXmlDocument : IUnknown {
    virtual HRESULT LoadXml(const wchar_t* text) = 0;                        // 3
    virtual HRESULT GetXml(std::wstring* out) = 0;                           // 4
    virtual HRESULT LoadFile(const wchar_t* path) = 0;                       // 5
    virtual HRESULT SaveFile(const wchar_t* path) = 0;                       // 6
    virtual HRESULT Clear() = 0;                                             // 7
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
    virtual HRESULT Rewind() = 0;                                            // 29
};

struct IMoxTimelineSerializer : IUnknown {
    virtual HRESULT Write(IMoxTimelineBase* timeline, IMoxXmlDocument* document) = 0;  // 3
    virtual HRESULT WriteProperties(IMoxProperties* properties, IMoxXmlDocument* document) = 0;  // 4
    /// Builds a new object from the document: one reference in *out.
    virtual HRESULT Read(IUnknown** out, IMoxXmlDocument* document) = 0;      // 5
    virtual HRESULT ReadProperties(IMoxProperties** out, IMoxXmlDocument* document) = 0;  // 6
};
