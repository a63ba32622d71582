// CMoxPtr: a non-counting holder of an interface pointer (carries pointers into the
// value machinery). CMoxComPtr: a counted holder; passed by value it carries one
// reference that the callee's copy releases when the call ends.
#pragma once
#include <utility>
#include "compat/unknown.h"

template <class T>
class CMoxPtr {
public:
    CMoxPtr(T* p = nullptr) : m_p(p) {}
    CMoxPtr(const CMoxPtr& other) : m_p(other.m_p) {}
    virtual ~CMoxPtr() {}                               // releases nothing
    virtual T* GetInterface() const { return m_p; }     // slot 1
    virtual T* Get() const { return m_p; }              // slot 2: same read
    virtual CMoxPtr& operator=(const CMoxPtr& other) {  // slot 3: copies, adds no reference
        if (&other != this) m_p = other.m_p;
        return *this;
    }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

protected:
    T* m_p;
};

template <class T>
class CMoxComPtr {
public:
    CMoxComPtr() = default;
    /// Adds a reference to p.
    CMoxComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    CMoxComPtr(const CMoxComPtr& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    CMoxComPtr(CMoxComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~CMoxComPtr() {
        if (m_p) m_p->Release();
    }
    CMoxComPtr& operator=(CMoxComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }

    /// Takes over a reference the caller already owns.
    static CMoxComPtr Attach(T* p) {
        CMoxComPtr c;
        c.m_p = p;
        return c;
    }
    /// Gives the reference up to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    /// Address for an out parameter; releases what was held first.
    T** Out() {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    /// QueryInterface into another holder.
    template <class U>
    HRESULT As(REFIID iid, CMoxComPtr<U>* out) const {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, out->OutVoid());
    }

private:
    T* m_p = nullptr;
};
