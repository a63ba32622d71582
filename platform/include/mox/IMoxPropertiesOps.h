// The operations of IMoxProperties after IUnknown, in slot order (the slot of each at the
// end of its line): MOX_PROPERTIES_OP(name, (parameters), (arguments)). The interface
// and every class that implements or forwards all of them expand this one list: define
// MOX_PROPERTIES_OP, include this file, undefine it. No include guard on purpose.
// The arguments forward the parameters; the sequences are moved (include <utility>).
MOX_PROPERTIES_OP(SetValue, (const wchar_t* key, const CMoxValue& value), (key, value))  // 3
MOX_PROPERTIES_OP(GetValue, (const wchar_t* key, CMoxValue* out), (key, out))            // 4
MOX_PROPERTIES_OP(DeleteValue, (const wchar_t* key), (key))                              // 5
// Store: number of keys held.
MOX_PROPERTIES_OP(GetCount, (std::int32_t * out), (out))                              // 6
MOX_PROPERTIES_OP(SetInt, (const wchar_t* key, std::int32_t value), (key, value))     // 7
MOX_PROPERTIES_OP(GetInt, (const wchar_t* key, std::int32_t* out), (key, out))        // 8
MOX_PROPERTIES_OP(SetInt64, (const wchar_t* key, std::int64_t value), (key, value))   // 9
MOX_PROPERTIES_OP(GetInt64, (const wchar_t* key, std::int64_t* out), (key, out))      // 10
MOX_PROPERTIES_OP(SetString, (const wchar_t* key, const wchar_t* text), (key, text))  // 11
// count in characters including the NUL; a longer text is cut to count - 1
// characters and the store answers S_FALSE. Null buffer or count 0: E_INVALIDARG.
MOX_PROPERTIES_OP(GetString, (const wchar_t* key, wchar_t* buffer, std::uint32_t count), (key, buffer, count))  // 12
MOX_PROPERTIES_OP(SetDouble, (const wchar_t* key, double value), (key, value))                                  // 13
MOX_PROPERTIES_OP(GetDouble, (const wchar_t* key, double* out), (key, out))                                     // 14
MOX_PROPERTIES_OP(SetRect, (const wchar_t* key, const MoxRect& value), (key, value))                            // 15
MOX_PROPERTIES_OP(GetRect, (const wchar_t* key, MoxRect* out), (key, out))                                      // 16
MOX_PROPERTIES_OP(SetRectF, (const wchar_t* key, const MoxRectF& value), (key, value))                          // 17
MOX_PROPERTIES_OP(GetRectF, (const wchar_t* key, MoxRectF* out), (key, out))                                    // 18
MOX_PROPERTIES_OP(SetPoint, (const wchar_t* key, const MoxPoint& value), (key, value))                          // 19
MOX_PROPERTIES_OP(GetPoint, (const wchar_t* key, MoxPoint* out), (key, out))                                    // 20
MOX_PROPERTIES_OP(SetRange, (const wchar_t* key, const MoxRange& value), (key, value))                          // 21
MOX_PROPERTIES_OP(GetRange, (const wchar_t* key, MoxRange* out), (key, out))                                    // 22
MOX_PROPERTIES_OP(SetPointF, (const wchar_t* key, const MoxPointF& value), (key, value))                        // 23
MOX_PROPERTIES_OP(GetPointF, (const wchar_t* key, MoxPointF* out), (key, out))                                  // 24
MOX_PROPERTIES_OP(SetSize, (const wchar_t* key, const MoxSize& value), (key, value))                            // 25
MOX_PROPERTIES_OP(GetSize, (const wchar_t* key, MoxSize* out), (key, out))                                      // 26
MOX_PROPERTIES_OP(SetSizeF, (const wchar_t* key, const MoxSizeF& value), (key, value))                          // 27
MOX_PROPERTIES_OP(GetSizeF, (const wchar_t* key, MoxSizeF* out), (key, out))                                    // 28
MOX_PROPERTIES_OP(SetBlob, (const wchar_t* key, const MoxBlob& value), (key, value))                            // 29
MOX_PROPERTIES_OP(GetBlob, (const wchar_t* key, MoxBlob* out), (key, out))                                      // 30
MOX_PROPERTIES_OP(SetInterface, (const wchar_t* key, IUnknown* value), (key, value))                            // 31
// Only values stored as interface values answer; a reference is added for the caller.
MOX_PROPERTIES_OP(GetInterface, (const wchar_t* key, IUnknown** out), (key, out))             // 32
MOX_PROPERTIES_OP(SetGuid, (const wchar_t* key, const GUID& value), (key, value))             // 33
MOX_PROPERTIES_OP(GetGuid, (const wchar_t* key, GUID* out), (key, out))                       // 34
MOX_PROPERTIES_OP(SetRational, (const wchar_t* key, const MoxRational& value), (key, value))  // 35
MOX_PROPERTIES_OP(GetRational, (const wchar_t* key, MoxRational* out), (key, out))            // 36
// Writes the key's value into destination through its SetValue.
MOX_PROPERTIES_OP(CopyValueTo, (IMoxProperties * destination, const wchar_t* key, std::int32_t flags),
                  (destination, key, flags))  // 37
// Store: a sequence under the key (it has no value text; GetValue and the typed
// reads answer MOX_E_TYPEMISMATCH for it). Copies carry it through SetArray16/8.
MOX_PROPERTIES_OP(SetArray16, (const wchar_t* key, std::vector<GUID> items), (key, std::move(items)))         // 38
MOX_PROPERTIES_OP(SetArray8, (const wchar_t* key, std::vector<std::int64_t> items), (key, std::move(items)))  // 39
// Writes every value, in insertion order, into destination through its SetValue.
MOX_PROPERTIES_OP(CopyAllTo, (IMoxProperties * destination), (destination))  // 40
MOX_PROPERTIES_OP(RemoveValue, (const wchar_t* key), (key))                  // 41
// Store: the sequence written by SetArray16 / SetArray8 (MOX_E_TYPEMISMATCH for another entry).
MOX_PROPERTIES_OP(GetArray16, (const wchar_t* key, std::vector<GUID>* out), (key, out))         // 42
MOX_PROPERTIES_OP(GetArray8, (const wchar_t* key, std::vector<std::int64_t>* out), (key, out))  // 43
// Store: the key and value at an insertion-order index (a sequence entry gives an
// empty value); MOX_E_NOTFOUND outside 0 .. count - 1.
MOX_PROPERTIES_OP(GetAt, (std::int32_t index, std::wstring* key, CMoxValue* value), (index, key, value))  // 44
MOX_PROPERTIES_OP(SetColorF, (const wchar_t* key, const MoxColorF& value), (key, value))                  // 45
MOX_PROPERTIES_OP(GetColorF, (const wchar_t* key, MoxColorF* out), (key, out))                            // 46
