// The property service: handler registration and the write walk, the change counter,
// the ordered bulk copy and the store hand-out.
#include <gtest/gtest.h>
#include <functional>
#include <iterator>
#include "ServiceTestObject.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

namespace {

// Tests the property service through its public calls and its handler list, with a fresh service
// for each test. A write first walks the handlers registered for its key; a failing handler ends
// the write before the store is touched, otherwise the store is written and the change counter
// steps. The Recorder contexts keep the key and the value text of each call, so the tests can
// check who was called, how often and in what order. The bulk copy is checked the same way,
// through the order of the recorded calls.
const wchar_t* const kPosition = MoxKey::Render::kRender_Position;

// Two registrations are equal when key text, function and context all match. Four calls go in
// here, the second repeats the first through another pointer, so three entries remain. A repeat
// still answers S_OK.
TEST(ServiceHandlers, EqualRegistrationsKeepOneEntry) {
    auto service = MakeService();
    Recorder first, second;
    const std::wstring sameText = kPosition;  // equal text at another address
    service->AddHandler(kPosition, &Recorder::Handle, &first);
    EXPECT_EQ(service->AddHandler(sameText.c_str(), &Recorder::Handle, &first), S_OK);
    service->AddHandler(kPosition, &Recorder::Handle, &second);            // other context
    service->AddHandler(MoxKey::Base::kLevel, &Recorder::Handle, &first);  // other key
    EXPECT_EQ(service->m_handlers.size(), 3u);

    // One write shows that the duplicate did not become a second call. It also shows that the
    // kLevel entry, which shares the context first, stays silent for a kPosition write; otherwise
    // first would hold two calls.
    ASSERT_EQ(service->SetInt(kPosition, 7), S_OK);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].second, L"7");
}

TEST(ServiceHandlers, NullContextIsNeverCalled) {
    auto service = MakeService();
    // The counter is static because the lambda may capture nothing if it is to convert to a plain
    // function pointer.
    static int calls = 0;
    auto counting = [](void*, const wchar_t*, const CMoxValue&) -> HRESULT { return ++calls, S_OK; };
    service->AddHandler(kPosition, counting, nullptr);
    // The write itself succeeds: an entry without a context is passed over, not treated as a
    // failing handler.
    EXPECT_EQ(service->SetInt(kPosition, 3), S_OK);
    EXPECT_EQ(calls, 0);
}

TEST(ServiceHandlers, NullKeyOrFunctionIsRefused) {
    auto service = MakeService();
    Recorder recorder;
    EXPECT_EQ(service->AddHandler(nullptr, &Recorder::Handle, &recorder), E_INVALIDARG);
    EXPECT_EQ(service->AddHandler(kPosition, nullptr, &recorder), E_INVALIDARG);
    // A refused registration must leave no partial entry behind.
    EXPECT_TRUE(service->m_handlers.empty());
}

TEST(ServiceHandlers, FailingHandlerLeavesValueAndCounterAndLogs) {
    auto service = MakeService();
    // The value 5 is written before the refusing handler is registered; the other way round this
    // write would be refused too and there would be no old value to compare with.
    ASSERT_EQ(service->SetInt(kPosition, 5), S_OK);
    Recorder refusing;
    refusing.result = E_ABORT;
    service->AddHandler(kPosition, &Recorder::Handle, &refusing);
    const std::int32_t before = service->GetChangeCount();

    // The handler's own code comes back to the caller unchanged. Handlers run before the store, so
    // the 77 is never stored and the 5 can still be read.
    EXPECT_EQ(service->SetInt(kPosition, 77), E_ABORT);
    std::int32_t stored = 0;
    ASSERT_EQ(service->GetInt(kPosition, &stored), S_OK);
    EXPECT_EQ(stored, 5);
    EXPECT_EQ(service->GetChangeCount(), before);
    // Calling rfind with position 0 and comparing with 0 is a "starts with" test, which leaves the
    // rest of the line after the file name open.
    EXPECT_EQ(LastLogLine().rfind(L"Failed to notify listeners(Render.kRender_Position:77)  [MoxService.cpp, ", 0), 0u)
        << LastLogLine();
}

// Handlers for one key run in the order of registration, so a refusal by the first keeps the
// second from hearing of the write.
TEST(ServiceHandlers, FirstFailureStopsTheWalk) {
    auto service = MakeService();
    Recorder refusing, later;
    refusing.result = E_FAIL;
    service->AddHandler(kPosition, &Recorder::Handle, &refusing);
    service->AddHandler(kPosition, &Recorder::Handle, &later);
    EXPECT_EQ(service->SetInt(kPosition, 1), E_FAIL);
    EXPECT_TRUE(later.calls.empty());
}

// A handler that registers another one while the walk runs: the walk is over a copy.
struct Registering {
    CMoxService* service = nullptr;
    Recorder added;
    static HRESULT Handle(void* context, const wchar_t* key, const CMoxValue&) {
        auto* self = static_cast<Registering*>(context);
        // The result of the registration is also the handler's verdict on the write. On the second
        // write the same registration is made again, is found equal and answers S_OK, so that
        // write passes as well and adds no further entry.
        return self->service->AddHandler(key, &Recorder::Handle, &self->added);
    }
};

TEST(ServiceHandlers, HandlerAddedDuringAWalkRunsFromTheNextWrite) {
    auto service = MakeService();
    Registering registering{service.Get(), {}};
    service->AddHandler(kPosition, &Registering::Handle, &registering);
    ASSERT_EQ(service->SetInt(kPosition, 1), S_OK);
    EXPECT_TRUE(registering.added.calls.empty());
    // By now the list holds both entries, so the copy taken for this write includes the added one,
    // which is called once.
    ASSERT_EQ(service->SetInt(kPosition, 2), S_OK);
    EXPECT_EQ(registering.added.calls.size(), 1u);
}

// The rows share one service and depend on their order: DeleteValue needs the kPosition that
// SetInt stored, GetRange needs the range, and GetValue and RemoveValue need the value written by
// SetValue. Moving a row up can make its operation fail.
TEST(ServiceCounter, StepsPerOperation) {
    auto service = MakeService();
    const std::uint8_t bytes[] = {1, 2, 3};
    const MoxBlob blob(bytes, 3, true);
    struct Case {
        const char* name;
        // A std::function is needed because the SetBlob row captures the blob by reference; a
        // plain function pointer could not hold it.
        std::function<HRESULT(CMoxService&)> operation;
        std::int32_t step;
    };
    const Case cases[] = {
        {"SetInt", [](CMoxService& s) { return s.SetInt(kPosition, 1); }, 1},
        {"SetRange",
         [](CMoxService& s) {
             return s.SetRange(L"range", MoxRange{1, 2});
         },
         2},
        {"SetBlob", [&](CMoxService& s) { return s.SetBlob(L"blob", blob); }, 2},
        {"SetValue", [](CMoxService& s) { return s.SetValue(L"value", CMoxValue(1.5)); }, 1},
        {"DeleteValue", [](CMoxService& s) { return s.DeleteValue(kPosition); }, 1},
        {"GetRange",
         [](CMoxService& s) {
             MoxRange r{};
             return s.GetRange(L"range", &r);
         },
         0},
        {"GetValue",
         [](CMoxService& s) {
             CMoxValue v;
             return s.GetValue(L"value", &v);
         },
         0},
        {"RemoveValue", [](CMoxService& s) { return s.RemoveValue(L"value"); }, 0},
    };
    for (const Case& c : cases) {
        const std::int32_t before = service->GetChangeCount();
        EXPECT_GE(c.operation(*service.Get()), 0) << c.name;
        // Only the difference is checked, so a row does not depend on the steps before it. Over
        // the table the counter goes from 0 to 1 + 2 + 2 + 1 + 1 = 7.
        EXPECT_EQ(service->GetChangeCount() - before, c.step) << c.name;
    }
    EXPECT_NE(service->GetChangeCount(), 0);
    // A repeated Init succeeds and sets the counter back to zero.
    EXPECT_EQ(service->Init(), S_OK);  // the store exists already
    EXPECT_EQ(service->GetChangeCount(), 0);
}

TEST(ServiceCounter, StoreFailureOnWriteStillCounts) {
    // The store refuses a null key; the after hook runs whatever the store answered.
    auto service = MakeService();
    // Unlike a refusal by a handler, which leaves the counter alone, a refusal by the store comes
    // after the walk and still counts as one step.
    EXPECT_LT(service->SetValue(nullptr, CMoxValue(1)), 0);
    EXPECT_EQ(service->GetChangeCount(), 1);
}

TEST(ServiceRead, MissingKeyLogsAndReturnsTheStoreResult) {
    auto service = MakeService();
    CMoxValue value;
    const HRESULT hr = service->GetValue(L"Missing.Key", &value);
    EXPECT_LT(hr, 0);
    EXPECT_EQ(LastLogLine().rfind(L"Failed to get property :Missing.Key  [MoxService.cpp, ", 0), 0u) << LastLogLine();
    // A failed delete does not step the counter, in contrast to a failed write. The log is read
    // right after each call because only the last line is looked at.
    EXPECT_LT(service->DeleteValue(L"Missing.Key"), 0);
    EXPECT_EQ(service->GetChangeCount(), 0);
    EXPECT_EQ(LastLogLine().rfind(L"Failed to delte property:Missing.Key  [MoxService.cpp, ", 0), 0u) << LastLogLine();
}

// The pointer handed out is the live store, not a copy: a write through it reaches no handler and
// no counter, yet the service reads the 9 back.
TEST(ServiceStore, GetPropertiesHandsOutTheUnhookedStore) {
    auto service = MakeService();
    EXPECT_EQ(service->GetProperties(nullptr), E_INVALIDARG);
    Recorder recorder;
    service->AddHandler(kPosition, &Recorder::Handle, &recorder);
    CMoxComPtr<IMoxProperties> store;
    ASSERT_EQ(service->GetProperties(store.Out()), S_OK);
    ASSERT_EQ(store->SetInt(kPosition, 9), S_OK);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(service->GetChangeCount(), 0);
    std::int32_t read = 0;
    EXPECT_EQ(service->GetInt(kPosition, &read), S_OK);
    EXPECT_EQ(read, 9);
}

TEST(ServiceSetProperties, OrderedKeysComeFirstInTableOrder) {
    auto service = MakeService();
    Recorder recorder;
    const wchar_t* const extras[] = {MoxKey::Base::kName, MoxKey::Render::kRender_Size};
    // The source holds the keys in reverse table order, with others around them.
    MoxPropDecorator holder = MoxCommon::CreateProperties();
    CMoxComPtr<IMoxProperties> source = CMoxComPtr<IMoxProperties>::Attach(holder.Detach());
    ASSERT_TRUE(source);
    source->SetString(extras[0], L"clip");
    // The index is unsigned, so it is tested before it is decremented; a loop on i >= 0 would
    // never end. With 13 keys, i runs from 12 down to 0.
    for (std::size_t i = kOrderedKeyCount; i-- > 0;) {
        source->SetInt(g_orderedKeys[i], static_cast<std::int32_t>(i));
        service->AddHandler(g_orderedKeys[i], &Recorder::Handle, &recorder);
    }
    source->SetSize(extras[1], MoxSize{4, 3});
    for (const wchar_t* key : extras) service->AddHandler(key, &Recorder::Handle, &recorder);

    ASSERT_EQ(service->SetProperties(source.Get()), S_OK);
    // Each of the 13 ordered keys and the 2 extras is applied exactly once, which makes 15 calls.
    // A key copied in the ordered pass and again with the rest would raise the count.
    ASSERT_EQ(recorder.calls.size(), kOrderedKeyCount + std::size(extras));
    for (std::size_t i = 0; i < kOrderedKeyCount; ++i) EXPECT_EQ(recorder.calls[i].first, g_orderedKeys[i]) << i;
    EXPECT_EQ(recorder.calls[kOrderedKeyCount].first, extras[0]);
    EXPECT_EQ(recorder.calls[kOrderedKeyCount + 1].first, extras[1]);
    EXPECT_EQ(service->SetProperties(nullptr), E_INVALIDARG);
}

// Both the source and the handlers get the position first, so neither order can explain the
// result. The path comes first because it stands at index 8 of the ordered table and the position
// at index 12.
TEST(ServiceSetProperties, FilePathIsAppliedBeforePosition) {
    auto service = MakeService();
    Recorder recorder;
    service->AddHandler(kPosition, &Recorder::Handle, &recorder);
    service->AddHandler(MoxKey::Base::kStrFileFullPath, &Recorder::Handle, &recorder);
    MoxPropDecorator holder = MoxCommon::CreateProperties();
    CMoxComPtr<IMoxProperties> source = CMoxComPtr<IMoxProperties>::Attach(holder.Detach());
    source->SetInt(kPosition, 12);
    source->SetString(MoxKey::Base::kStrFileFullPath, L"/media/clip.mp4");
    ASSERT_EQ(service->SetProperties(source.Get()), S_OK);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].first, MoxKey::Base::kStrFileFullPath);
    EXPECT_EQ(recorder.calls[1].second, L"12");
}

// The keys are spelled out as text here, so a change to a key's text fails as well as a change to
// the order.
TEST(ServiceOrderedKeys, TableHoldsTheThirteenKeysInOrder) {
    const wchar_t* const expected[] = {L"Timelapse.kFileList",
                                       L"Timelapse.kSequenceMode",
                                       L"Timelapse.kImageType",
                                       L"Timelapse.kFramerate",
                                       L"Timelapse.kSize",
                                       L"Timelapse.kCache",
                                       L"SourceRender.kSourceRender_CurrentAudioStreamIndex",
                                       L"SourceRender.kSourceRender_CurrentVideoStreamIndex",
                                       L"Base.kStrFileFullPath",
                                       L"Render.kRender_Scale",
                                       L"Render.kRender_Framerate",
                                       L"Render.kRender_RangFrameNumber",
                                       L"Render.kRender_Position"};
    // A key added to or taken from the table stops the build here, which also keeps the loop below
    // within both arrays.
    static_assert(std::size(expected) == kOrderedKeyCount);
    for (std::size_t i = 0; i < kOrderedKeyCount; ++i) EXPECT_STREQ(g_orderedKeys[i], expected[i]) << i;
}

}  // namespace
