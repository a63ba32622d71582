// The platform property store (CLSID_MoxPropertyStore): values as (type name, text)
// by key text, in insertion order, safe for concurrent readers and a writer.
#pragma once
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "compat/shared_mutex.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxComObject.h"
#include "mox/MoxResults.h"
#include "values/MoxValue.h"

namespace moxrt {

/// Counted by MoxComObject; the last Release destroys the entries, which release the
/// interfaces they hold.
class CMoxPropertyStore final : public MoxComObject<CMoxPropertyStore, IMoxProperties> {
public:
    CMoxPropertyStore() = default;
    void* Answer(REFIID iid);

#define MOX_PROPERTIES_OP(name, params, args) HRESULT name params override;
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP

private:
    enum class Kind : std::uint8_t { Value, Array16, Array8 };
    /// One key: a value, or one of the two sequences (which have no value text).
    struct Entry {
        std::wstring key;
        Kind kind = Kind::Value;
        CMoxValue value;
        std::vector<GUID> guids;
        std::vector<std::int64_t> longs;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view key) const noexcept { return std::hash<std::wstring_view>{}(key); }
    };

    friend class MoxComObject<CMoxPropertyStore, IMoxProperties>;
    ~CMoxPropertyStore() = default;

    HRESULT Put(Entry entry);
    /// Stores a value under a key; takes the value's content (and its reference).
    HRESULT PutValue(const wchar_t* key, CMoxValue&& value);
    /// Calls read(entry) under the shared lock; MOX_E_NOTFOUND for an absent key.
    template <class Read>
    HRESULT Find(const wchar_t* key, Read&& read) const;
    template <class T>
    HRESULT SetTyped(const wchar_t* key, const T& value);
    template <class T>
    HRESULT GetTyped(const wchar_t* key, T* out) const;
    static HRESULT Deliver(IMoxProperties* destination, const Entry& entry);

    // Readers share the lock, writers hold it alone. The only call that leaves the
    // store while it is held is AddRef on a stored interface that is being handed out
    // or copied (unlocked, a writer could drop the last reference first). Destination
    // SetValue and every Release run unlocked, after a snapshot or a swap, so a
    // destination may be this very store and a released object may call back.
    mutable compat::SharedMutex m_lock;
    std::vector<Entry> m_entries;  // insertion order
    std::unordered_map<std::wstring, std::size_t, KeyHash, std::equal_to<>> m_index;
};

template <class Read>
HRESULT CMoxPropertyStore::Find(const wchar_t* key, Read&& read) const {
    std::shared_lock lock(m_lock);
    const auto found = m_index.find(std::wstring_view(key));
    if (found == m_index.end()) return MOX_E_NOTFOUND;
    return read(m_entries[found->second]);
}

}  // namespace moxrt
