// Timelines without transparency compose exactly as they always have: every frame of
// each shape below hashes to the value recorded before levels learned to carry alpha
// (opaque pictures, nested levels fully covered by an opaque clip, regions, scaled and
// odd-sized levels, transitions, cuts, hidden and failing clips, gaps over nothing, lone
// clips of nested levels that draw straight into the frame beneath).
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"

using namespace rendertest;
namespace R = MoxKey::Render;
namespace T = MoxKey::Transition;

namespace {
using Setup = std::function<void(IMoxProperties*)>;
// Leaves the clip with just the level, position and length it was given.
const Setup kAsIs = [](IMoxProperties*) {};

// The numbers are fractions of the target, not pixels: (0.25, 0.25, 0.5, 0.5) on 64 x 48 is 32 x
// 24 pixels starting at (16, 12).
Setup Region(float left, float top, float width, float height) {
    return [=](IMoxProperties* p) { p->SetRectF(R::kRender_Region, MoxRectF{left, top, width, height}); };
}

// The id is captured as a bare pointer and read when the setup runs, so it must outlive the setup;
// the callers pass string literals. A frame lasts 40 ms at 25 fps, so 200 ms spans five frames,
// 160 four and 120 three.
Setup Transition(const wchar_t* id, std::int32_t ms) {
    return [=](IMoxProperties* p) {
        p->SetInt(T::kTransition_Enable, 1);
        p->SetString(T::kTransition_ID, id);
        p->SetRange(T::kTransition_RangeTime, MoxRange{0, ms});
    };
}

// The clip handle is local, so after the call it is the parent's reference that keeps the clip
// alive for playing.
void AddPainted(IMoxTimelineBase* parent, std::uint32_t seed, std::int32_t level, std::int32_t position,
                std::int32_t length, const Setup& setup = kAsIs, std::set<std::int32_t> failing = {}) {
    Held<CPaintedClip> clip = Make<CPaintedClip>(PatternPainter(seed), std::move(failing));
    Place(clip.props(), level, position, length);
    // Runs after Place, so a setup may override the placement, and before AppendClip, so the
    // parent takes in a clip whose properties are complete.
    setup(clip.props());
    parent->AppendClip(clip.timeline.Get());
}

// A plain timeline as a clip: filled first (its length follows its clips), then placed.
void AddNested(IMoxTimelineBase* parent, std::int32_t level, std::int32_t position,
               const std::function<void(IMoxTimelineBase*)>& fill, const Setup& setup = kAsIs) {
    Held<CMoxTimelineBase> nested = MakePlain();
    nested.props()->SetRational(R::kRender_Framerate, MoxRational{25, 1});
    // Both ends of a range count, so this is one frame. It follows the frame rate because setting
    // a rate recomputes the range.
    nested.props()->SetRange(R::kRender_RangFrameNumber, MoxRange{0, 0});
    fill(nested.timeline.Get());
    // Level and position are set one by one because Place would also set a length and overwrite
    // the one that came from the clips.
    nested.props()->SetInt(MoxKey::Base::kLevel, level);
    nested.props()->SetInt(R::kRender_Position, position);
    setup(nested.props());
    parent->AppendClip(nested.timeline.Get());
}

// An opaque level: a full-frame base under a picture in picture, nested `depth` times.
void OpaqueLevels(IMoxTimelineBase* parent, int depth, std::int32_t length, std::uint32_t seed) {
    // The innermost level. The picture starts at frame 2 and ends two frames before the base: for
    // length 16 it covers frames 2 to 13.
    if (depth == 0) {
        AddPainted(parent, seed, 1, 0, length);
        AddPainted(parent, seed + 1, 2, 2, length - 4, Region(0.5f, 0.1f, 0.4f, 0.3f));
        return;
    }
    // The inner level keeps the full length, so every depth is covered from the first frame to the
    // last. Adding 5 to the seed keeps the patterns apart: depth 3 from seed 30 paints with 30,
    // 35, 40, 45 and 46.
    AddNested(parent, 1, 0, [=](IMoxTimelineBase* inner) { OpaqueLevels(inner, depth - 1, length, seed + 5); });
    // Takes three frames off each end, so the length must be greater than 6; with length 8 the
    // picture shows on frames 3 and 4.
    AddPainted(parent, seed, 2, 3, length - 6, Region(0.1f, 0.5f, 0.3f, 0.4f));
}

// One row of the table: a target size, a number of frames, the clips to put on an empty timeline,
// and the recorded result.
struct Shape {
    const char* name;
    std::int32_t width, height, frames;
    std::function<void(IMoxTimelineBase*)> build;
    std::uint64_t expected;  // the hash of every frame's hash, in order
};

// Plays the shape from frame 0 and hashes each frame; a failing clip may fail the frame.
std::vector<std::uint64_t> PlayShape(const Shape& shape) {
    // Keeps preparation off the executor while the shape plays, so that no hash depends on when a
    // background task finishes.
    ExecutorOff synchronous;
    Held<CMoxTimelineBase> top = MakePlain();
    top.props()->SetRational(R::kRender_Framerate, MoxRational{25, 1});
    top.props()->SetRange(R::kRender_RangFrameNumber, MoxRange{0, shape.frames - 1});
    shape.build(top.timeline.Get());
    // Set again because the timeline's length follows the clips that build has just appended;
    // without this the range could differ from the frames the loop plays.
    top.props()->SetRange(R::kRender_RangFrameNumber, MoxRange{0, shape.frames - 1});
    CMoxComPtr<IMoxRender> render = VideoOf(top.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(shape.width, shape.height);
    std::vector<std::uint64_t> hashes;
    // The empty result makes the caller's size check fail, so a failed Seek cannot pass as a hash
    // mismatch.
    if (FAILED(render->Seek(0, nullptr))) return hashes;
    for (std::int32_t f = 0; f < shape.frames; ++f) {
        // Wipes the previous frame's picture, so that a gap or a failed clip cannot be hidden by
        // pixels left over from it.
        target->Clear();
        // The results of Prepare and Render are dropped on purpose: some shapes hold failing
        // clips, and whatever the target shows afterwards is what gets hashed.
        render->Prepare(target.Get());
        render->Render(target.Get());
        hashes.push_back(PictureHash(target.Get()));
        // After the last frame this steps past the end of the range; its result is ignored, since
        // nothing more is drawn.
        render->Advance(1, nullptr);
    }
    return hashes;
}

// 64-bit FNV-1a over the frame hashes. Each step depends on the one before, so two swapped frames
// change the result as surely as a changed pixel hash does.
std::uint64_t Combined(const std::vector<std::uint64_t>& hashes) {
    std::uint64_t all = 14695981039346656037ull;
    // Feeds each hash lowest byte first by shifting, not by reading memory, so the result is the
    // same on any byte order.
    for (std::uint64_t h : hashes)
        for (int i = 0; i < 8; ++i) all = (all ^ ((h >> (8 * i)) & 0xFF)) * 1099511628211ull;
    return all;
}

// Writes the hash in the form the table uses, sixteen digits with leading zeros and the suffix, so
// a printed value can be compared with a row directly. The text is 21 characters and fits the
// buffer.
std::string HashText(std::uint64_t h) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(h));
    return text;
}
}  // namespace

TEST(OpaqueFrames, EveryFrameIsWhatItWasBeforeLevelsCarriedAlpha) {
    const Shape shapes[] = {
        {"pictures in pictures", 64, 48, 20,
         [](IMoxTimelineBase* t) {
             // The base is alone on frames 0 to 2 and 15 to 19; all three layers overlap on frames
             // 5 to 9.
             AddPainted(t, 1, 1, 0, 20);
             AddPainted(t, 2, 2, 3, 12, Region(0.25f, 0.25f, 0.5f, 0.5f));
             AddPainted(t, 3, 3, 5, 5, Region(0.6f, 0.1f, 0.3f, 0.3f));
         },
         0x71aee10a643973e2ull},
        {"gaps on the top-most level", 64, 48, 20,
         [](IMoxTimelineBase* t) {
             // Level 1 is empty on frames 8 to 11. Level 2 is showing then, but it fills just the
             // lower left quarter, so the rest has nothing beneath it.
             AddPainted(t, 1, 1, 0, 8);
             AddPainted(t, 2, 1, 12, 8);
             AddPainted(t, 3, 2, 6, 10, Region(0.0f, 0.5f, 0.5f, 0.5f));
         },
         0x25e3303397812533ull},
        {"opaque nested once", 64, 48, 16, [](IMoxTimelineBase* t) { OpaqueLevels(t, 1, 16, 10); },
         0x31da6e929b0e1026ull},
        {"opaque nested twice", 64, 48, 16, [](IMoxTimelineBase* t) { OpaqueLevels(t, 2, 16, 20); },
         0x7701f5d5d2d02038ull},
        {"opaque nested three times", 66, 50, 16, [](IMoxTimelineBase* t) { OpaqueLevels(t, 3, 16, 30); },
         0x0bc749a934216c07ull},
        {"an opaque level in a region, odd sizes", 66, 50, 12,
         [](IMoxTimelineBase* t) {
             // On 66 x 50 the region's edges fall between pixels (left 6.6, top 7.5, width 36.3),
             // so the hash also pins how they are rounded.
             AddPainted(t, 1, 1, 0, 12);
             AddNested(
                 t, 2, 2, [](IMoxTimelineBase* inner) { OpaqueLevels(inner, 1, 8, 40); },
                 Region(0.1f, 0.15f, 0.55f, 0.6f));
         },
         0xb1bbb61c08e1b793ull},
        {"cross-fade and wipe", 64, 48, 16,
         [](IMoxTimelineBase* t) {
             AddPainted(t, 1, 1, 0, 16);
             // The cross-fade takes frames 2 to 6 and the wipe frames 8 to 11, so the two do not
             // run at the same time.
             AddPainted(t, 2, 2, 2, 14, Transition(L"crossfade", 200));
             AddNested(
                 t, 3, 8,
                 [](IMoxTimelineBase* inner) {
                     AddPainted(inner, 50, 1, 0, 8);
                     AddPainted(inner, 51, 2, 1, 6, Region(0.2f, 0.2f, 0.4f, 0.4f));
                 },
                 Transition(L"wipe-left", 160));
         },
         0x3de7bfc54b9324c5ull},
        {"cuts on a level and in a nested level", 64, 48, 21,
         [](IMoxTimelineBase* t) {
             // Level 1 cuts at frames 7 and 14. The nested level starts at 4 and cuts at its own
             // frame 5, which is frame 9 here; it ends just as the second cut comes.
             AddPainted(t, 60, 1, 0, 7);
             AddPainted(t, 61, 1, 7, 7);
             AddPainted(t, 62, 1, 14, 7);
             AddNested(
                 t, 2, 4,
                 [](IMoxTimelineBase* inner) {
                     AddPainted(inner, 63, 1, 0, 5);
                     AddPainted(inner, 64, 1, 5, 5);
                 },
                 Region(0.5f, 0.5f, 0.5f, 0.5f));
         },
         0x154c5f9b32309080ull},
        {"hidden clips and a clip that does not cover", 64, 48, 10,
         [](IMoxTimelineBase* t) {
             AddPainted(t, 70, 1, 0, 10);
             AddPainted(t, 71, 2, 0, 10, [](IMoxProperties* p) { p->SetInt(R::kRender_Hidden, 1); });
             AddPainted(t, 72, 3, 2, 6, [](IMoxProperties* p) { p->SetInt(R::kRender_NoCover, 1); });
         },
         0x4b5bcf5bfb629572ull},
        {"clips that fail at some frames", 64, 48, 10,
         [](IMoxTimelineBase* t) {
             AddPainted(t, 80, 1, 0, 10, kAsIs, {2, 5});
             AddPainted(t, 81, 2, 1, 8, Region(0.25f, 0.25f, 0.5f, 0.5f), {3});
             AddNested(
                 t, 3, 4, [](IMoxTimelineBase* inner) { AddPainted(inner, 82, 1, 0, 5, kAsIs, {1}); },
                 Region(0.0f, 0.0f, 0.25f, 0.25f));
         },
         0xea0652bd0f16857aull},
        {"nested gaps over nothing", 64, 48, 12,
         [](IMoxTimelineBase* t) {
             // With no base beneath, frames 4 to 6 have no clip at all and frames 7 to 11 have one
             // that fills part of the picture.
             AddNested(t, 1, 0, [](IMoxTimelineBase* inner) {
                 AddPainted(inner, 90, 1, 0, 4);
                 AddPainted(inner, 91, 1, 7, 5, Region(0.3f, 0.3f, 0.4f, 0.4f));
             });
         },
         0x2b9b66f8e9706d20ull},
        {"a lone clip of a nested level, failing at some frames", 64, 48, 8,
         [](IMoxTimelineBase* t) {
             // The base gives the nested clip a picture to draw over, so the hashes also pin what
             // a failed frame leaves of it.
             AddPainted(t, 110, 1, 0, 8);
             AddNested(t, 2, 1, [](IMoxTimelineBase* inner) { AddPainted(inner, 111, 1, 0, 6, kAsIs, {2, 4}); });
         },
         0x2290f439515676d9ull},
        {"a lone clip three levels deep over a base", 66, 50, 8,
         [](IMoxTimelineBase* t) {
             AddPainted(t, 120, 1, 0, 8);
             // Three timelines, one inside the other, hold a single clip that shows on frames 2 to
             // 6; the base stands alone on frames 0, 1 and 7.
             AddNested(t, 2, 2, [](IMoxTimelineBase* a) {
                 AddNested(a, 1, 0, [](IMoxTimelineBase* b) {
                     AddNested(b, 1, 0, [](IMoxTimelineBase* c) { AddPainted(c, 121, 1, 0, 5); });
                 });
             });
         },
         0xb919bfa4326a28c6ull},
        {"a lone clip of a nested level that fades in", 64, 48, 8,
         [](IMoxTimelineBase* t) {
             AddPainted(t, 130, 1, 0, 8);
             AddNested(
                 t, 2, 1, [](IMoxTimelineBase* inner) { AddPainted(inner, 131, 1, 0, 7); },
                 Transition(L"crossfade", 120));
         },
         0xe151998ed249b47bull},
        {"a lone clip three levels deep, even sizes", 64, 48, 8,
         [](IMoxTimelineBase* t) {
             // The nesting of the 66 x 50 row above, on a size whose halves are even too (32 x 24
             // against 33 x 25), and with a clip that may fail.
             AddPainted(t, 140, 1, 0, 8);
             AddNested(t, 2, 2, [](IMoxTimelineBase* a) {
                 AddNested(a, 1, 0, [](IMoxTimelineBase* b) {
                     AddNested(b, 1, 0, [](IMoxTimelineBase* c) { AddPainted(c, 141, 1, 0, 5, kAsIs, {3}); });
                 });
             });
         },
         0x202789feacf402e0ull},
        {"a long full cover over a clip", 32, 24, 200,
         [](IMoxTimelineBase* t) {
             // The upper clip spans the whole frame from 10 to the end, so the lower one stays
             // covered for 190 frames while its own range still runs.
             AddPainted(t, 100, 1, 0, 200);
             AddPainted(t, 101, 2, 10, 190);
         },
         0xf6a9a70bbbecd28aull},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<std::uint64_t> hashes = PlayShape(shape);
        // Stops at a shape that did not play through, before its hash is compared.
        ASSERT_EQ(hashes.size(), static_cast<std::size_t>(shape.frames));
        std::string frames;
        for (std::uint64_t h : hashes) frames += HashText(h) + " ";
        // The message lists every frame's hash, so comparing it with the list from a good run
        // shows which frame changed.
        EXPECT_EQ(Combined(hashes), shape.expected) << "got " << HashText(Combined(hashes)) << "; frames " << frames;
    }
}
