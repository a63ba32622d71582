// Fresh property sets: MoxCommon::CreateProperties (the holder it returns lives with
// the rest of MoxCommon in core/).
#include "core/ClassTable.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"

namespace MoxCommon {

/// A new, empty store; an empty holder only when memory runs out.
MoxPropDecorator CreateProperties() {
    void* props = nullptr;
    if (FAILED(moxrt::CreatePropertyStore(IID_IMoxProperties, &props))) return MoxPropDecorator();
    return MoxPropDecorator(static_cast<IMoxProperties*>(props));
}

}  // namespace MoxCommon
