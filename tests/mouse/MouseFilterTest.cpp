// The mouse filter classes of the filters module: identity, parameters, saving and
// loading of their settings, and what their renders draw from the parameters.
#include <cmath>
#include <cstring>
#include <cwchar>
#include "FilterModuleFixture.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"

namespace {

namespace P = MoxKey::Filter::Property;
constexpr std::uint32_t kBackground = 0xFF102030;

// Registered while globals are initialised, ahead of RUN_ALL_TESTS, so the classes exist before
// the first test asks for one. GoogleTest takes ownership of the environment and deletes it; the
// pointer is kept only because a global needs an initialiser.
const ::testing::Environment* const g_module = ::testing::AddGlobalTestEnvironment(
    new mousetest::FiltersModuleEnvironment);

// The result code is not looked at: the tests check the returned pointer with ASSERT_TRUE before
// they use it.
CMoxComPtr<IMoxTimelineBase> NewFilter(REFCLSID clsid) {
    CMoxComPtr<IMoxTimelineBase> filter;
    MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxTimelineBase, filter.OutVoid());
    return filter;
}

// Walks the parameters by index and returns the first whose friendly name matches exactly, case
// included. The result is empty when the object has no IMoxFilter or no parameter has that name,
// so callers must test it.
CMoxComPtr<IMoxProperties> Param(IMoxTimelineBase* timeline, const wchar_t* name) {
    CMoxComPtr<IMoxFilter> filter;
    timeline->QueryInterface(IID_IMoxFilter, filter.OutVoid());
    for (std::int32_t i = 0; filter && i < filter->GetParamCount(); ++i) {
        CMoxComPtr<IMoxProperties> param;
        wchar_t text[128] = {};
        if (filter->GetParam(i, param.Out()) == S_OK && param->GetString(P::kFriendName, text, 128) == S_OK &&
            std::wcscmp(text, name) == 0)
            return param;
    }
    return {};
}

// A failed ASSERT leaves just this helper, not the test that called it; the test is marked as
// failed and goes on.
void SetParam(IMoxTimelineBase* timeline, const wchar_t* name, double value) {
    auto param = Param(timeline, name);
    ASSERT_TRUE(param) << "no parameter";
    ASSERT_EQ(param->SetDouble(P::kValue_Current, value), S_OK);
}

double GetParam(IMoxTimelineBase* timeline, const wchar_t* name) {
    // Returned when the parameter is missing, and different from every value the tests expect.
    double v = -1;
    auto param = Param(timeline, name);
    if (param) param->GetDouble(P::kValue_Current, &v);
    return v;
}

// Both coordinates go in as one point, in pixels of the rendered picture: (100, 60) is the middle
// of 200x120.
void SetMouse(IMoxTimelineBase* timeline, float x, float y) {
    auto param = Param(timeline, L"iMouse");
    ASSERT_TRUE(param);
    ASSERT_EQ(param->SetPointF(P::kValue_Current, MoxPointF{x, y}), S_OK);
}

/// A 200x120 picture rendered by the filter's video render.
struct Rendered {
    CMoxComPtr<IMoxFrame> frame;
    // There is no range check: x must stay below 200 and y below 120.
    std::uint32_t At(int x, int y) {
        CMoxComPtr<IMoxImage> image;
        frame->GetImage(image.Out());
        std::uint32_t px = 0;
        std::memcpy(&px, image->GetBits() + y * image->GetStride() + x * 4, 4);
        return px;
    }
};

// Each call paints a new background and renders once over it, so pictures from earlier parameter
// values never show through. The returned struct holds a reference that keeps the picture alive.
Rendered Render(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxMediaFactory> factory;
    MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid());
    Rendered r;
    factory->CreateVideoFrame(r.frame.Out(), 200, 120, 0, 0);
    CMoxComPtr<IMoxImage> image;
    r.frame->GetImage(image.Out());
    image->Fill(kBackground);
    CMoxComPtr<IMoxRender> video;
    // Null for the first output asks for the video render alone.
    EXPECT_EQ(timeline->GetRenders(nullptr, video.Out()), S_OK);
    EXPECT_EQ(video->Render(r.frame.Get()), S_OK);
    return r;
}

}  // namespace

TEST(MouseFilters, CarryTheirClassEventKindAndNamedParameters) {
    const struct {
        const CLSID* clsid;
        std::int32_t event;
    } cases[] = {{&CLSID_MoxCursorHighlight, 0}, {&CLSID_MoxClickAnimation, 1}};
    for (const auto& c : cases) {
        auto filter = NewFilter(*c.clsid);
        ASSERT_TRUE(filter);
        CMoxComPtr<IMoxProperties> props;
        ASSERT_EQ(filter.As(IID_IMoxProperties, &props), S_OK);
        GUID clsid{}, iid{};
        // Starts at a value neither class uses, so a call that reports success without writing it
        // would still fail the comparison.
        std::int32_t event = -1;
        EXPECT_EQ(props->GetGuid(MoxKey::Base::kCLSID, &clsid), S_OK);
        EXPECT_EQ(props->GetGuid(MoxKey::Base::kIID, &iid), S_OK);
        EXPECT_EQ(props->GetInt(MoxKey::Mouse::kMouse_Event, &event), S_OK);
        EXPECT_TRUE(IsEqualGUID(clsid, *c.clsid));
        EXPECT_TRUE(IsEqualGUID(iid, IID_IMoxTimelineBase));
        EXPECT_EQ(event, c.event);
        for (const wchar_t* name : {L"iMouse", L"clicked", L"process", L"Duration"})
            EXPECT_TRUE(Param(filter.Get(), name)) << "missing parameter";
        EXPECT_EQ(GetParam(filter.Get(), L"Duration"), 0.5);
        CMoxComPtr<IMoxFilter> params;
        ASSERT_EQ(filter.As(IID_IMoxFilter, &params), S_OK);
        CMoxComPtr<IMoxProperties> none;
        // Valid indexes run from 0 to the count minus 1, so the count itself is the first one out
        // of range. A null output is reported as E_POINTER even though index 0 is valid.
        EXPECT_EQ(params->GetParam(params->GetParamCount(), none.Out()), E_INVALIDARG);
        EXPECT_EQ(params->GetParam(-1, none.Out()), E_INVALIDARG);
        EXPECT_EQ(params->GetParam(0, nullptr), E_POINTER);
    }
}

TEST(MouseFilters, SaveTheirSettingsAndPlaceAndLoadThemIntoANewFilter) {
    auto filter = NewFilter(CLSID_MoxClickAnimation);
    ASSERT_TRUE(filter);
    // Differs from the default of 0.5, so finding 1.25 in the second filter proves that it was
    // loaded. Both values are exact in binary and can be compared with EXPECT_EQ.
    SetParam(filter.Get(), L"Duration", 1.25);
    SetParam(filter.Get(), L"Radius", 22.0);
    CMoxComPtr<IMoxProperties> props;
    ASSERT_EQ(filter.As(IID_IMoxProperties, &props), S_OK);
    // The place on the timeline is stored as a property and not as a parameter, so it is checked
    // separately after loading.
    ASSERT_EQ(props->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, 89}), S_OK);
    CMoxComPtr<IMoxService> service;
    ASSERT_EQ(filter.As(IID_IMoxService, &service), S_OK);
    CMoxComPtr<IMoxProperties> saved;
    ASSERT_EQ(service->GetProperties(saved.Out()), S_OK);

    auto loaded = NewFilter(CLSID_MoxClickAnimation);
    CMoxComPtr<IMoxService> loader;
    ASSERT_EQ(loaded.As(IID_IMoxService, &loader), S_OK);
    ASSERT_EQ(loader->SetProperties(saved.Get()), S_OK);
    EXPECT_EQ(GetParam(loaded.Get(), L"Duration"), 1.25);
    EXPECT_EQ(GetParam(loaded.Get(), L"Radius"), 22.0);
    CMoxComPtr<IMoxProperties> loadedProps;
    ASSERT_EQ(loaded.As(IID_IMoxProperties, &loadedProps), S_OK);
    MoxRange range{};
    ASSERT_EQ(loadedProps->GetRange(MoxKey::Render::kRender_RangFrameNumber, &range), S_OK);
    EXPECT_EQ(range.end, 89);
}

TEST(MouseFilters, TheHighlightIsASoftDiscAroundTheCursor) {
    auto filter = NewFilter(CLSID_MoxCursorHighlight);
    ASSERT_TRUE(filter);
    EXPECT_EQ(Render(filter.Get()).At(100, 60), kBackground);  // no position written yet: nothing drawn
    SetMouse(filter.Get(), 100, 60);
    Rendered r = Render(filter.Get());
    // Three points on one row: the middle, 36 pixels out where the disc is fading, and 45 pixels
    // out where nothing may be drawn.
    std::uint32_t centre = r.At(100, 60), edge = r.At(100 + 36, 60), outside = r.At(100 + 45, 60);
    EXPECT_NE(centre, kBackground);
    // Compares the red channel, which is 0x10 in the background. The shift binds tighter than the
    // mask, so no brackets are needed.
    EXPECT_GT(centre >> 16 & 255, kBackground >> 16 & 255);  // towards the warm highlight colour
    EXPECT_NE(edge, centre);                                 // fading near the radius
    EXPECT_EQ(outside, kBackground);
    // The disc's new middle is about 89 pixels from (100, 60), well beyond the 45 at which the
    // picture was already plain background.
    SetMouse(filter.Get(), 20, 20);
    EXPECT_EQ(Render(filter.Get()).At(100, 60), kBackground);  // it follows the cursor
}

TEST(MouseFilters, TheClickRingGrowsAndFadesWithTheProgress) {
    auto filter = NewFilter(CLSID_MoxClickAnimation);
    ASSERT_TRUE(filter);
    SetMouse(filter.Get(), 100, 60);
    // The progress is set before the click flag on purpose: at 0.5 a ring would pass through the
    // pixel checked next, so plain background there is due to the missing click.
    SetParam(filter.Get(), L"process", 0.5);
    EXPECT_EQ(Render(filter.Get()).At(100 + 23, 60), kBackground);  // not clicked: no ring
    SetParam(filter.Get(), L"clicked", 1.0);
    const double radius = 36.0;
    double previousRing = 0;
    // Above any possible difference of two 8-bit channels, so the first round always passes the
    // comparison.
    int previousStrength = 256;
    for (double progress : {0.1, 0.5, 0.9}) {
        SetParam(filter.Get(), L"process", progress);
        Rendered r = Render(filter.Get());
        // The ring grows from 0.3 to 1.0 of the radius: 0.1 gives 13.3 pixels, 0.5 gives 23.4 and
        // 0.9 gives 33.5. The pixel tested is that distance, cut to a whole number, right of the
        // centre.
        double ring = radius * (0.3 + 0.7 * progress);
        std::uint32_t on = r.At(100 + static_cast<int>(ring), 60);
        EXPECT_NE(on, kBackground) << progress;
        EXPECT_EQ(r.At(100, 60), kBackground) << progress;  // a ring, not a disc
        // Converted to int before subtracting, as an unsigned difference would wrap round to a
        // huge number if the ring were darker than the background.
        int strength = static_cast<int>(on >> 16 & 255) - static_cast<int>(kBackground >> 16 & 255);
        EXPECT_GT(ring, previousRing);
        EXPECT_LT(strength, previousStrength) << progress;
        previousRing = ring;
        previousStrength = strength;
    }
    // Progress can overshoot its end, so a value past 1 is tried along with both ends.
    for (double done : {0.0, 1.0, 1.0666666666666667}) {
        SetParam(filter.Get(), L"process", done);
        EXPECT_EQ(Render(filter.Get()).At(100 + 25, 60), kBackground) << done;
    }
}

TEST(MouseFilters, DrawNothingForARadiusOrOpacityThatIsNotAPositiveNumber) {
    const struct {
        const wchar_t* name;
        double value;
    } cases[] = {{L"Radius", INFINITY}, {L"Radius", NAN}, {L"Radius", -40}, {L"Opacity", NAN}, {L"Opacity", -1}};
    for (REFCLSID clsid : {CLSID_MoxCursorHighlight, CLSID_MoxClickAnimation})
        for (const auto& c : cases) {
            // A new filter for each case, so a bad value from one does not carry over into the
            // next.
            auto filter = NewFilter(clsid);
            ASSERT_TRUE(filter);
            SetMouse(filter.Get(), 100, 60);
            // Position, click and progress are all valid, so the one bad value set after them is
            // the only reason for drawing nothing. The highlight has these parameters too, which
            // lets both classes share the steps.
            SetParam(filter.Get(), L"clicked", 1.0);
            SetParam(filter.Get(), L"process", 0.5);
            SetParam(filter.Get(), c.name, c.value);
            Rendered r = Render(filter.Get());
            // Both ends of the row, the centre, and the pixel the ring crosses at progress 0.5.
            // The ends would show a drawing that an infinite radius spread over the whole picture.
            for (int x : {0, 100, 123, 199}) EXPECT_EQ(r.At(x, 60), kBackground) << c.value << " at " << x;
        }
}
