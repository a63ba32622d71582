// The typed property bag (IMoxProperties) and the property service life cycle
// (IMoxService). Keys are wide texts compared by text. Slot numbers in comments.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "compat/windows.h"
#include "mox/MoxTypes.h"

/// Called before a value is stored; a negative result fails the write.
using MoxPropertyHandler = HRESULT (*)(void* context, const wchar_t* key, const CMoxValue& value);

struct IMoxProperties : IUnknown {
    virtual HRESULT SetValue(const wchar_t* key, const CMoxValue& value) = 0;    // 3
    virtual HRESULT GetValue(const wchar_t* key, CMoxValue* out) = 0;            // 4
    virtual HRESULT DeleteValue(const wchar_t* key) = 0;                         // 5
    /// Store: number of keys held.
    virtual HRESULT GetCount(std::int32_t* out) = 0;                             // 6
    virtual HRESULT SetInt(const wchar_t* key, std::int32_t value) = 0;          // 7
    virtual HRESULT GetInt(const wchar_t* key, std::int32_t* out) = 0;           // 8
    virtual HRESULT SetInt64(const wchar_t* key, std::int64_t value) = 0;        // 9
    virtual HRESULT GetInt64(const wchar_t* key, std::int64_t* out) = 0;         // 10
    virtual HRESULT SetString(const wchar_t* key, const wchar_t* text) = 0;      // 11
    /// count in characters including the NUL; a longer text is cut to count - 1
    /// characters and the store answers S_FALSE. Null buffer or count 0: E_INVALIDARG.
    virtual HRESULT GetString(const wchar_t* key, wchar_t* buffer, std::uint32_t count) = 0;  // 12
    virtual HRESULT SetDouble(const wchar_t* key, double value) = 0;             // 13
    virtual HRESULT GetDouble(const wchar_t* key, double* out) = 0;              // 14
    virtual HRESULT SetRect(const wchar_t* key, const MoxRect& value) = 0;       // 15
    virtual HRESULT GetRect(const wchar_t* key, MoxRect* out) = 0;               // 16
    virtual HRESULT SetRectF(const wchar_t* key, const MoxRectF& value) = 0;     // 17
    virtual HRESULT GetRectF(const wchar_t* key, MoxRectF* out) = 0;             // 18
    virtual HRESULT SetPoint(const wchar_t* key, const MoxPoint& value) = 0;     // 19
    virtual HRESULT GetPoint(const wchar_t* key, MoxPoint* out) = 0;             // 20
    virtual HRESULT SetRange(const wchar_t* key, const MoxRange& value) = 0;     // 21
    virtual HRESULT GetRange(const wchar_t* key, MoxRange* out) = 0;             // 22
    virtual HRESULT SetPointF(const wchar_t* key, const MoxPointF& value) = 0;   // 23
    virtual HRESULT GetPointF(const wchar_t* key, MoxPointF* out) = 0;           // 24
    virtual HRESULT SetSize(const wchar_t* key, const MoxSize& value) = 0;       // 25
    virtual HRESULT GetSize(const wchar_t* key, MoxSize* out) = 0;               // 26
    virtual HRESULT SetSizeF(const wchar_t* key, const MoxSizeF& value) = 0;     // 27
    virtual HRESULT GetSizeF(const wchar_t* key, MoxSizeF* out) = 0;             // 28
    virtual HRESULT SetBlob(const wchar_t* key, const MoxBlob& value) = 0;       // 29
    virtual HRESULT GetBlob(const wchar_t* key, MoxBlob* out) = 0;               // 30
    virtual HRESULT SetInterface(const wchar_t* key, IUnknown* value) = 0;       // 31
    /// Only values stored as interface values answer; a reference is added for the caller.
    virtual HRESULT GetInterface(const wchar_t* key, IUnknown** out) = 0;        // 32
    virtual HRESULT SetGuid(const wchar_t* key, const GUID& value) = 0;          // 33
    virtual HRESULT GetGuid(const wchar_t* key, GUID* out) = 0;                  // 34
    virtual HRESULT SetRational(const wchar_t* key, const MoxRational& value) = 0;  // 35
    virtual HRESULT GetRational(const wchar_t* key, MoxRational* out) = 0;       // 36
    /// Writes the key's value into destination through its SetValue.
    virtual HRESULT CopyValueTo(IMoxProperties* destination, const wchar_t* key, std::int32_t flags) = 0;  // 37
    /// Store: a sequence under the key (it has no value text; GetValue and the typed
    /// reads answer MOX_E_TYPEMISMATCH for it). Copies carry it through SetArray16/8.
    virtual HRESULT SetArray16(const wchar_t* key, std::vector<GUID> items) = 0;          // 38
    virtual HRESULT SetArray8(const wchar_t* key, std::vector<std::int64_t> items) = 0;   // 39
    /// Writes every value, in insertion order, into destination through its SetValue.
    virtual HRESULT CopyAllTo(IMoxProperties* destination) = 0;                  // 40
    virtual HRESULT RemoveValue(const wchar_t* key) = 0;                         // 41
    /// Store: the sequence written by SetArray16 / SetArray8 (MOX_E_TYPEMISMATCH for another entry).
    virtual HRESULT GetArray16(const wchar_t* key, std::vector<GUID>* out) = 0;  // 42
    virtual HRESULT GetArray8(const wchar_t* key, std::vector<std::int64_t>* out) = 0;  // 43
    /// Store: the key and value at an insertion-order index (a sequence entry gives an
    /// empty value); MOX_E_NOTFOUND outside 0 .. count - 1.
    virtual HRESULT GetAt(std::int32_t index, std::wstring* key, CMoxValue* value) = 0;  // 44
    virtual HRESULT SetColorF(const wchar_t* key, const MoxColorF& value) = 0;   // 45
    virtual HRESULT GetColorF(const wchar_t* key, MoxColorF* out) = 0;           // 46
};

struct IMoxService : IUnknown {
    virtual HRESULT Init() = 0;                                                  // 3
    virtual void RegisterHandlers() = 0;                                         // 4
    virtual HRESULT GetProperties(IMoxProperties** out) = 0;                     // 5
    virtual HRESULT SetProperties(IMoxProperties* source) = 0;                   // 6
    virtual HRESULT SetParent(IUnknown* parent) = 0;                             // 7
    virtual IUnknown* GetParent() = 0;                                           // 8
    virtual std::int32_t GetChangeCount() = 0;                                   // 9
    virtual ~IMoxService() = default;                                            // 10 (two entries here)
    virtual HRESULT AddHandler(const wchar_t* key, MoxPropertyHandler handler, void* context) = 0;  // 11
    virtual HRESULT OnBeforeSet(const wchar_t* key, const CMoxValue& value) = 0;  // 12
    virtual void OnAfterSet(const wchar_t* key) = 0;                             // 13
    virtual HRESULT OnBeforeGet(const wchar_t* key, void* out) = 0;              // 14
    virtual void OnAfterGet(const wchar_t* key) = 0;                             // 15
    virtual HRESULT OnBeforeDelete(const wchar_t* key) = 0;                      // 16
    virtual void OnAfterDelete(const wchar_t* key) = 0;                          // 17
};
