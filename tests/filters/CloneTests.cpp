// Cloning a two-level plain timeline through the platform serializer: the copy has
// the same class, property texts and clips in order, and is a different object; the
// document in between is real text that can be parsed again.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "compat/loader.h"
#include "mox/IMoxDocument.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

namespace {

using namespace MoxKey;
using Timeline = CMoxComPtr<IMoxTimelineBase>;
using Texts = std::vector<std::pair<std::wstring, std::wstring>>;

// Builds a small tree of timelines, copies it in two ways and compares the copies with the
// original. The fixture loads and registers the filters module, then makes a root with the clips
// left and right, and a leaf inside left. One test copies through Clone, the other writes a
// document, takes its text, parses that into a second document and reads the tree back. Both end
// in ExpectSameTree, which compares properties and walks the clips recursively. The timelines must
// be released before the module is unloaded.
struct CloneFixture : ::testing::Test {
    void SetUp() override {
        std::string loadError;
        module = compat::LoadModule(MOX_FILTERS_MODULE, &loadError);
        ASSERT_NE(module, nullptr) << loadError;
        auto reg = reinterpret_cast<HRESULT (*)()>(compat::ModuleSymbol(module, "DllRegisterServer"));
        ASSERT_TRUE(reg);
        // Registration has to come before the first NewTimeline, which asks for the class by its
        // identifier.
        ASSERT_EQ(reg(), S_OK);
        root = NewTimeline();
        left = NewTimeline();
        right = NewTimeline();
        leaf = NewTimeline();
        // The properties set here cover a range, an integer, a string and a size, so the copy has
        // to carry several value types, on the root as well as on its clips.
        Props(leaf)->SetRange(Render::kRender_RangFrameNumber, MoxRange{0, 24});
        Props(right)->SetInt(Render::kRender_Position, 40);
        // These characters have a meaning in XML, so the name survives the trip through document
        // text only if it is escaped on writing and unescaped on parsing.
        Props(right)->SetString(Base::kName, L"right <&> \"quoted\"");
        ASSERT_EQ(left->AppendClip(leaf.Get()), S_OK);
        ASSERT_EQ(root->AppendClip(left.Get()), S_OK);
        ASSERT_EQ(root->AppendClip(right.Get()), S_OK);
        Props(root)->SetSize(Render::kRender_Size, MoxSize{320, 240});
    }
    void TearDown() override {
        // Releasing a timeline runs code inside the module, so all four references go before
        // UnloadModule.
        root.Reset(), left.Reset(), right.Reset(), leaf.Reset();
        // TearDown also runs after a failed assertion in SetUp, when the module may not have been
        // loaded.
        if (module) {
            if (auto unreg = reinterpret_cast<HRESULT (*)()>(compat::ModuleSymbol(module, "DllUnregisterServer")))
                unreg();
            compat::UnloadModule(module);
        }
    }
    static Timeline NewTimeline() {
        Timeline t;
        // EXPECT is used because the ASSERT macros cannot return from a function that has a
        // result. On failure the caller gets whatever t holds and the test is marked failed.
        EXPECT_EQ(MoxCommon::GetInterface(CLSID_MoxTimeline, nullptr, 0, IID_IMoxTimelineBase, t.OutVoid()), S_OK);
        return t;
    }
    static CMoxComPtr<IMoxProperties> Props(const Timeline& t) {
        CMoxComPtr<IMoxProperties> p;
        t.As(IID_IMoxProperties, &p);
        return p;
    }
    /// Every stored (key, "type|text") of a timeline, in store order.
    static Texts AllTexts(const Timeline& t) {
        CMoxComPtr<IMoxService> service;
        t.As(IID_IMoxService, &service);
        CMoxComPtr<IMoxProperties> store;
        service->GetProperties(store.Out());
        std::int32_t count = 0;
        store->GetCount(&count);
        Texts texts;
        for (std::int32_t i = 0; i < count; ++i) {
            std::wstring key;
            CMoxValue value;
            store->GetAt(i, &key, &value);
            texts.emplace_back(key, value.GetTypeName() + L"|" + value.GetValueText());
        }
        // Sorting by key, then text, makes the comparison independent of the order in which the
        // two stores hold their entries.
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    static std::vector<Timeline> ClipsOf(const Timeline& t) {
        CMoxComPtr<IMoxIterator> it;
        t->GetIterator(it.Out());
        std::vector<Timeline> clips;
        // A failure code from First or Next ends the walk, so a timeline whose First fails yields
        // an empty list.
        for (HRESULT hr = it->First(); SUCCEEDED(hr); hr = it->Next()) {
            CMoxPtr<IUnknown> current = it->Current();
            // Attach puts the reference from Current under held, which releases it at the end of
            // each pass; the clip pushed below has its own reference from As.
            CMoxComPtr<IUnknown> held = CMoxComPtr<IUnknown>::Attach(current.Get());
            Timeline clip;
            held.As(IID_IMoxTimelineBase, &clip);
            clips.push_back(clip);
        }
        return clips;
    }
    /// Same class, property texts (identity and cursor aside) and clips, recursively.
    static void ExpectSameTree(const Timeline& original, const Timeline& copy) {
        ASSERT_TRUE(copy);
        EXPECT_NE(original.Get(), copy.Get());
        Texts a = AllTexts(original), b = AllTexts(copy);
        // The iterator position is stored as a property too, and walking the clips is not part of
        // the content, so it is removed from both lists.
        const auto cursor = [](const auto& entry) { return entry.first == L"Iterator.Current"; };
        std::erase_if(a, cursor);
        std::erase_if(b, cursor);
        EXPECT_EQ(a, b);
        const std::vector<Timeline> ca = ClipsOf(original), cb = ClipsOf(copy);
        // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only
        // this level of the recursion; the outer levels go on comparing.
        ASSERT_EQ(ca.size(), cb.size());
        for (std::size_t i = 0; i < ca.size(); ++i) ExpectSameTree(ca[i], cb[i]);
    }

    void* module = nullptr;
    Timeline root, left, right, leaf;
};

TEST_F(CloneFixture, CloneRebuildsClassPropertiesAndClips) {
    CMoxComPtr<IMoxClonable> clonable;
    ASSERT_EQ(root.As(IID_IMoxClonable, &clonable), S_OK);
    Timeline copy;
    ASSERT_EQ(clonable->Clone(copy.Out()), S_OK);
    ExpectSameTree(root, copy);
    // Starts zeroed because the result of GetGuid is not checked: if nothing is written, the
    // comparison below fails.
    GUID clsid{};
    Props(copy)->GetGuid(Base::kCLSID, &clsid);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_MoxTimeline));
    // A null output is answered with E_INVALIDARG here, not with E_POINTER as in the media
    // factory's create calls.
    EXPECT_EQ(clonable->Clone(nullptr), E_INVALIDARG);
}

TEST_F(CloneFixture, DocumentTextParsesIntoTheSameTree) {
    CMoxComPtr<IMoxMediaFactory> factory;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid()),
              S_OK);
    CMoxComPtr<IMoxXmlDocument> written, parsed;
    CMoxComPtr<IMoxTimelineSerializer> serializer;
    ASSERT_EQ(factory->CreateXmlDocument(written.Out()), S_OK);
    ASSERT_EQ(factory->CreateXmlDocument(parsed.Out()), S_OK);
    ASSERT_EQ(factory->CreateSerializer(serializer.Out()), S_OK);
    ASSERT_EQ(serializer->Write(root.Get(), written.Get()), S_OK);
    ASSERT_EQ(written->Rewind(), S_OK);
    std::wstring text;
    ASSERT_EQ(written->GetXml(&text), S_OK);
    // Properties are written under their key names, so the root's size key must appear in the
    // text.
    EXPECT_NE(text.find(L"Render.kRender_Size"), std::wstring::npos);
    ASSERT_EQ(parsed->LoadXml(text.c_str()), S_OK);
    CMoxComPtr<IUnknown> rebuilt;
    // Read returns a plain IUnknown, so the timeline interface has to be asked for separately.
    ASSERT_EQ(serializer->Read(rebuilt.Out(), parsed.Get()), S_OK);
    Timeline copy;
    ASSERT_EQ(rebuilt.As(IID_IMoxTimelineBase, &copy), S_OK);
    // The comparison runs against the live original, so it covers writing, text, parsing and
    // reading in one go.
    ExpectSameTree(root, copy);
}

}  // namespace
