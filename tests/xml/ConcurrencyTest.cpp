// One serializer shared by several threads, each with its own documents and sets: the
// serializer keeps no state, so the round trips neither race nor mix.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

TEST(DocumentConcurrency, SharedSerializerRoundTripsOnSeveralThreads) {
    CMoxComPtr<IMoxTimelineSerializer> serializer = NewSerializer();
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                CMoxComPtr<IMoxProperties> set = NewProperties();
                set->SetInt(L"thread", t);
                set->SetString(L"text", (L"round " + std::to_wstring(round) + L" \x01").c_str());
                CMoxComPtr<IMoxXmlDocument> document = NewDocument();
                CMoxComPtr<IMoxProperties> read;
                if (FAILED(serializer->WriteProperties(set.Get(), document.Get())) ||
                    FAILED(serializer->ReadProperties(read.Out(), document.Get())) ||
                    !(EntriesOf(set.Get()) == EntriesOf(read.Get())))
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), mismatches);
}

}  // namespace
