// IMoxProperties forwarded slot by slot to an inner property store, with a hook run
// before every read (an object publishes live values through it).
#pragma once
#include <string_view>
#include <utility>
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxrt::media {

/// Whether the operation named reads the store (Get..., Copy...): reads run the hook
/// first; writes (Set..., Delete..., Remove...) go straight through.
constexpr bool IsPropertyRead(std::string_view op) { return op.starts_with("Get") || op.starts_with("Copy"); }

/// Base for an object whose own IMoxProperties is an inner store. The inner store must
/// be set (non-null) before any call reaches these operations.
class CMoxForwardingProperties : public IMoxProperties {
public:
#define MOX_PROPERTIES_OP(name, params, args)              \
    HRESULT name params override {                         \
        if constexpr (IsPropertyRead(#name)) BeforeRead(); \
        return m_pStore->name args;                        \
    }
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP

protected:
    /// Called before each read so the object can refresh the values it publishes.
    virtual void BeforeRead() {}
    CMoxComPtr<IMoxProperties> m_pStore;
};

}  // namespace moxrt::media
