// The mouse paths of the source renders, with a registered mouse-effect double: the
// cursor drawn last with the owner's opacity and scale, click sounds with volume and
// mute, and the mouse filters' parameters following cursor and clicks.
#include "MouseDoubles.h"
#include "SourceHost.h"
#include "compat/loader.h"
#include "values/MoxValue.h"

namespace {

using namespace sourcetest;
namespace M = MoxKey::Mouse;
namespace P = MoxKey::Filter::Property;

class MousePaths : public SourceTest {
protected:
    static void SetUpTestSuite() {
        std::string loadError;
        compat::LoadedModule doubles = compat::LoadModule(MOX_MOUSE_DOUBLES, &loadError);
        ASSERT_NE(doubles, nullptr) << loadError;
        ASSERT_EQ(reinterpret_cast<PlainFn>(compat::ModuleSymbol(doubles, "DllRegisterServer"))(), S_OK);
    }
    void Open(const std::string& file) {
        timeline = NewSource();
        ASSERT_TRUE(timeline);
        props = PropsOf(timeline.Get());
        ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture(file))), S_OK);
        renders = RendersOf(timeline.Get());
    }
    void TearDown() override {
        for (IMoxRender* render : {renders.video.Get(), renders.audio.Get()})
            if (render) render->Close();
        renders = Renders{};
        props.Reset();
        timeline.Reset();
        SourceTest::TearDown();
    }
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    Renders renders;
};

TEST_F(MousePaths, TheCursorIsDrawnLastWithTheOwnersOpacityAndScale) {
    Open("media/mjpeg.avi");
    ASSERT_EQ(props->SetDouble(M::kMouse_Opacity, 0.5), S_OK);
    ASSERT_EQ(props->SetDouble(M::kMouse_Scale, 2.0), S_OK);
    ASSERT_EQ(renders.video->Seek(3, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
    const std::vector<std::uint8_t> pixels = Pixels(frame.Get());
    EXPECT_EQ(pixels[0], 50);
    EXPECT_EQ(pixels[1], 20);
    EXPECT_EQ(pixels[2], kMixMarker);
    EXPECT_NE(pixels[6], kMixMarker);  // the rest is the decoded picture
}

TEST_F(MousePaths, ClickSoundsGetTheOwnersVolumeAndMute) {
    Open("media/late.mkv");
    ASSERT_EQ(props->SetInt(M::kMouse_AudioVolume, 70), S_OK);
    ASSERT_EQ(props->SetInt(M::kMouse_AudioMute, 1), S_OK);
    ASSERT_EQ(renders.audio->Seek(20, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewAudioFrame(7056);
    ASSERT_EQ(renders.audio->Prepare(frame.Get()), S_OK);
    ASSERT_EQ(renders.audio->Render(frame.Get()), S_OK);
    const std::vector<std::uint8_t> bytes = Bytes(frame.Get());
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 70);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 1);
}

/// A filter clip of the kind (0 follows the cursor, 1 animates at clicks) over frames 0-1000.
CMoxComPtr<IMoxTimelineBase> NewFilter(std::int32_t event) {
    CMoxComPtr<IMoxTimelineBase> filter;
    MoxCommon::GetInterface(CLSID_TestMouseFilter, nullptr, 0, IID_IMoxTimelineBase, filter.OutVoid());
    if (!filter) return filter;
    CMoxComPtr<IMoxProperties> props = PropsOf(filter.Get());
    props->SetInt(M::kMouse_Event, event);
    props->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, 1000});
    props->SetInt(MoxKey::Render::kRender_NoCover, 1);  // an overlay: the filter below stays visible
    return filter;
}

/// kValue_Current of every parameter with the name, as text.
std::vector<std::wstring> Param(IMoxTimelineBase* filter, const std::wstring& name) {
    CMoxComPtr<IMoxFilter> params;
    filter->QueryInterface(IID_IMoxFilter, params.OutVoid());
    std::vector<std::wstring> values;
    for (std::int32_t i = 0; params && i < params->GetParamCount(); ++i) {
        CMoxComPtr<IMoxProperties> param;
        params->GetParam(i, param.Out());
        if (GetString(param.Get(), P::kFriendName) != name) continue;
        CMoxValue value;
        param->GetValue(P::kValue_Current, &value);
        values.push_back(value.Text());
    }
    return values;
}

TEST_F(MousePaths, FiltersFollowTheCursorAndAnimateAtClicks) {
    Open("media/mjpeg.avi");  // 25 frames a second: a 0.5 s animation steps by 0.08
    CMoxComPtr<IMoxTimelineBase> move = NewFilter(0), click = NewFilter(1);
    ASSERT_TRUE(move && click);
    ASSERT_EQ(timeline->AppendClip(move.Get()), S_OK);
    ASSERT_EQ(timeline->AppendClip(click.Get()), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
    auto prepare = [&] { ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK); };

    ASSERT_EQ(renders.video->Seek(0, nullptr), S_OK);
    prepare();  // the press at time 0
    const std::wstring cursor = CMoxValue(MoxPointF{11.0f, 22.0f}).Text();
    EXPECT_EQ(Param(move.Get(), L"iMouse"), (std::vector<std::wstring>{cursor, cursor}));  // both of that name
    EXPECT_EQ(Param(click.Get(), L"clicked"), std::vector<std::wstring>{CMoxValue(1.0).Text()});
    EXPECT_EQ(Param(click.Get(), L"process"), std::vector<std::wstring>{CMoxValue(0.08).Text()});
    EXPECT_EQ(Param(move.Get(), L"process"), std::vector<std::wstring>{CMoxValue(-1.0).Text()});  // not a click filter

    ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
    ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
    prepare();  // no press: the animation goes on
    EXPECT_EQ(Param(click.Get(), L"process"), std::vector<std::wstring>{CMoxValue(0.16).Text()});

    ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
    ASSERT_EQ(renders.video->Seek(1, nullptr), S_OK);  // not moved
    prepare();
    ASSERT_EQ(renders.video->Advance(0, nullptr), S_OK);
    prepare();
    EXPECT_EQ(Param(click.Get(), L"process"), std::vector<std::wstring>{CMoxValue(0.16).Text()});
}

// A trimmed recording samples the mouse at the file's frame shown: render frame 0 of the
// range [10, 40] asks for frame 10's time (no press there), and its cursor is frame 10's.
TEST_F(MousePaths, ATrimmedRecordingSamplesTheMouseAtTheFramesItShows) {
    Open("media/mjpeg.avi");  // 25 frames a second
    ASSERT_EQ(props->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{10, 40}), S_OK);
    CMoxComPtr<IMoxTimelineBase> move = NewFilter(0), click = NewFilter(1);
    ASSERT_TRUE(move && click);
    ASSERT_EQ(timeline->AppendClip(move.Get()), S_OK);
    ASSERT_EQ(timeline->AppendClip(click.Get()), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
    ASSERT_EQ(renders.video->Seek(0, nullptr), S_OK);
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    const std::wstring cursor = CMoxValue(MoxPointF{21.0f, 22.0f}).Text();  // x 10 + frame 10, + offset 1
    EXPECT_EQ(Param(move.Get(), L"iMouse"), (std::vector<std::wstring>{cursor, cursor}));
    EXPECT_NE(Param(click.Get(), L"clicked"), std::vector<std::wstring>{CMoxValue(1.0).Text()});  // no press
    ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
    ASSERT_EQ(renders.video->Advance(3, nullptr), S_OK);
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    const std::wstring later = CMoxValue(MoxPointF{24.0f, 22.0f}).Text();
    EXPECT_EQ(Param(move.Get(), L"iMouse"), (std::vector<std::wstring>{later, later}));
}

}  // namespace
