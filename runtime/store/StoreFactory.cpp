// Fresh property sets: MoxCommon::CreateProperties and the holder it returns, which
// carries one reference until the caller takes it over.
#include <utility>
#include "core/ClassTable.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"

MoxPropDecorator::MoxPropDecorator(MoxPropDecorator&& other) noexcept : m_pProps(other.Detach()) {}

MoxPropDecorator& MoxPropDecorator::operator=(MoxPropDecorator&& other) noexcept {
    if (this != &other) {
        IMoxProperties* old = std::exchange(m_pProps, other.Detach());
        if (old) old->Release();
    }
    return *this;
}

MoxPropDecorator::~MoxPropDecorator() {
    if (m_pProps) m_pProps->Release();
}

IMoxProperties* MoxPropDecorator::Detach() { return std::exchange(m_pProps, nullptr); }

namespace MoxCommon {

/// A new, empty store; an empty holder only when memory runs out.
MoxPropDecorator CreateProperties() {
    void* props = nullptr;
    if (FAILED(moxrt::CreatePropertyStore(IID_IMoxProperties, &props))) return MoxPropDecorator();
    return MoxPropDecorator(static_cast<IMoxProperties*>(props));
}

}  // namespace MoxCommon
