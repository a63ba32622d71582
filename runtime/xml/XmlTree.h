// Runtime-private access to a document's tree: the serializer writes and reads the
// pugixml nodes directly instead of going through the public document slots.
#pragma once
#include <pugixml.hpp>
#include "mox/IMoxDocument.h"

namespace moxrt::xml {

/// Answered only by the runtime's own document objects (never leaves the runtime).
MOX_DEFINE_GUID(IID_IMoxXmlTree, "CC2A6AA2-77EF-4233-B665-8F2E47D48565");

struct IMoxXmlTree : IUnknown {
    /// The document's tree; valid while the caller holds a reference on the document.
    virtual pugi::xml_document& Tree() = 0;
};

/// The tree behind a document of this runtime, or null (with a log line) for any
/// other document object.
pugi::xml_document* TreeOf(IMoxXmlDocument* document);

}  // namespace moxrt::xml
