// The media factory's slots: frame creation and its refusals, the documents it asks
// the platform for, and the slots that do nothing.
#include <gtest/gtest.h>
#include "PixelTestUtil.h"
#include "mox/IMoxDocument.h"

using namespace pixeltest;

namespace {

// Calls the media factory with valid and invalid arguments and checks both the result code and
// what happens to the output pointer. Bad sizes and formats give E_INVALIDARG and a null output,
// while a missing output pointer gives E_POINTER. Further tests compare the factory's documents
// with those from MoxCommon::GetInterface and create a table of platform classes by identifier,
// each with its own interface and with one it lacks.
TEST(MediaFactory, RefusesVideoFramesOfImpossibleSize) {
    const struct {
        std::int32_t width, height;
    } cases[] = {
        {0, 0}, {0, 10}, {10, 0}, {-1, 10}, {10, -1}, {16385, 1}, {1, 16385}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 5},
    };
    auto factory = Factory();
    for (const auto& c : cases) {
        // A non-null start value shows that a refused call itself writes null. The pointer is only
        // compared, never used.
        IMoxFrame* frame = reinterpret_cast<IMoxFrame*>(0x1);
        EXPECT_EQ(factory->CreateVideoFrame(&frame, c.width, c.height, 0, 0), E_INVALIDARG)
            << c.width << "x" << c.height;
        EXPECT_EQ(frame, nullptr);
    }
    EXPECT_EQ(factory->CreateVideoFrame(nullptr, 4, 4, 0, 0), E_POINTER);
}

TEST(MediaFactory, RefusesAudioFramesOfOtherFormatsOrAbsurdSizes) {
    // Each row changes one value of an accepted request such as 100 samples, 44100, 2 channels,
    // format 66. The rows cover another format, 0 or 9 channels, a rate of zero or below, and a
    // sample count that is negative or above 1 << 22.
    const struct {
        std::int32_t samples, rate, channels, format;
    } cases[] = {
        {100, 44100, 2, 65},       {100, 44100, 2, 0},   {100, 44100, 0, 66}, {100, 44100, 9, 66},
        {100, 0, 2, 66},           {100, -44100, 2, 66}, {-1, 44100, 2, 66},  {(1 << 22) + 1, 44100, 2, 66},
        {INT32_MAX, 44100, 2, 66},
    };
    auto factory = Factory();
    for (const auto& c : cases) {
        IMoxFrame* frame = reinterpret_cast<IMoxFrame*>(0x1);
        EXPECT_EQ(factory->CreateAudioFrame(&frame, c.samples, c.rate, c.channels, c.format), E_INVALIDARG)
            << c.samples << " " << c.rate << " " << c.channels << " " << c.format;
        EXPECT_EQ(frame, nullptr);
    }
    EXPECT_EQ(factory->CreateAudioFrame(nullptr, 4, 44100, 2, 66), E_POINTER);
    CMoxComPtr<IMoxFrame> largest;
    // The limit itself is accepted, one more is refused above. Two channels of two bytes make 4
    // bytes per sample, so 4194304 samples take 16777216 bytes.
    EXPECT_EQ(factory->CreateAudioFrame(largest.Out(), 1 << 22, 44100, 2, 66), S_OK);
    EXPECT_EQ(largest->GetByteCount(), (1u << 22) * 4);
}

TEST(MediaFactory, PrepareSucceedsAndTheUnusedSlotIsNotImplemented) {
    auto factory = Factory();
    EXPECT_EQ(factory->Prepare(0), S_OK);
    EXPECT_EQ(factory->Reserved6(), E_NOTIMPL);
}

// The factory makes documents through the platform; whatever GetInterface answers for
// those classes, the factory answers the same.
TEST(MediaFactory, DocumentsComeFromThePlatformClasses) {
    auto factory = Factory();
    CMoxComPtr<IMoxXmlDocument> viaFactory, direct;
    // The result is compared with a direct request instead of S_OK, so the test holds whether or
    // not the document class can be created in this process.
    const HRESULT fromFactory = factory->CreateXmlDocument(viaFactory.Out());
    EXPECT_EQ(fromFactory,
              MoxCommon::GetInterface(CLSID_MoxXmlDocument, nullptr, 0, IID_IMoxXmlDocument, direct.OutVoid()));
    // The pointer must be set exactly when the call succeeded.
    EXPECT_EQ(SUCCEEDED(fromFactory), static_cast<bool>(viaFactory));

    CMoxComPtr<IMoxTimelineSerializer> serializer, directSerializer;
    const HRESULT fromFactory2 = factory->CreateSerializer(serializer.Out());
    EXPECT_EQ(fromFactory2, MoxCommon::GetInterface(CLSID_MoxTimelineSerializer, nullptr, 0, IID_IMoxTimelineSerializer,
                                                    directSerializer.OutVoid()));
    EXPECT_EQ(SUCCEEDED(fromFactory2), static_cast<bool>(serializer));
    EXPECT_EQ(factory->CreateXmlDocument(nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateSerializer(nullptr), E_POINTER);
}

TEST(MediaFactory, EveryPlatformClassOfThisFamilyIsCreatable) {
    // The table holds the addresses of the identifiers, each class paired with an interface it
    // must answer.
    const struct {
        const CLSID* clsid;
        const IID* iid;
    } cases[] = {
        {&CLSID_MoxMediaFactory, &IID_IMoxMediaFactory},       {&CLSID_MoxImageProc, &IID_IMoxImageProc},
        {&CLSID_MoxTransition, &IID_IMoxTransition},           {&CLSID_MoxPostRequest, &IID_IMoxPostRequest},
        {&CLSID_MoxVideoPostProcess, &IID_IMoxPostProcess},    {&CLSID_MoxAudioPostProcess, &IID_IMoxPostProcess},
        {&CLSID_MoxPrepareExecutor, &IID_IMoxPrepareExecutor},
    };
    for (const auto& c : cases) {
        CMoxComPtr<IUnknown> object;
        EXPECT_EQ(MoxCommon::GetInterface(*c.clsid, nullptr, 0, *c.iid, object.OutVoid()), S_OK);
        EXPECT_TRUE(object);
        CMoxComPtr<IUnknown> wrong;
        // None of these classes renders, so the same creation call must fail on the interface and
        // leave the output empty instead of handing out a half-usable object.
        EXPECT_EQ(MoxCommon::GetInterface(*c.clsid, nullptr, 0, IID_IMoxRender, wrong.OutVoid()), E_NOINTERFACE);
        EXPECT_FALSE(wrong);
    }
}

}  // namespace
