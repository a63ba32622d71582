// CMoxPropertiesLink: an IMoxProperties that forwards to a target it holds no reference
// on. Renders hand it to objects they keep, so that nothing they hold keeps their owner alive.
#pragma once
#include "mox/IMoxProperties.h"
#include "mox/MoxComObject.h"
#include "mox/MoxPtr.h"

/// Forwards every operation to the target while attached; E_UNEXPECTED once detached.
/// Its reference count is its own (MoxComObject): holding it does not hold the target,
/// and it is no live object of the module.
class CMoxPropertiesLink final : public MoxComObject<CMoxPropertiesLink, IMoxProperties> {
public:
    /// A link with one reference for the caller, or null when out of memory.
    static CMoxComPtr<CMoxPropertiesLink> Create(IMoxProperties* target);
    /// The target is going away: every later call fails.
    void Detach() { m_pTarget = nullptr; }
    IMoxProperties* Target() const { return m_pTarget; }

    void* Answer(REFIID iid);

#define MOX_PROPERTIES_OP(name, params, args) HRESULT name params override;
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP

private:
    friend class MoxComObject<CMoxPropertiesLink, IMoxProperties>;
    explicit CMoxPropertiesLink(IMoxProperties* target) : m_pTarget(target) {}
    ~CMoxPropertiesLink() = default;

    IMoxProperties* m_pTarget;  // no reference: the render detaches it before its owner goes
};
