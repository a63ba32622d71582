// Timelines through a document: class, properties and clips come back in order as new
// objects made through the registry; carried clips are not doubled; a bad document or an
// unknown class gives a failure and leaves nothing alive.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include "TimelineDouble.h"
#include "XmlTestSupport.h"
#include "compat/loader.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

using namespace xmltest;

namespace {

// Builds trees of timeline doubles, writes them to a document and reads them back from its text,
// in some tests after editing the XML. The doubles come from a test module that the suite setup
// registers under two class ids, since reading makes its objects through the registry. The module
// also exports a count of live objects; SetUp and TearDown compare it, so a reference lost on a
// success or failure path fails the test. ExpectSameTree does the comparison of source and copy,
// level by level.
constexpr HRESULT kBadDocument = MakeHResult(0x8007000Du);

void Register(const CLSID& clsid, const char* path) {
    // A GUID in braces takes 38 characters and its terminator one more, so 40 is enough.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    // COM looks up the module of an in-process class under this key, in the key's default value.
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_WRITE, nullptr, &handle, nullptr));
    const std::wstring value = compat::FromUtf8(path);
    // A null value name means the default value. The size is in bytes and includes the terminator:
    // with a 4-byte wchar_t, a path of 10 characters gives 11 * 4 = 44.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(handle);
}

class TimelineDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Register(CLSID_XmlTestPlainTimeline, XML_TEST_TIMELINE_PATH);
        Register(CLSID_XmlTestCarrierTimeline, XML_TEST_TIMELINE_PATH);
        std::string loadError;
        // The path is the one registered above, so the counter belongs to the same loaded module
        // as the objects that the registry lookup creates.
        compat::LoadedModule server = compat::LoadModule(XML_TEST_TIMELINE_PATH, &loadError);  // kept for the process
        ASSERT_NE(nullptr, server) << loadError;
        s_live = reinterpret_cast<XmlTestLiveObjectsFunction>(compat::ModuleSymbol(server, kXmlTestLiveObjectsName));
        ASSERT_NE(nullptr, s_live);
    }
    // A difference is checked rather than zero, so objects left over by one test do not fail the
    // next ones.
    void SetUp() override { m_liveBefore = s_live(); }
    // The local pointers of a test body are released before TearDown runs, so what is still
    // counted here was leaked.
    void TearDown() override { EXPECT_EQ(m_liveBefore, s_live()) << "every double made was released"; }

    /// A new double of the class, with an int and a text property.
    static CMoxComPtr<IMoxTimelineBase> Make(const CLSID& clsid, int level, const std::wstring& name) {
        CMoxComPtr<IMoxTimelineBase> timeline;
        EXPECT_EQ(S_OK, MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid()));
        CMoxComPtr<IMoxProperties> properties = NewProperties();
        EXPECT_EQ(S_OK, properties->SetInt(MoxKey::Base::kLevel, level));
        EXPECT_EQ(S_OK, properties->SetString(MoxKey::Base::kName, name.c_str()));
        CMoxComPtr<IMoxService> service;
        EXPECT_EQ(S_OK, timeline.As(IID_IMoxService, &service));
        // The new set holds level and name only. The class id that the writer needs is not put in
        // here; the tests expect to find it in the double's own properties.
        EXPECT_EQ(S_OK, service->SetProperties(properties.Get()));
        return timeline;
    }
    static CMoxComPtr<IMoxProperties> PropertiesOf(IUnknown* timeline) {
        CMoxComPtr<IMoxService> service;
        CMoxComPtr<IMoxProperties> properties;
        EXPECT_EQ(S_OK, timeline->QueryInterface(IID_IMoxService, service.OutVoid()));
        EXPECT_EQ(S_OK, service->GetProperties(properties.Out()));
        return properties;
    }
    static std::vector<CMoxComPtr<IMoxTimelineBase>> ClipsOf(IMoxTimelineBase* timeline) {
        std::vector<CMoxComPtr<IMoxTimelineBase>> clips;
        CMoxComPtr<IMoxIterator> iterator;
        EXPECT_EQ(S_OK, timeline->GetIterator(iterator.Out()));
        // Ends at the first failing result, so the list is empty when First already fails.
        for (HRESULT hr = iterator->First(); SUCCEEDED(hr); hr = iterator->Next()) {
            // Attach adds no reference, so the one handed over by Current is released at the end
            // of the pass. Taking another here would upset the live count.
            CMoxComPtr<IUnknown> clip = CMoxComPtr<IUnknown>::Attach(iterator->Current().Get());
            clips.emplace_back();
            EXPECT_EQ(S_OK, clip.As(IID_IMoxTimelineBase, &clips.back()));
        }
        return clips;
    }
    /// Interface values are compared by type: their texts are the objects' addresses.
    static std::vector<Entry> Comparable(IUnknown* timeline) {
        std::vector<Entry> entries = EntriesOf(PropertiesOf(timeline).Get());
        for (Entry& entry : entries)
            if (entry.type == kMoxInterfaceTypeName) entry.text.clear();
        return entries;
    }
    static void ExpectSameTree(IMoxTimelineBase* original, IMoxTimelineBase* copy) {
        EXPECT_NE(original, copy);
        // The entries are not sorted, so the copy has to keep the order of the properties too.
        EXPECT_EQ(Comparable(original), Comparable(copy));
        const auto originalClips = ClipsOf(original);
        const auto copyClips = ClipsOf(copy);
        // Must stop on a difference, as the loop indexes both lists with the same counter.
        ASSERT_EQ(originalClips.size(), copyClips.size());
        for (std::size_t i = 0; i < originalClips.size(); ++i)
            ExpectSameTree(originalClips[i].Get(), copyClips[i].Get());
    }
    /// Write, text out, text into a fresh document, Rewind, Read: the steps of a clone.
    static HRESULT CloneThroughText(IMoxTimelineBase* timeline, CMoxComPtr<IMoxTimelineBase>* out,
                                    std::wstring* text = nullptr) {
        CMoxComPtr<IMoxTimelineSerializer> serializer = NewSerializer();
        CMoxComPtr<IMoxXmlDocument> written = NewDocument();
        std::wstring xml;
        EXPECT_EQ(S_OK, serializer->Write(timeline, written.Get()));
        EXPECT_EQ(S_OK, written->GetXml(&xml));
        // Stored before the read, so the caller has the text even when reading it back fails.
        if (text) *text = xml;
        CMoxComPtr<IMoxXmlDocument> loaded = DocumentOf(xml);
        EXPECT_EQ(S_OK, loaded->Rewind());
        CMoxComPtr<IUnknown> made;
        // The result is returned and not asserted, so the caller decides what is expected; out is
        // filled only on success.
        const HRESULT hr = serializer->Read(made.Out(), loaded.Get());
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(S_OK, made.As(IID_IMoxTimelineBase, out));
        }
        return hr;
    }
    static HRESULT ReadText(const std::wstring& text, CMoxComPtr<IUnknown>* out) {
        // Both temporaries live until Read has returned. There is no Rewind: a freshly loaded
        // document is read from its start.
        return NewSerializer()->Read(out->Out(), DocumentOf(text).Get());
    }

    static inline XmlTestLiveObjectsFunction s_live = nullptr;
    int m_liveBefore = 0;
};

TEST_F(TimelineDocument, TwoLevelTimelineComesBackWithClassPropertiesAndClipsInOrder) {
    // The name mixes markup with a control character, which plain XML text cannot hold, so the
    // encoded form is used on the way.
    CMoxComPtr<IMoxTimelineBase> root = Make(CLSID_XmlTestPlainTimeline, 0, L"root <&> \x01");
    CMoxComPtr<IMoxTimelineBase> first = Make(CLSID_XmlTestPlainTimeline, 1, L"first");
    CMoxComPtr<IMoxTimelineBase> second = Make(CLSID_XmlTestPlainTimeline, 2, L"second");
    CMoxComPtr<IMoxTimelineBase> grandchild = Make(CLSID_XmlTestPlainTimeline, 3, L"grandchild");
    // A plain double hands out its store itself, so this write reaches it.
    ASSERT_EQ(S_OK, PropertiesOf(first.Get())->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, 99}));
    // This clip makes the second level; a reader that handled only the root's own clips would lose
    // it.
    ASSERT_EQ(S_OK, first->AppendClip(grandchild.Get()));
    ASSERT_EQ(S_OK, root->AppendClip(first.Get()));
    ASSERT_EQ(S_OK, root->AppendClip(second.Get()));

    CMoxComPtr<IMoxTimelineBase> copy;
    std::wstring text;
    ASSERT_EQ(S_OK, CloneThroughText(root.Get(), &copy, &text));
    GUID clsid{};
    ASSERT_EQ(S_OK, PropertiesOf(copy.Get())->GetGuid(MoxKey::Base::kCLSID, &clsid));
    EXPECT_EQ(CLSID_XmlTestPlainTimeline, clsid);
    ExpectSameTree(root.Get(), copy.Get());
    // Pins the written form itself and not just the round trip: a change made to writer and reader
    // alike would pass the comparison but break documents already saved.
    EXPECT_NE(std::wstring::npos, text.find(L"type=\"MoxRange\" text=\"Start:0, End:99\"")) << compat::ToUtf8(text);
}

TEST_F(TimelineDocument, ClipsCarriedInThePropertiesAreNotDoubled) {
    CMoxComPtr<IMoxTimelineBase> carrier = Make(CLSID_XmlTestCarrierTimeline, 0, L"source");
    // The temporary gives up its reference after the call, so the carrier keeps the clip alive
    // from here on.
    ASSERT_EQ(S_OK, carrier->AppendClip(Make(CLSID_XmlTestPlainTimeline, 1, L"cursor").Get()));
    ASSERT_EQ(S_OK, carrier->AppendClip(Make(CLSID_XmlTestPlainTimeline, 1, L"click").Get()));

    CMoxComPtr<IMoxTimelineBase> copy;
    std::wstring text;
    ASSERT_EQ(S_OK, CloneThroughText(carrier.Get(), &copy, &text));
    std::int32_t count = 0;
    ASSERT_EQ(S_OK, copy->GetClipCount(&count));
    // The document describes the two clips twice. A reader that appended the saved clips to those
    // restored from the properties would end with 2 + 2 = 4.
    EXPECT_EQ(2, count);
    ExpectSameTree(carrier.Get(), copy.Get());
    // The document holds both forms: the carried property sets and the clips.
    EXPECT_NE(std::wstring::npos, text.find(L"<properties key=\"kMouseFilter_Prop_1\">"));
    EXPECT_NE(std::wstring::npos, text.find(L"<clips>"));
    // The carrier's own name must be stored beside the carried sets.
    EXPECT_NE(std::wstring::npos, text.find(L"text=\"source\""));
}

TEST_F(TimelineDocument, SavedClipsBeyondTheCarriedOnesAreAppended) {
    CMoxComPtr<IMoxTimelineBase> carrier = Make(CLSID_XmlTestCarrierTimeline, 0, L"source");
    // One carried clip against two saved ones after the edit below: the first is already there
    // from the properties, and only the second has to be appended.
    ASSERT_EQ(S_OK, carrier->AppendClip(Make(CLSID_XmlTestPlainTimeline, 1, L"cursor").Get()));
    CMoxComPtr<IMoxXmlDocument> document = NewDocument();
    ASSERT_EQ(S_OK, NewSerializer()->Write(carrier.Get(), document.Get()));
    // A hand-edited document: one more saved clip than the properties carry.
    pugi::xml_document tree;
    ParseDocument(document.Get(), &tree);
    pugi::xml_node clips = tree.child("moxdocument").child("timeline").child("clips");
    // Copies the only saved clip to the end and renames the copy. If one of the lookups finds
    // nothing, the call acts on a null handle and changes nothing, and the name check at the end
    // fails.
    clips.append_copy(clips.first_child())
        .find_child_by_attribute("property", "key", "Base.kName")
        .attribute("text")
        .set_value("added");
    std::ostringstream edited;
    // Saving to a narrow stream gives UTF-8, which is why the text is converted before it is
    // loaded again.
    tree.save(edited);
    CMoxComPtr<IUnknown> made;
    ASSERT_EQ(S_OK, ReadText(compat::FromUtf8(edited.str()), &made));
    CMoxComPtr<IMoxTimelineBase> copy;
    ASSERT_EQ(S_OK, made.As(IID_IMoxTimelineBase, &copy));
    const auto copyClips = ClipsOf(copy.Get());
    ASSERT_EQ(2u, copyClips.size());
    wchar_t name[32] = {};
    // Index 1 is the appended clip, so this also shows that it comes after the carried one.
    ASSERT_EQ(S_OK, PropertiesOf(copyClips[1].Get())->GetString(MoxKey::Base::kName, name, 32));
    EXPECT_STREQ(L"added", name);
}

TEST_F(TimelineDocument, UnknownClassFailsAndReleasesWhatWasMade) {
    CMoxComPtr<IMoxTimelineBase> root = Make(CLSID_XmlTestPlainTimeline, 0, L"root");
    // A valid clip stands before the one that will fail, so the failure can come when other
    // objects have already been made. TearDown then checks that they were released.
    ASSERT_EQ(S_OK, root->AppendClip(Make(CLSID_XmlTestPlainTimeline, 1, L"known").Get()));
    ASSERT_EQ(S_OK, root->AppendClip(Make(CLSID_XmlTestPlainTimeline, 2, L"unknown").Get()));
    CMoxComPtr<IMoxXmlDocument> document = NewDocument();
    ASSERT_EQ(S_OK, NewSerializer()->Write(root.Get(), document.Get()));
    pugi::xml_document tree;
    ParseDocument(document.Get(), &tree);
    // Only the class id of the last clip changes. It is still a well-formed GUID, so the document
    // passes as valid and the failure comes from the class lookup.
    tree.child("moxdocument")
        .child("timeline")
        .child("clips")
        .last_child()
        .attribute("clsid")
        .set_value("{0BADC1A5-0000-4000-8000-000000000001}");
    std::ostringstream edited;
    tree.save(edited);
    CMoxComPtr<IUnknown> made;
    // The lookup's own error has to come through unchanged, which lets a caller tell a missing
    // class from a bad document.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ReadText(compat::FromUtf8(edited.str()), &made));
    EXPECT_FALSE(made);
}

std::wstring Timeline(const std::wstring& attributes, const std::wstring& inside) {
    return L"<timeline " + attributes + L">" + inside + L"</timeline>";
}

std::wstring DeepTimelines(int levels) {
    // The ids must name a class that can be created, because the 64-level document is read in full
    // and makes its objects.
    const std::wstring ids =
        L"clsid=\"{AFB38313-C3CF-4BD6-8B0B-3CA68FD36F40}\" "
        L"iid=\"{29FDB4EE-DE39-151E-ED38-06C8CFB45CDA}\"";
    std::wstring body;
    // Builds from the inside out. Pass 0 makes the innermost timeline without clips and each later
    // pass wraps the previous one, so DeepTimelines(2) is one timeline holding one clip.
    for (int i = 0; i < levels; ++i) body = Timeline(ids, i ? L"<clips>" + body + L"</clips>" : L"");
    return body;
}

TEST_F(TimelineDocument, BadTimelineDocumentsMakeNothing) {
    // Valid ids, so that the rows using them fail for the fault they are named after and not for a
    // bad class.
    const std::wstring ids =
        L"clsid=\"{AFB38313-C3CF-4BD6-8B0B-3CA68FD36F40}\" "
        L"iid=\"{29FDB4EE-DE39-151E-ED38-06C8CFB45CDA}\"";
    const std::wstring good = Timeline(ids, L"");
    struct Case {
        const char* name;
        std::wstring body;  // inside <moxdocument version="1">
    };
    // In the row with the bad clip deep down, the two outer timelines are valid and only the
    // innermost lacks its ids. To leave nothing behind there, the fault must be found before the
    // outer objects are made, or those must be released again.
    const Case cases[] = {
        {"no clsid", Timeline(L"iid=\"{29FDB4EE-DE39-151E-ED38-06C8CFB45CDA}\"", L"")},
        {"no iid", Timeline(L"clsid=\"{AFB38313-C3CF-4BD6-8B0B-3CA68FD36F40}\"", L"")},
        {"clsid not a GUID", Timeline(L"clsid=\"timeline\" iid=\"{29FDB4EE-DE39-151E-ED38-06C8CFB45CDA}\"", L"")},
        {"a bad property",
         Timeline(ids, L"<property key=\"k\" type=\"CMoxPtr&lt;IUnknown&gt;\" text=\"Interface:0x1\"/>")},
        {"a bad clip deep down",
         Timeline(ids, L"<clips>" + Timeline(ids, L"<clips><timeline/></clips>") + L"</clips>")},
        {"a property among the clips", Timeline(ids, L"<clips><property key=\"k\" type=\"int\" text=\"1\"/></clips>")},
        {"a property set document", L"<properties/>"},
        {"two timelines", good + good},
        {"nesting past the bound", DeepTimelines(65)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMoxComPtr<IUnknown> made;
        EXPECT_EQ(kBadDocument, ReadText(L"<moxdocument version=\"1\">" + c.body + L"</moxdocument>", &made));
        EXPECT_FALSE(made);
        // Checked in each pass, so a leak is reported under the name of its case and not just at
        // the end of the test.
        EXPECT_EQ(m_liveBefore, s_live()) << "nothing was made from a bad document";
    }
    CMoxComPtr<IUnknown> made;
    // One level fewer than the refused row, so the bound for timelines is exactly 64, as it is for
    // property sets.
    EXPECT_EQ(S_OK, ReadText(L"<moxdocument version=\"1\">" + DeepTimelines(64) + L"</moxdocument>", &made));
}

TEST_F(TimelineDocument, TimelineWithoutClassIsNotWrittenAndTheDocumentKept) {
    CMoxComPtr<IMoxTimelineBase> root = Make(CLSID_XmlTestPlainTimeline, 0, L"root");
    CMoxComPtr<IMoxTimelineBase> clip = Make(CLSID_XmlTestPlainTimeline, 1, L"clip");
    // The class id is taken from the clip and not from the root, so the writer meets the fault
    // only after it has started on a valid timeline.
    ASSERT_EQ(S_OK, PropertiesOf(clip.Get())->RemoveValue(MoxKey::Base::kCLSID));
    ASSERT_EQ(S_OK, root->AppendClip(clip.Get()));
    // Content of its own shows whether a failed write replaced or cleared the document.
    CMoxComPtr<IMoxXmlDocument> document = DocumentOf(L"<keep/>");
    // Only failure is required here, not a particular code.
    EXPECT_TRUE(FAILED(NewSerializer()->Write(root.Get(), document.Get())));
    std::wstring text;
    ASSERT_EQ(S_OK, document->GetXml(&text));
    EXPECT_NE(std::wstring::npos, text.find(L"<keep"));
}

TEST_F(TimelineDocument, TimelineThatHoldsItselfIsRefusedInsteadOfLooping) {
    CMoxComPtr<IMoxTimelineBase> root = Make(CLSID_XmlTestPlainTimeline, 0, L"root");
    // The root now holds a reference to itself, and a walk without a bound or a check would go
    // down for ever.
    ASSERT_EQ(S_OK, root->AppendClip(root.Get()));
    EXPECT_EQ(E_FAIL, NewSerializer()->Write(root.Get(), NewDocument().Get()));
    ASSERT_EQ(S_OK, root->RemoveAllClips());  // breaks the reference cycle
}

}  // namespace
