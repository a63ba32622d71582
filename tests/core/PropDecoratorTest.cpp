// MoxPropDecorator: the holder of one IMoxProperties reference releases it once,
// hands it over on move and on Detach.
#include <gtest/gtest.h>
#include <utility>
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"

namespace {

// Counts references; every property operation is unused here.
class CountedProperties final : public IMoxProperties {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT SetValue(const wchar_t*, const CMoxValue&) override { return E_NOTIMPL; }
    HRESULT GetValue(const wchar_t*, CMoxValue*) override { return E_NOTIMPL; }
    HRESULT DeleteValue(const wchar_t*) override { return E_NOTIMPL; }
    HRESULT GetCount(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT SetInt(const wchar_t*, std::int32_t) override { return E_NOTIMPL; }
    HRESULT GetInt(const wchar_t*, std::int32_t*) override { return E_NOTIMPL; }
    HRESULT SetInt64(const wchar_t*, std::int64_t) override { return E_NOTIMPL; }
    HRESULT GetInt64(const wchar_t*, std::int64_t*) override { return E_NOTIMPL; }
    HRESULT SetString(const wchar_t*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT GetString(const wchar_t*, wchar_t*, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT SetDouble(const wchar_t*, double) override { return E_NOTIMPL; }
    HRESULT GetDouble(const wchar_t*, double*) override { return E_NOTIMPL; }
    HRESULT SetRect(const wchar_t*, const MoxRect&) override { return E_NOTIMPL; }
    HRESULT GetRect(const wchar_t*, MoxRect*) override { return E_NOTIMPL; }
    HRESULT SetRectF(const wchar_t*, const MoxRectF&) override { return E_NOTIMPL; }
    HRESULT GetRectF(const wchar_t*, MoxRectF*) override { return E_NOTIMPL; }
    HRESULT SetPoint(const wchar_t*, const MoxPoint&) override { return E_NOTIMPL; }
    HRESULT GetPoint(const wchar_t*, MoxPoint*) override { return E_NOTIMPL; }
    HRESULT SetRange(const wchar_t*, const MoxRange&) override { return E_NOTIMPL; }
    HRESULT GetRange(const wchar_t*, MoxRange*) override { return E_NOTIMPL; }
    HRESULT SetPointF(const wchar_t*, const MoxPointF&) override { return E_NOTIMPL; }
    HRESULT GetPointF(const wchar_t*, MoxPointF*) override { return E_NOTIMPL; }
    HRESULT SetSize(const wchar_t*, const MoxSize&) override { return E_NOTIMPL; }
    HRESULT GetSize(const wchar_t*, MoxSize*) override { return E_NOTIMPL; }
    HRESULT SetSizeF(const wchar_t*, const MoxSizeF&) override { return E_NOTIMPL; }
    HRESULT GetSizeF(const wchar_t*, MoxSizeF*) override { return E_NOTIMPL; }
    HRESULT SetBlob(const wchar_t*, const MoxBlob&) override { return E_NOTIMPL; }
    HRESULT GetBlob(const wchar_t*, MoxBlob*) override { return E_NOTIMPL; }
    HRESULT SetInterface(const wchar_t*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetInterface(const wchar_t*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT SetGuid(const wchar_t*, const GUID&) override { return E_NOTIMPL; }
    HRESULT GetGuid(const wchar_t*, GUID*) override { return E_NOTIMPL; }
    HRESULT SetRational(const wchar_t*, const MoxRational&) override { return E_NOTIMPL; }
    HRESULT GetRational(const wchar_t*, MoxRational*) override { return E_NOTIMPL; }
    HRESULT CopyValueTo(IMoxProperties*, const wchar_t*, std::int32_t) override { return E_NOTIMPL; }
    HRESULT SetArray16(const wchar_t*, std::vector<GUID>) override { return E_NOTIMPL; }
    HRESULT SetArray8(const wchar_t*, std::vector<std::int64_t>) override { return E_NOTIMPL; }
    HRESULT CopyAllTo(IMoxProperties*) override { return E_NOTIMPL; }
    HRESULT RemoveValue(const wchar_t*) override { return E_NOTIMPL; }
    HRESULT GetArray16(const wchar_t*, std::vector<GUID>*) override { return E_NOTIMPL; }
    HRESULT GetArray8(const wchar_t*, std::vector<std::int64_t>*) override { return E_NOTIMPL; }
    HRESULT GetAt(std::int32_t, std::wstring*, CMoxValue*) override { return E_NOTIMPL; }
    HRESULT SetColorF(const wchar_t*, const MoxColorF&) override { return E_NOTIMPL; }
    HRESULT GetColorF(const wchar_t*, MoxColorF*) override { return E_NOTIMPL; }

    ULONG refs = 1;
};

TEST(PropDecorator, ReleasesItsReferenceExactlyOnce) {
    CountedProperties a, b;
    {
        MoxPropDecorator holder(&a);
        MoxPropDecorator moved(std::move(holder));
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_EQ(moved.Get(), &a);
        EXPECT_EQ(a.refs, 1u);
        MoxPropDecorator other(&b);
        other = std::move(moved);  // b's reference goes, a's moves over
        EXPECT_EQ(b.refs, 0u);
        EXPECT_EQ(other.Get(), &a);
        auto& self = other;
        other = std::move(self);  // self-move keeps the reference
        EXPECT_EQ(a.refs, 1u);
    }
    EXPECT_EQ(a.refs, 0u);
    CountedProperties c;
    MoxPropDecorator holder(&c);
    EXPECT_EQ(holder.Detach(), &c);
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(c.refs, 1u);  // the caller owns it now
}

}  // namespace
