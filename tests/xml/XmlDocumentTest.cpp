// The document object: loading and giving out text, files (regular files only, atomic
// replacement), clearing, and refusal of malformed text without losing what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "XmlTestSupport.h"
#include "mox/MoxGuids.h"
#include "values/MoxValue.h"

using namespace xmltest;
namespace fs = std::filesystem;

namespace {

// Tests the XML document object through its text and file calls, mostly with a document made by
// the serializer from a small property set. The file tests work in a scratch directory that the
// fixture makes before each test and removes afterwards. Refused input is always checked in two
// steps: the call returns the expected code, and the document or output is then inspected to see
// that nothing was lost or left over. The last tests cover the serializer's argument checks, using
// a stub document, and the interfaces the objects answer to.
constexpr HRESULT kBadDocument = MakeHResult(0x8007000Du);
constexpr HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// ERROR_FILE_NOT_FOUND is 2, which the macro puts in the low bits of 0x80070000. The check at
// compile time keeps the macro and the literal from drifting apart.
static_assert(kFileNotFound == MakeHResult(0x80070002u), "the number hosts see");

class XmlDocumentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep runs in parallel, and tests within one run, out of
        // each other's files.
        m_dir = fs::temp_directory_path() / ("mox-xml-" + std::to_string(::getpid()) + "-" + info->name());
        // Clears what an earlier run with the same process id may have left, so that counting
        // directory entries stays meaningful.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::wstring Path(const char* name) const { return (m_dir / name).wstring(); }
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, which then fails the caller's comparison.
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    /// A document of a small property set with a text that needs encoding.
    static CMoxComPtr<IMoxXmlDocument> Written() {
        CMoxComPtr<IMoxProperties> set = NewProperties();
        // The text mixes characters of two, three and four UTF-8 bytes, so each multi-byte length
        // passes through the encoder.
        EXPECT_EQ(S_OK, set->SetString(L"name", L"caf\u00e9 \u2014 \U0001F600"));
        // The explicit length of 3 keeps the embedded null character; without it the string would
        // end after the first letter.
        EXPECT_EQ(S_OK, set->SetValue(L"raw", CMoxValue::FromText(L"std::wstring", std::wstring(L"a\0b", 3))));
        CMoxComPtr<IMoxXmlDocument> document = NewDocument();
        EXPECT_EQ(S_OK, NewSerializer()->WriteProperties(set.Get(), document.Get()));
        return document;
    }

    fs::path m_dir;
};

TEST_F(XmlDocumentFiles, SavedFileIsReadableXmlAndLoadsBackToTheSameText) {
    CMoxComPtr<IMoxXmlDocument> document = Written();
    ASSERT_EQ(S_OK, document->SaveFile(Path("doc.xml").c_str()));
    const std::string bytes = Contents(m_dir / "doc.xml");
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test: it gives 0 or npos.
    EXPECT_EQ(0u, bytes.rfind("<?xml", 0));
    EXPECT_NE(std::string::npos, bytes.find("caf\xC3\xA9")) << "plain UTF-8 a person can read";

    CMoxComPtr<IMoxXmlDocument> loaded = NewDocument();
    ASSERT_EQ(S_OK, loaded->LoadFile(Path("doc.xml").c_str()));
    std::wstring saved, read;
    ASSERT_EQ(S_OK, document->GetXml(&saved));
    ASSERT_EQ(S_OK, loaded->GetXml(&read));
    // Compares the text of both documents and not the file bytes, so it covers decoding on load as
    // well as encoding on save.
    EXPECT_EQ(saved, read);
}

TEST_F(XmlDocumentFiles, SaveReplacesAnExistingFileAndLeavesNoTemporary) {
    { std::ofstream(m_dir / "doc.xml") << "old contents, much longer than nothing at all"; }
    ASSERT_EQ(S_OK, Written()->SaveFile(Path("doc.xml").c_str()));
    EXPECT_EQ(0u, Contents(m_dir / "doc.xml").rfind("<?xml", 0));
    // The directory held one file before the save, so a count of 1 means that the target was
    // replaced and no helper file stayed beside it.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
}

#ifndef _WIN32  // FIFOs, devices and symbolic links as POSIX has them
TEST_F(XmlDocumentFiles, WhatIsNotARegularFileIsRefused) {
    fs::create_directory(m_dir / "folder");
    // Opening a FIFO normally blocks until the other end is opened, and nobody opens it here, so a
    // load or save that tried a plain open would hang the test.
    ASSERT_EQ(0, ::mkfifo((m_dir / "fifo").c_str(), 0600));
    // The link points to a file that does not exist. Loading thus reports a missing file, while
    // saving must refuse the link itself and not create its target.
    fs::create_symlink(m_dir / "elsewhere.xml", m_dir / "link.xml");
    CMoxComPtr<IMoxXmlDocument> document = Written();
    struct Case {
        const char* name;
        std::wstring path;
        HRESULT load;
        HRESULT save;
    };
    // Load and save differ in two rows: a dangling link cannot be saved over, and a missing file
    // is a valid target to create. A missing folder is not created, so both calls report it as not
    // found.
    const Case cases[] = {
        {"folder", Path("folder"), E_INVALIDARG, E_INVALIDARG},
        {"fifo", Path("fifo"), E_INVALIDARG, E_INVALIDARG},  // and opening it does not wait
        {"device", L"/dev/null", E_INVALIDARG, E_INVALIDARG},
        {"symbolic link", Path("link.xml"), kFileNotFound, E_INVALIDARG},
        {"missing file", Path("missing.xml"), kFileNotFound, S_OK},
        {"missing folder", Path("none/doc.xml"), kFileNotFound, kFileNotFound},
        {"empty path", L"", E_INVALIDARG, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Load must come before save, because saving to missing.xml creates it. Each load gets a
        // new document, so the one being saved keeps its content throughout.
        EXPECT_EQ(c.load, NewDocument()->LoadFile(c.path.c_str()));
        EXPECT_EQ(c.save, document->SaveFile(c.path.c_str()));
    }
    EXPECT_EQ(E_INVALIDARG, document->LoadFile(nullptr));
    EXPECT_EQ(E_INVALIDARG, document->SaveFile(nullptr));
    // Shows that no save went through the dangling link.
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere.xml"));
}
#endif

TEST_F(XmlDocumentFiles, MalformedFileLeavesTheDocumentAsItWas) {
    { std::ofstream(m_dir / "bad.xml") << "<moxdocument version=\"1\"><properties>"; }
    CMoxComPtr<IMoxXmlDocument> document = Written();
    std::wstring before, after;
    ASSERT_EQ(S_OK, document->GetXml(&before));
    // The file ends with two elements still open, so the parser has already seen valid content
    // when it fails. Equal texts before and after show that none of that partial content reached
    // the document.
    EXPECT_EQ(kBadDocument, document->LoadFile(Path("bad.xml").c_str()));
    ASSERT_EQ(S_OK, document->GetXml(&after));
    EXPECT_EQ(before, after);
}

TEST(XmlDocument, MalformedTextIsRefusedAndTheContentKept) {
    // Covers empty and blank input, bare text, a tag cut short, a wrong end tag, two root
    // elements, and a repeated attribute both on the root and on a nested element.
    const wchar_t* const texts[] = {
        L"",        L"   ",      L"not xml",          L"<moxdocument",
        L"<a></b>", L"<a/><b/>", L"<a x='1' x='2'/>", L"<a><b c='1' c='1'/></a>",
    };
    CMoxComPtr<IMoxXmlDocument> document = DocumentOf(L"<keep a=\"1\"/>");
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(compat::ToUtf8(text));
        // One document serves all the texts, so it must survive each refusal for the next round to
        // find its content.
        EXPECT_EQ(kBadDocument, document->LoadXml(text));
        std::wstring now;
        ASSERT_EQ(S_OK, document->GetXml(&now));
        // The search stops before the end of the tag, so it does not depend on how the empty
        // element is closed.
        EXPECT_NE(std::wstring::npos, now.find(L"<keep a=\"1\""));
    }
    EXPECT_EQ(E_INVALIDARG, document->LoadXml(nullptr));
    EXPECT_EQ(E_INVALIDARG, document->GetXml(nullptr));
}

TEST(XmlDocument, ClearedDocumentHoldsNothingToRead) {
    CMoxComPtr<IMoxXmlDocument> document = DocumentOf(L"<moxdocument version=\"1\"><properties/></moxdocument>");
    CMoxComPtr<IMoxProperties> read;
    // Reading succeeds first, which proves that the later failure comes from Clear and not from
    // the document text.
    ASSERT_EQ(S_OK, NewSerializer()->ReadProperties(read.Out(), document.Get()));
    ASSERT_EQ(S_OK, document->Clear());
    EXPECT_EQ(kBadDocument, NewSerializer()->ReadProperties(read.Out(), document.Get()));
    std::wstring text;
    // A cleared document still gives out its text with S_OK; only the former content must be gone
    // from it.
    ASSERT_EQ(S_OK, document->GetXml(&text));
    EXPECT_EQ(std::wstring::npos, text.find(L"moxdocument"));
}

/// A document object that is not this runtime's.
class ForeignDocument final : public IMoxXmlDocument {
public:
    // Answers to the document interface like a real one, so the serializer cannot tell it apart by
    // a failed query. No reference is counted here.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IMoxXmlDocument) return (*out = nullptr, E_NOINTERFACE);
        *out = this;
        return S_OK;
    }
    // Fixed counts suit an object that lives on the test's stack: its scope ends its life, and
    // Release never reports zero or deletes.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Every document call reports success, so the refusals expected below cannot stem from an
    // error returned by one of them.
    HRESULT LoadXml(const wchar_t*) override { return S_OK; }
    HRESULT GetXml(std::wstring*) override { return S_OK; }
    HRESULT LoadFile(const wchar_t*) override { return S_OK; }
    HRESULT SaveFile(const wchar_t*) override { return S_OK; }
    HRESULT Clear() override { return S_OK; }
    HRESULT Reserved8() override { return S_OK; }
    HRESULT Reserved9() override { return S_OK; }
    HRESULT Reserved10() override { return S_OK; }
    HRESULT Reserved11() override { return S_OK; }
    HRESULT Reserved12() override { return S_OK; }
    HRESULT Reserved13() override { return S_OK; }
    HRESULT Reserved14() override { return S_OK; }
    HRESULT Reserved15() override { return S_OK; }
    HRESULT Reserved16() override { return S_OK; }
    HRESULT Reserved17() override { return S_OK; }
    HRESULT Reserved18() override { return S_OK; }
    HRESULT Reserved19() override { return S_OK; }
    HRESULT Reserved20() override { return S_OK; }
    HRESULT Reserved21() override { return S_OK; }
    HRESULT Reserved22() override { return S_OK; }
    HRESULT Reserved23() override { return S_OK; }
    HRESULT Reserved24() override { return S_OK; }
    HRESULT Reserved25() override { return S_OK; }
    HRESULT Reserved26() override { return S_OK; }
    HRESULT Reserved27() override { return S_OK; }
    HRESULT Reserved28() override { return S_OK; }
    HRESULT Rewind() override { return S_OK; }
};

TEST(XmlDocument, SerializerRefusesNullsAndForeignDocuments) {
    CMoxComPtr<IMoxTimelineSerializer> serializer = NewSerializer();
    CMoxComPtr<IMoxProperties> set = NewProperties();
    CMoxComPtr<IMoxXmlDocument> document = NewDocument();
    ForeignDocument foreign;
    // Both outputs start non-null so that the checks for nullptr prove the serializer cleared
    // them. They are raw copies that hold no reference, so clearing them loses nothing and the set
    // stays owned by its smart pointer.
    IMoxProperties* properties = set.Get();
    IUnknown* object = set.Get();
    EXPECT_EQ(E_INVALIDARG, serializer->WriteProperties(set.Get(), &foreign));
    EXPECT_EQ(E_INVALIDARG, serializer->ReadProperties(&properties, &foreign));
    EXPECT_EQ(nullptr, properties);
    EXPECT_EQ(E_INVALIDARG, serializer->Read(&object, &foreign));
    EXPECT_EQ(nullptr, object);
    // From here each call has one null argument beside valid ones, so the null alone explains the
    // refusal.
    EXPECT_EQ(E_INVALIDARG, serializer->WriteProperties(nullptr, document.Get()));
    EXPECT_EQ(E_INVALIDARG, serializer->WriteProperties(set.Get(), nullptr));
    EXPECT_EQ(E_INVALIDARG, serializer->Write(nullptr, document.Get()));
    EXPECT_EQ(E_INVALIDARG, serializer->Read(nullptr, document.Get()));
    EXPECT_EQ(E_INVALIDARG, serializer->ReadProperties(nullptr, document.Get()));
}

TEST(XmlDocument, AnswersItsInterfacesOnly) {
    CMoxComPtr<IMoxXmlDocument> document = NewDocument();
    CMoxComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, document.As(IID_IUnknown, &unknown));
    CMoxComPtr<IMoxTimelineSerializer> wrong;
    // Each object is asked for the other's interface and must refuse; the output pointer has to
    // stay empty as well.
    EXPECT_EQ(E_NOINTERFACE, document.As(IID_IMoxTimelineSerializer, &wrong));
    EXPECT_FALSE(wrong);
    CMoxComPtr<IMoxXmlDocument> other;
    EXPECT_EQ(E_NOINTERFACE, NewSerializer().As(IID_IMoxXmlDocument, &other));
}

}  // namespace
