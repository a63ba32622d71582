// The property store's table of entries: IUnknown, writes, removal, lookup, counting
// and the copies into other property bags.
#include "store/PropertyStore.h"
#include <algorithm>
#include <mutex>
#include <new>
#include "core/ClassTable.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxResults.h"

namespace moxrt {

HRESULT CreatePropertyStore(REFIID iid, void** out) { return MoxCreate<CMoxPropertyStore>(iid, out); }

void* CMoxPropertyStore::Answer(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxProperties)) return static_cast<IMoxProperties*>(this);
    return nullptr;
}

// The entry is built by the caller (taking its interface reference outside the lock);
// a value it replaces leaves in `entry` and is released after the lock is given up.
HRESULT CMoxPropertyStore::Put(Entry entry) {
    std::unique_lock lock(m_lock);
    const auto found = m_index.find(std::wstring_view(entry.key));
    if (found != m_index.end()) {
        std::swap(m_entries[found->second], entry);
        return S_OK;
    }
    // Room first, growing geometrically (one more each time would copy the whole
    // table on every insert); then the index; the push_back cannot throw after that.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max<std::size_t>(16, m_entries.capacity() * 2));
    m_index.emplace(entry.key, m_entries.size());
    m_entries.push_back(std::move(entry));
    return S_OK;
}

// An existing key only has its value exchanged (no key copy); the old value comes
// out into `value` and is released by the caller's temporary, unlocked.
HRESULT CMoxPropertyStore::PutValue(const wchar_t* key, CMoxValue&& value) {
    {
        std::unique_lock lock(m_lock);
        const auto found = m_index.find(std::wstring_view(key));
        if (found != m_index.end()) {
            Entry& e = m_entries[found->second];
            e.value.Swap(value);
            if (e.kind != Kind::Value) {
                e.kind = Kind::Value;
                std::vector<GUID>().swap(e.guids);
                std::vector<std::int64_t>().swap(e.longs);
            }
            return S_OK;
        }
    }
    return Put(Entry{key, Kind::Value, std::move(value), {}, {}});
}

HRESULT CMoxPropertyStore::SetValue(const wchar_t* key, const CMoxValue& value) {
    if (!key) return E_INVALIDARG;
    return MoxGuarded([&] { return PutValue(key, CMoxValue(value)); });
}

HRESULT CMoxPropertyStore::GetValue(const wchar_t* key, CMoxValue* out) {
    if (!key || !out) return E_INVALIDARG;
    return MoxGuarded([&] {
        CMoxValue copy;
        const HRESULT hr = Find(key, [&](const Entry& e) {
            if (e.kind != Kind::Value) return MOX_E_TYPEMISMATCH;
            copy = e.value;  // an interface value's new reference is taken while it is held
            return S_OK;
        });
        if (SUCCEEDED(hr)) out->Swap(copy);
        return hr;  // `copy` now holds what *out held, released here, unlocked
    });
}

HRESULT CMoxPropertyStore::DeleteValue(const wchar_t* key) { return RemoveValue(key); }

// Deletes the key and releases only the reference the store itself held. (Handler
// entries of a property service are the service's: the store never sees them.)
HRESULT CMoxPropertyStore::RemoveValue(const wchar_t* key) {
    if (!key) return E_INVALIDARG;
    Entry removed;
    {
        std::unique_lock lock(m_lock);
        const auto found = m_index.find(std::wstring_view(key));
        if (found == m_index.end()) return MOX_E_NOTFOUND;
        const std::size_t at = found->second;
        removed = std::move(m_entries[at]);
        m_index.erase(found);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < m_entries.size(); ++i)
            m_index.find(std::wstring_view(m_entries[i].key))->second = i;
    }
    return S_OK;
}

HRESULT CMoxPropertyStore::GetCount(std::int32_t* out) {
    if (!out) return E_INVALIDARG;
    std::shared_lock lock(m_lock);
    *out = static_cast<std::int32_t>(m_entries.size());
    return S_OK;
}

// A sequence entry gives its key and an empty value (read it with GetArray16/8).
HRESULT CMoxPropertyStore::GetAt(std::int32_t index, std::wstring* key, CMoxValue* value) {
    if (!key && !value) return E_INVALIDARG;
    return MoxGuarded([&] {
        Entry copy;
        {
            std::shared_lock lock(m_lock);
            if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return MOX_E_NOTFOUND;
            const Entry& e = m_entries[static_cast<std::size_t>(index)];
            copy.key = e.key;
            if (e.kind == Kind::Value) copy.value = e.value;
        }
        if (key) key->swap(copy.key);
        if (value) value->Swap(copy.value);
        return S_OK;
    });
}

HRESULT CMoxPropertyStore::SetArray16(const wchar_t* key, std::vector<GUID> items) {
    if (!key) return E_INVALIDARG;
    return MoxGuarded([&] { return Put(Entry{key, Kind::Array16, {}, std::move(items), {}}); });
}

HRESULT CMoxPropertyStore::SetArray8(const wchar_t* key, std::vector<std::int64_t> items) {
    if (!key) return E_INVALIDARG;
    return MoxGuarded([&] { return Put(Entry{key, Kind::Array8, {}, {}, std::move(items)}); });
}

HRESULT CMoxPropertyStore::GetArray16(const wchar_t* key, std::vector<GUID>* out) {
    if (!key || !out) return E_INVALIDARG;
    return MoxGuarded([&] {
        return Find(key, [&](const Entry& e) {
            if (e.kind != Kind::Array16) return MOX_E_TYPEMISMATCH;
            *out = e.guids;
            return S_OK;
        });
    });
}

HRESULT CMoxPropertyStore::GetArray8(const wchar_t* key, std::vector<std::int64_t>* out) {
    if (!key || !out) return E_INVALIDARG;
    return MoxGuarded([&] {
        return Find(key, [&](const Entry& e) {
            if (e.kind != Kind::Array8) return MOX_E_TYPEMISMATCH;
            *out = e.longs;
            return S_OK;
        });
    });
}

// Values go through the destination's SetValue (its hooks and handlers run); the
// sequences through its SetArray16 / SetArray8, the only operations that carry them.
HRESULT CMoxPropertyStore::Deliver(IMoxProperties* destination, const Entry& e) {
    switch (e.kind) {
        case Kind::Array16: return destination->SetArray16(e.key.c_str(), e.guids);
        case Kind::Array8: return destination->SetArray8(e.key.c_str(), e.longs);
        case Kind::Value: break;
    }
    return destination->SetValue(e.key.c_str(), e.value);
}

// The value is copied out first: the destination may call back into this store.
HRESULT CMoxPropertyStore::CopyValueTo(IMoxProperties* destination, const wchar_t* key, std::int32_t) {
    if (!destination || !key) return E_INVALIDARG;
    return MoxGuarded([&] {
        Entry copy;
        const HRESULT hr = Find(key, [&](const Entry& e) {
            copy = e;
            return S_OK;
        });
        return FAILED(hr) ? hr : Deliver(destination, copy);
    });
}

// Every entry is offered, in insertion order, even after one is refused; the result
// is the first failure, or S_OK.
HRESULT CMoxPropertyStore::CopyAllTo(IMoxProperties* destination) {
    if (!destination) return E_INVALIDARG;
    return MoxGuarded([&] {
        std::vector<Entry> snapshot;
        {
            std::shared_lock lock(m_lock);
            snapshot = m_entries;
        }
        HRESULT first = S_OK;
        for (const Entry& e : snapshot) {
            const HRESULT hr = Deliver(destination, e);
            if (FAILED(hr) && SUCCEEDED(first)) first = hr;
        }
        return first;
    });
}

}  // namespace moxrt
