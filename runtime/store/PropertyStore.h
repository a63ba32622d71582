// The platform property store (CLSID_MoxPropertyStore): values as (type name, text)
// by key text, in insertion order, safe for concurrent readers and a writer.
#pragma once
#include <atomic>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "mox/IMoxProperties.h"
#include "mox/MoxResults.h"
#include "values/MoxValue.h"

namespace moxrt {

class CMoxPropertyStore final : public IMoxProperties {
public:
    CMoxPropertyStore() = default;
    CMoxPropertyStore(const CMoxPropertyStore&) = delete;
    CMoxPropertyStore& operator=(const CMoxPropertyStore&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetValue(const wchar_t* key, const CMoxValue& value) override;
    HRESULT GetValue(const wchar_t* key, CMoxValue* out) override;
    HRESULT DeleteValue(const wchar_t* key) override;
    HRESULT GetCount(std::int32_t* out) override;
    HRESULT SetInt(const wchar_t* key, std::int32_t value) override;
    HRESULT GetInt(const wchar_t* key, std::int32_t* out) override;
    HRESULT SetInt64(const wchar_t* key, std::int64_t value) override;
    HRESULT GetInt64(const wchar_t* key, std::int64_t* out) override;
    HRESULT SetString(const wchar_t* key, const wchar_t* text) override;
    HRESULT GetString(const wchar_t* key, wchar_t* buffer, std::uint32_t count) override;
    HRESULT SetDouble(const wchar_t* key, double value) override;
    HRESULT GetDouble(const wchar_t* key, double* out) override;
    HRESULT SetRect(const wchar_t* key, const MoxRect& value) override;
    HRESULT GetRect(const wchar_t* key, MoxRect* out) override;
    HRESULT SetRectF(const wchar_t* key, const MoxRectF& value) override;
    HRESULT GetRectF(const wchar_t* key, MoxRectF* out) override;
    HRESULT SetPoint(const wchar_t* key, const MoxPoint& value) override;
    HRESULT GetPoint(const wchar_t* key, MoxPoint* out) override;
    HRESULT SetRange(const wchar_t* key, const MoxRange& value) override;
    HRESULT GetRange(const wchar_t* key, MoxRange* out) override;
    HRESULT SetPointF(const wchar_t* key, const MoxPointF& value) override;
    HRESULT GetPointF(const wchar_t* key, MoxPointF* out) override;
    HRESULT SetSize(const wchar_t* key, const MoxSize& value) override;
    HRESULT GetSize(const wchar_t* key, MoxSize* out) override;
    HRESULT SetSizeF(const wchar_t* key, const MoxSizeF& value) override;
    HRESULT GetSizeF(const wchar_t* key, MoxSizeF* out) override;
    HRESULT SetBlob(const wchar_t* key, const MoxBlob& value) override;
    HRESULT GetBlob(const wchar_t* key, MoxBlob* out) override;
    HRESULT SetInterface(const wchar_t* key, IUnknown* value) override;
    HRESULT GetInterface(const wchar_t* key, IUnknown** out) override;
    HRESULT SetGuid(const wchar_t* key, const GUID& value) override;
    HRESULT GetGuid(const wchar_t* key, GUID* out) override;
    HRESULT SetRational(const wchar_t* key, const MoxRational& value) override;
    HRESULT GetRational(const wchar_t* key, MoxRational* out) override;
    HRESULT CopyValueTo(IMoxProperties* destination, const wchar_t* key, std::int32_t flags) override;
    HRESULT SetArray16(const wchar_t* key, std::vector<GUID> items) override;
    HRESULT SetArray8(const wchar_t* key, std::vector<std::int64_t> items) override;
    HRESULT CopyAllTo(IMoxProperties* destination) override;
    HRESULT RemoveValue(const wchar_t* key) override;
    HRESULT GetArray16(const wchar_t* key, std::vector<GUID>* out) override;
    HRESULT GetArray8(const wchar_t* key, std::vector<std::int64_t>* out) override;
    HRESULT GetAt(std::int32_t index, std::wstring* key, CMoxValue* value) override;
    HRESULT SetColorF(const wchar_t* key, const MoxColorF& value) override;
    HRESULT GetColorF(const wchar_t* key, MoxColorF* out) override;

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

    std::atomic<ULONG> m_cRef{1};
    // Readers share the lock, writers hold it alone. The only call that leaves the
    // store while it is held is AddRef on a stored interface that is being handed out
    // or copied (unlocked, a writer could drop the last reference first). Destination
    // SetValue and every Release run unlocked, after a snapshot or a swap, so a
    // destination may be this very store and a released object may call back.
    mutable std::shared_mutex m_lock;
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
