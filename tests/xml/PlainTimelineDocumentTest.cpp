// The plain timeline of the filters module through a document and through Clone: a
// two-level timeline comes back as new objects of the same class, with every property
// text and its clips in order.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "XmlTestSupport.h"
#include "compat/loader.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

using namespace xmltest;

namespace {

// Builds small timelines by class id, sends them through the serializer or through Clone, and
// compares source and copy level by level. The suite setup loads the filters module and registers
// its classes, so it has to succeed before Make can create anything. TwoLevels supplies the tree;
// ExpectSameTree descends it with ClipsOf and compares the properties of both sides with
// Comparable. The last test only saves, and checks that the source's cursor and change count stay
// put.
class PlainTimelineDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string loadError;
        compat::LoadedModule module = compat::LoadModule(XML_TEST_FILTERS_PATH, &loadError);  // kept for the process
        ASSERT_NE(nullptr, module) << loadError;
        // The entry point is found by name and cast to its signature by hand. The module stays
        // loaded because the code of the timelines made later lives in it.
        auto registerServer = reinterpret_cast<HRESULT (*)()>(compat::ModuleSymbol(module, "DllRegisterServer"));
        ASSERT_NE(nullptr, registerServer);
        ASSERT_EQ(S_OK, registerServer());
    }

    struct Clip {
        std::int32_t level, position;
        MoxRange range;
        const wchar_t* name;
    };
    static CMoxComPtr<IMoxTimelineBase> Make(const Clip& clip) {
        CMoxComPtr<IMoxTimelineBase> timeline;
        // EXPECT is used in the helpers that return a value, since a failing ASSERT does a bare
        // return and compiles only in void functions.
        EXPECT_EQ(S_OK,
                  MoxCommon::GetInterface(CLSID_MoxTimeline, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid()));
        CMoxComPtr<IMoxProperties> properties;
        EXPECT_EQ(S_OK, timeline.As(IID_IMoxProperties, &properties));
        EXPECT_EQ(S_OK, properties->SetInt(MoxKey::Base::kLevel, clip.level));
        EXPECT_EQ(S_OK, properties->SetInt(MoxKey::Render::kRender_Position, clip.position));
        EXPECT_EQ(S_OK, properties->SetRange(MoxKey::Render::kRender_RangFrameNumber, clip.range));
        EXPECT_EQ(S_OK, properties->SetString(MoxKey::Base::kName, clip.name));
        return timeline;
    }

    /// Every property by key; the iterator's cursor is left out: walking the clips
    /// (the writer's walk and the comparison's own) moves it.
    static std::vector<Entry> Comparable(IMoxTimelineBase* timeline) {
        CMoxComPtr<IMoxService> service;
        CMoxComPtr<IMoxProperties> properties;
        EXPECT_EQ(S_OK, timeline->QueryInterface(IID_IMoxService, service.OutVoid()));
        EXPECT_EQ(S_OK, service->GetProperties(properties.Out()));
        std::vector<Entry> entries = EntriesOf(properties.Get());
        std::erase_if(entries, [](const Entry& e) { return e.key == L"Iterator.Current"; });
        // Sorting by key makes the comparison independent of the order in which the two sets list
        // their properties.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return entries;
    }
    static std::vector<CMoxComPtr<IMoxTimelineBase>> ClipsOf(IMoxTimelineBase* timeline) {
        std::vector<CMoxComPtr<IMoxTimelineBase>> clips;
        CMoxComPtr<IMoxIterator> iterator;
        EXPECT_EQ(S_OK, timeline->GetIterator(iterator.Out()));
        // The walk ends at the first failing result, so a timeline whose First fails gives an
        // empty list.
        for (HRESULT hr = iterator->First(); SUCCEEDED(hr); hr = iterator->Next()) {
            // Attach takes the pointer over without adding a reference, so the reference that
            // comes from Current is released when clip leaves the loop body.
            CMoxComPtr<IUnknown> clip = CMoxComPtr<IUnknown>::Attach(iterator->Current().Get());
            clips.emplace_back();
            EXPECT_EQ(S_OK, clip.As(IID_IMoxTimelineBase, &clips.back()));
        }
        return clips;
    }
    static void ExpectSameTree(IMoxTimelineBase* original, IMoxTimelineBase* copy) {
        // Without this check, a copy that handed back the source itself would pass the comparisons
        // below trivially.
        EXPECT_NE(original, copy);
        EXPECT_EQ(Comparable(original), Comparable(copy));
        const auto originalClips = ClipsOf(original);
        const auto copyClips = ClipsOf(copy);
        // The loop uses one index for both lists, so a difference in length must stop this level
        // first. The return leaves only this call; the levels above go on comparing.
        ASSERT_EQ(originalClips.size(), copyClips.size());
        for (std::size_t i = 0; i < originalClips.size(); ++i)
            ExpectSameTree(originalClips[i].Get(), copyClips[i].Get());
    }
    /// A root with two clips (positions 0 and 150), the first holding a clip of its own.
    static CMoxComPtr<IMoxTimelineBase> TwoLevels() {
        CMoxComPtr<IMoxTimelineBase> root = Make({0, 0, {0, 0}, L"root"});
        // The markup characters here and the tab in the inner name have to be escaped in the
        // document to come back unchanged.
        CMoxComPtr<IMoxTimelineBase> first = Make({1, 0, {0, 99}, L"first <clip> & \"more\""});
        CMoxComPtr<IMoxTimelineBase> inner = Make({1, 10, {5, 24}, L"inner\ttab"});
        EXPECT_EQ(S_OK, first->AppendClip(inner.Get()));
        // The clip at position 150 is appended before the one at 0, so append order and position
        // order differ. The temporary lives until the call ends, after which the root must hold
        // its own reference.
        EXPECT_EQ(S_OK, root->AppendClip(Make({1, 150, {0, 49}, L"second"}).Get()));
        EXPECT_EQ(S_OK, root->AppendClip(first.Get()));
        return root;
    }
};

TEST_F(PlainTimelineDocument, TwoLevelTimelineComesBackFromTheDocumentText) {
    CMoxComPtr<IMoxTimelineBase> root = TwoLevels();
    CMoxComPtr<IMoxTimelineSerializer> serializer = NewSerializer();
    CMoxComPtr<IMoxXmlDocument> written = NewDocument();
    ASSERT_EQ(S_OK, serializer->Write(root.Get(), written.Get()));
    std::wstring text;
    ASSERT_EQ(S_OK, written->GetXml(&text));
    // The text goes into a second document, so the reader cannot lean on anything left in the one
    // that was written.
    CMoxComPtr<IMoxXmlDocument> loaded = DocumentOf(text);
    ASSERT_EQ(S_OK, loaded->Rewind());
    CMoxComPtr<IUnknown> made;
    ASSERT_EQ(S_OK, serializer->Read(made.Out(), loaded.Get()));
    CMoxComPtr<IMoxTimelineBase> copy;
    ASSERT_EQ(S_OK, made.As(IID_IMoxTimelineBase, &copy));

    // Starts as zeros, so the comparison passes only if GetGuid really fills it.
    GUID clsid{};
    CMoxComPtr<IMoxProperties> properties;
    ASSERT_EQ(S_OK, copy.As(IID_IMoxProperties, &properties));
    ASSERT_EQ(S_OK, properties->GetGuid(MoxKey::Base::kCLSID, &clsid));
    EXPECT_EQ(CLSID_MoxTimeline, clsid);
    ExpectSameTree(root.Get(), copy.Get());
}

TEST_F(PlainTimelineDocument, CloneGoesThroughTheMediaFactoryAndTheDocument) {
    CMoxComPtr<IMoxTimelineBase> root = TwoLevels();
    CMoxComPtr<IMoxClonable> clonable;
    ASSERT_EQ(S_OK, root.As(IID_IMoxClonable, &clonable));
    CMoxComPtr<IMoxTimelineBase> copy;
    ASSERT_EQ(S_OK, clonable->Clone(copy.Out()));
    // ExpectSameTree dereferences the copy, so a success code with a null pointer has to stop
    // here.
    ASSERT_TRUE(copy);
    ExpectSameTree(root.Get(), copy.Get());
}

}  // namespace

namespace {

// Each row: where the root's cursor stands before the save (absent, or a value).
TEST_F(PlainTimelineDocument, SavingLeavesTheIteratorAndTheChangeCounterWhereTheyWere) {
    struct Row {
        bool set;
        std::int32_t cursor;
    };
    // The rows are no cursor at all, a cursor on the second of two clips if counted from 0, and
    // -3, which must come back as it is and not be clamped.
    for (const Row row : {Row{false, 0}, Row{true, 1}, Row{true, -3}}) {
        CMoxComPtr<IMoxTimelineBase> root = TwoLevels();
        CMoxComPtr<IMoxProperties> properties;
        CMoxComPtr<IMoxService> service;
        ASSERT_EQ(S_OK, root.As(IID_IMoxProperties, &properties));
        ASSERT_EQ(S_OK, root.As(IID_IMoxService, &service));
        if (row.set) {
            ASSERT_EQ(S_OK, properties->SetInt(L"Iterator.Current", row.cursor));
        }
        // Read after the cursor is set, so that the test's own write is not taken for a change
        // made by saving.
        const std::int32_t changes = service->GetChangeCount();
        ASSERT_EQ(S_OK, NewSerializer()->Write(root.Get(), NewDocument().Get()));
        EXPECT_EQ(changes, service->GetChangeCount()) << row.cursor;
        std::int32_t cursor = 0;
        // In the row without a cursor GetInt has to fail, which shows that saving did not create
        // the key.
        EXPECT_EQ(row.set, SUCCEEDED(properties->GetInt(L"Iterator.Current", &cursor))) << row.cursor;
        if (row.set) {
            EXPECT_EQ(row.cursor, cursor);
        }
    }
}

}  // namespace
