// Readers and one writer on one store at once: every read sees a whole value or none,
// and the interface references balance at the end.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "CountingUnknown.h"
#include "StoreTestUtil.h"
#include "mox/MoxResults.h"

namespace {

TEST(StoreConcurrency, ReadersSeeWholeValuesWhileOneThreadWrites) {
    CountingUnknown obj;
    const auto store = NewStore();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    auto reader = [&] {
        while (!done) {
            MoxRange r{};
            if (SUCCEEDED(store->GetRange(L"range", &r)) && r.end != r.start + 1) ++torn;
            std::int32_t i = 0;
            if (SUCCEEDED(store->GetInt(L"int", &i)) && i < 0) ++torn;
            IUnknown* p = nullptr;
            if (SUCCEEDED(store->GetInterface(L"itf", &p)) && p) p->Release();
            const auto copy = NewStore();
            store->CopyAllTo(copy.Get());
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
    for (int n = 0; n < 2000; ++n) {
        store->SetRange(L"range", MoxRange{n, n + 1});
        store->SetInt(L"int", n);
        if (n % 3 == 0) store->SetInterface(L"itf", &obj);
        if (n % 3 == 1) store->RemoveValue(L"itf");
        const std::wstring key = L"k" + std::to_wstring(n % 50);  // the table grows and is rewritten
        store->SetInt64(key.c_str(), n);
        if (n % 7 == 0) store->RemoveValue(key.c_str());
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    store->RemoveValue(L"itf");
    EXPECT_EQ(obj.Refs(), 1);
}

}  // namespace
