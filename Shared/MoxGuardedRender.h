// The renders a plain timeline makes: the video or audio render base with a lock of
// their own around every IMoxRender operation, as the source renders hold theirs. A plain
// timeline nested in another is a child render that the prepare executor seeks on its
// threads while the host prepares, renders and advances the parent, which calls the
// same child.
#pragma once
#include "compat/lock.h"
#include "values/MoxSingleLock.h"

// Lock order: a render's lock is taken before its children's (a composing render calls
// them while holding its own) and before its owner timeline's clip lock; no render holds
// it while it waits on the executor (it hands work over and withdraws it, never drains).
template <class Base>
class CMoxGuardedRender : public Base {
public:
    using Base::Base;

#define MOX_RENDER_OP(result, name, params) result name params override;
#include "mox/IMoxRenderOps.h"
#undef MOX_RENDER_OP

private:
    compat::CriticalSection m_renderLock;
};

template <class Base>
HRESULT CMoxGuardedRender<Base>::Prepare(IMoxFrame* target) {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::Prepare(target);
}

template <class Base>
HRESULT CMoxGuardedRender<Base>::Render(IMoxFrame* target) {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::Render(target);
}

template <class Base>
HRESULT CMoxGuardedRender<Base>::Seek(std::int32_t frame, std::int32_t* reached) {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::Seek(frame, reached);
}

template <class Base>
HRESULT CMoxGuardedRender<Base>::Advance(std::int32_t count, std::int32_t* done) {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::Advance(count, done);
}

template <class Base>
std::int32_t CMoxGuardedRender<Base>::GetPosition() {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::GetPosition();
}

template <class Base>
HRESULT CMoxGuardedRender<Base>::Close() {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::Close();
}

template <class Base>
HRESULT CMoxGuardedRender<Base>::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) {
    CMoxSingleLock lock(m_renderLock.get());
    return Base::Control(code, parameter, result);
}
