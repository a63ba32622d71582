// MoxPropDecorator: the holder of one IMoxProperties reference releases it once,
// hands it over on move and on Detach.
#include <gtest/gtest.h>
#include <utility>
#include "UnusedProperties.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"

namespace {

// Counts references; every property operation is unused here.
class CountedProperties final : public moxtest::UnusedProperties {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    ULONG refs = 1;
};

TEST(PropDecorator, ReleasesItsReferenceExactlyOnce) {
    CountedProperties a, b;
    {
        MoxPropDecorator holder(&a);
        MoxPropDecorator moved(std::move(holder));
        // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): checks the moved-from state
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
