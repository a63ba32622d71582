// Pictures with alpha compose through every level: a logo with alpha over a base video,
// the two placed at nesting depths 1 to 3, comes out as ffmpeg's own overlay of the same
// pictures within 2 levels per channel at every pixel of every frame; the logo runs far
// longer than the cover time, so a full-frame picture with alpha must neither hide the
// base nor skip its level's clear. The logo's pictures reach the renders as the reader
// gives pictures with alpha: premultiplied BGRA, blend flag set (a reader double over the
// platform's reader does that here), with Source.kSource_HasAlpha on its timeline.
// The source code is linked in, so that the double can be handed to the renders.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "ForwardingReader.h"
#include "MoxSourceTimeline.h"
#include "MoxTimelineCreate.h"
#include "SourceHost.h"

namespace {

using namespace sourcetest;
namespace R = MoxKey::Render;

constexpr std::int32_t kWidth = 64, kHeight = 48, kFrames = 12, kClipFrames = 200;
constexpr std::size_t kPictureBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;

void Premultiply(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    for (std::int32_t y = 0; y < image->GetHeight(); ++y) {
        std::uint8_t* p = image->GetBits() + static_cast<std::ptrdiff_t>(y) * image->GetStride();
        for (std::int32_t x = 0; x < image->GetWidth(); ++x, p += 4)
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255);
    }
    image->SetBlendFlag(1);
}

// What the renders get for a file whose pictures carry alpha: premultiplied BGRA with the
// blend flag set. The platform's reader gives that itself; a picture it left straight
// (blend flag 0) is premultiplied here.
class PremultiplyingStream final : public ForwardingStream {
public:
    using ForwardingStream::ForwardingStream;
    HRESULT ReadFrame(IMoxFrame* target) override {
        const HRESULT hr = m_real->ReadFrame(target);
        CMoxComPtr<IMoxImage> image;
        if (SUCCEEDED(hr) && hr != E_NOTIMPL) target->GetImage(image.Out());
        if (image && image->GetBlendFlag() == 0) Premultiply(target);
        return hr;
    }
};

class AlphaReader final : public ForwardingReader {
public:
    using ForwardingReader::ForwardingReader;

protected:
    IMoxMediaStream* Wrap(CMoxComPtr<IMoxMediaStream> real) override {
        if (real->GetStreamType() != MoxStreamType::kStreamType_Video) return ForwardingReader::Wrap(real);
        return new PremultiplyingStream(real);
    }
};

CMoxComPtr<IMoxTimelineBase> TimelineOf(scombase::INonDelegatingUnknown* object) {
    CMoxComPtr<IMoxTimelineBase> timeline;
    if (object) {
        object->NonDelegatingQueryInterface(IID_IMoxTimelineBase, timeline.OutVoid());
        object->NonDelegatingRelease();
    }
    return timeline;
}

CMoxComPtr<IMoxTimelineBase> NewLevel(std::int32_t level) {
    CMoxComPtr<IMoxTimelineBase> timeline = TimelineOf(
        CreateTimelineObject<CMoxTimelineBase>(nullptr, kNoAfterInit, nullptr));
    CMoxComPtr<IMoxProperties> p = PropsOf(timeline.Get());
    p->SetRational(R::kRender_Framerate, MoxRational{25, 1});
    p->SetSize(R::kRender_Size, MoxSize{kWidth, kHeight});
    p->SetRange(R::kRender_RangFrameNumber, MoxRange{0, 0});
    p->SetInt(MoxKey::Base::kLevel, level);
    p->SetInt(R::kRender_Position, 0);
    return timeline;
}

// Where the tests put what they build; the alpha sources get their reader at the end.
struct Tree {
    CMoxComPtr<IMoxTimelineBase> top = NewLevel(0);
    std::vector<CMoxComPtr<IMoxTimelineBase>> logos;
    std::string logo = "alpha_logo.png";  // the fixture the logos show

    // A file source as a clip of `parent` for 200 frames (a still holds its picture).
    void AddFile(IMoxTimelineBase* parent, const char* name, std::int32_t level, bool alpha) {
        HRESULT hr = E_FAIL;
        CMoxComPtr<IMoxTimelineBase> source = TimelineOf(CreateMoxSourceTimeline(nullptr, &hr));
        ASSERT_TRUE(source);
        ASSERT_EQ(SetPath(source.Get(), Wide(Fixture(std::string("source/") + name))), S_OK);
        CMoxComPtr<IMoxProperties> p = PropsOf(source.Get());
        p->SetRational(R::kRender_Framerate, MoxRational{25, 1});
        p->SetRange(R::kRender_RangFrameNumber, MoxRange{0, kClipFrames - 1});
        p->SetInt(MoxKey::Base::kLevel, level);
        p->SetInt(R::kRender_Position, 0);
        if (alpha) {
            p->SetInt(MoxKey::Source::kSource_HasAlpha, 1);  // what the reader says of such a file
            logos.push_back(source);
        }
        ASSERT_EQ(parent->AppendClip(source.Get()), S_OK);
    }
    void Base(IMoxTimelineBase* parent, std::int32_t level) { AddFile(parent, "alpha_base.mkv", level, false); }
    void Logo(IMoxTimelineBase* parent, std::int32_t level) { AddFile(parent, logo.c_str(), level, true); }
    // A plain timeline at `level` of parent, filled by fill before it is placed.
    void Level(IMoxTimelineBase* parent, std::int32_t level, const std::function<void(IMoxTimelineBase*)>& fill) {
        CMoxComPtr<IMoxTimelineBase> nested = NewLevel(level);
        fill(nested.Get());
        ASSERT_EQ(parent->AppendClip(nested.Get()), S_OK);
    }
    void AttachReaders() {
        for (const auto& source : logos) {
            const std::wstring path = Wide(Fixture("source/" + logo));
            static_cast<CMoxSourceVideoRender*>(RendersOf(source.Get()).video.Get())
                ->AttachReader(CMoxComPtr<IMoxMediaReader>(new AlphaReader(path)));
        }
    }
    // Frames 0 .. count - 1 of the top-most timeline, packed BGRA.
    std::vector<std::vector<std::uint8_t>> Play(std::int32_t count) {
        AttachReaders();
        PropsOf(top.Get())->SetRange(R::kRender_RangFrameNumber, MoxRange{0, kClipFrames - 1});
        CMoxComPtr<IMoxRender> render = RendersOf(top.Get()).video;
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
        std::vector<std::vector<std::uint8_t>> frames;
        EXPECT_EQ(render->Seek(0, nullptr), S_OK);
        for (std::int32_t f = 0; f < count; ++f) {
            EXPECT_EQ(render->Prepare(target.Get()), S_OK) << "frame " << f;
            EXPECT_EQ(render->Render(target.Get()), S_OK) << "frame " << f;
            frames.push_back(Pixels(target.Get()));
            render->Advance(1, nullptr);
        }
        render->Close();
        return frames;
    }
};

// The largest difference of any channel at any pixel, and where.
struct Difference {
    int most = 0;
    std::size_t at = 0;
};
Difference Compare(const std::uint8_t* got, const std::uint8_t* expected, std::size_t bytes) {
    Difference d;
    for (std::size_t i = 0; i < bytes; ++i) {
        const int diff = std::abs(static_cast<int>(got[i]) - static_cast<int>(expected[i]));
        if (diff > d.most) d = Difference{diff, i};
    }
    return d;
}

std::string Where(std::size_t byte) {
    const std::size_t pixel = byte / 4;
    return "pixel (" + std::to_string(pixel % kWidth) + ", " + std::to_string(pixel / kWidth) + ") channel " +
           std::to_string(byte % 4);
}

// The logo's straight BGRA premultiplied, over black (alpha 255) or kept transparent.
std::vector<std::uint8_t> PremultipliedLogo(bool overBlack) {
    std::vector<std::uint8_t> logo = ReadFile(Fixture("source/alpha_logo.bgra"));
    for (std::size_t i = 0; i + 3 < logo.size(); i += 4) {
        for (int c = 0; c < 3; ++c) logo[i + c] = static_cast<std::uint8_t>((logo[i + c] * logo[i + 3] + 127) / 255);
        if (overBlack) logo[i + 3] = 255;
    }
    return logo;
}

using Layout = std::function<void(Tree&)>;
struct LayoutCase {
    const char* name;
    Layout build;
};

class AlphaComposition : public SourceTest {};

}  // namespace

TEST_F(AlphaComposition, ALogoOverTheBaseIsFfmpegsOverlayAtEveryDepth) {
    const std::vector<std::uint8_t> reference = ReadFile(Fixture("source/alpha_over_base.bgra"));
    ASSERT_EQ(reference.size(), kPictureBytes * kFrames);
    const LayoutCase layouts[] = {
        {"logo beside the base (depth 1)",
         [](Tree& t) {
             t.Base(t.top.Get(), 1);
             t.Logo(t.top.Get(), 2);
         }},
        {"logo nested once (depth 2)",
         [](Tree& t) {
             t.Base(t.top.Get(), 1);
             t.Level(t.top.Get(), 2, [&](IMoxTimelineBase* l) { t.Logo(l, 1); });
         }},
        {"logo nested twice (depth 3)",
         [](Tree& t) {
             t.Base(t.top.Get(), 1);
             t.Level(t.top.Get(), 2,
                     [&](IMoxTimelineBase* l) { t.Level(l, 1, [&](IMoxTimelineBase* m) { t.Logo(m, 1); }); });
         }},
        {"logo nested three times (depth 4)",
         [](Tree& t) {
             t.Base(t.top.Get(), 1);
             t.Level(t.top.Get(), 2, [&](IMoxTimelineBase* l) {
                 t.Level(l, 1, [&](IMoxTimelineBase* m) { t.Level(m, 1, [&](IMoxTimelineBase* n) { t.Logo(n, 1); }); });
             });
         }},
        {"base and logo in one nested level",
         [](Tree& t) {
             t.Level(t.top.Get(), 1, [&](IMoxTimelineBase* l) {
                 t.Base(l, 1);
                 t.Logo(l, 2);
             });
         }},
        {"base nested, logo on the top-most level",
         [](Tree& t) {
             t.Level(t.top.Get(), 1, [&](IMoxTimelineBase* l) { t.Base(l, 1); });
             t.Logo(t.top.Get(), 2);
         }},
        {"base two deep under a logo three deep",
         [](Tree& t) {
             t.Level(t.top.Get(), 1,
                     [&](IMoxTimelineBase* l) { t.Level(l, 1, [&](IMoxTimelineBase* m) { t.Base(m, 1); }); });
             t.Level(t.top.Get(), 2, [&](IMoxTimelineBase* l) {
                 t.Level(l, 1, [&](IMoxTimelineBase* m) { t.Level(m, 1, [&](IMoxTimelineBase* n) { t.Logo(n, 1); }); });
             });
         }},
        {"transparent background asked for: the base fills it",
         [](Tree& t) {
             PropsOf(t.top.Get())->SetInt(R::kRender_TransparentBackground, 1);
             t.Base(t.top.Get(), 1);
             t.Level(t.top.Get(), 2, [&](IMoxTimelineBase* l) { t.Logo(l, 1); });
         }},
    };
    for (const LayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Tree tree;
        layout.build(tree);
        const std::vector<std::vector<std::uint8_t>> frames = tree.Play(kFrames);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
        for (std::int32_t f = 0; f < kFrames; ++f) {
            ASSERT_EQ(frames[f].size(), kPictureBytes);
            const Difference d = Compare(frames[f].data(), reference.data() + kPictureBytes * f, kPictureBytes);
            EXPECT_LE(d.most, 2) << "frame " << f << ", " << Where(d.at);
        }
    }
}

TEST_F(AlphaComposition, EveryVideoFormatWithAlphaComposesAsFfmpegsOverlay) {
    // The logo as 12 frames of FFV1, QuickTime PNG and RLE, ProRes 4444 and APNG, beside
    // the base and three levels deep: within 2 levels of ffmpeg's overlay of that file.
    const char* const logos[] = {"alpha_logo_ffv1.mkv", "alpha_logo_png.mov", "alpha_logo_rle.mov",
                                 "alpha_logo_prores.mov", "alpha_logo_apng.png"};
    for (const char* logo : logos) {
        const std::vector<std::uint8_t> reference = ReadFile(
            Fixture(std::string("source/") + logo + ".over_base.bgra"));
        ASSERT_EQ(reference.size(), kPictureBytes * kFrames) << logo;
        for (const int depth : {1, 3}) {
            SCOPED_TRACE(std::string(logo) + " at depth " + std::to_string(depth));
            Tree tree;
            tree.logo = logo;
            tree.Base(tree.top.Get(), 1);
            std::function<void(IMoxTimelineBase*, int, std::int32_t)> place = [&](IMoxTimelineBase* parent, int d,
                                                                                  std::int32_t level) {
                if (d == 1) return tree.Logo(parent, level);
                tree.Level(parent, level, [&](IMoxTimelineBase* l) { place(l, d - 1, 1); });
            };
            place(tree.top.Get(), depth, 2);
            const std::vector<std::vector<std::uint8_t>> frames = tree.Play(kFrames);
            for (std::int32_t f = 0; f < kFrames; ++f) {
                const Difference d = Compare(frames[f].data(), reference.data() + kPictureBytes * f, kPictureBytes);
                EXPECT_LE(d.most, 2) << "frame " << f << ", " << Where(d.at);
            }
        }
    }
}

TEST_F(AlphaComposition, ALogoAloneShowsOverBlackOrKeepsItsAlpha) {
    // Nothing beneath the logo: the top-most level's opaque black shows through it, or,
    // with a transparent background, the host gets the logo's premultiplied pixels.
    const struct {
        const char* name;
        bool transparent;
        int depth;
    } cases[] = {
        {"over black, depth 1", false, 1}, {"over black, depth 3", false, 3}, {"transparent, depth 1", true, 1},
        {"transparent, depth 2", true, 2}, {"transparent, depth 3", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        if (c.transparent) PropsOf(tree.top.Get())->SetInt(R::kRender_TransparentBackground, 1);
        std::function<void(IMoxTimelineBase*, int)> place = [&](IMoxTimelineBase* parent, int depth) {
            if (depth == 1) return tree.Logo(parent, 1);
            tree.Level(parent, 1, [&](IMoxTimelineBase* l) { place(l, depth - 1); });
        };
        place(tree.top.Get(), c.depth);
        const std::vector<std::uint8_t> expected = PremultipliedLogo(!c.transparent);
        const std::vector<std::vector<std::uint8_t>> frames = tree.Play(3);
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const Difference d = Compare(frames[f].data(), expected.data(), kPictureBytes);
            EXPECT_LE(d.most, 1) << "frame " << f << ", " << Where(d.at);
        }
    }
}

TEST_F(AlphaComposition, ASourceWithAlphaDrivenByTheHostShowsOverBlackUnlessAskedForAlpha) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent background" : "opaque background");
        HRESULT hr = E_FAIL;
        CMoxComPtr<IMoxTimelineBase> source = TimelineOf(CreateMoxSourceTimeline(nullptr, &hr));
        const std::wstring path = Wide(Fixture("source/alpha_logo.png"));
        ASSERT_EQ(SetPath(source.Get(), path), S_OK);
        CMoxComPtr<IMoxProperties> p = PropsOf(source.Get());
        p->SetInt(MoxKey::Source::kSource_HasAlpha, 1);
        if (transparent) p->SetInt(R::kRender_TransparentBackground, 1);
        CMoxComPtr<IMoxRender> render = RendersOf(source.Get()).video;
        static_cast<CMoxSourceVideoRender*>(render.Get())
            ->AttachReader(CMoxComPtr<IMoxMediaReader>(new AlphaReader(path)));
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
        CMoxComPtr<IMoxImage> image;
        target->GetImage(image.Out());
        image->Fill(0xFF80FF80u);  // whatever the host's frame held is replaced
        ASSERT_EQ(render->Seek(0, nullptr), S_OK);
        ASSERT_EQ(render->Prepare(target.Get()), S_OK);
        ASSERT_EQ(render->Render(target.Get()), S_OK);
        const std::vector<std::uint8_t> expected = PremultipliedLogo(!transparent);
        const Difference d = Compare(Pixels(target.Get()).data(), expected.data(), kPictureBytes);
        EXPECT_LE(d.most, 1) << Where(d.at);
        EXPECT_EQ(image->GetBlendFlag(), transparent ? 1 : 0);
        EXPECT_EQ(SourceFrameNumber(target.Get()), 0);
        render->Close();
    }
}
