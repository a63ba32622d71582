// One parent edited from three threads: appends and removals, moves of other clips
// through their own properties (which re-enter the parent), and listings.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include "TimelineFixture.h"

namespace {

using namespace MoxKey;

// Mirrors the order a parent keeps its clips in: level first, then position, then address as the
// tie-break. std::less is used for the last step because a plain < between unrelated pointers has
// no guaranteed order.
struct Placed {
    std::int32_t level, position;
    IMoxTimelineBase* address;
    bool operator<(const Placed& o) const {
        if (level != o.level) return level < o.level;
        if (position != o.position) return position < o.position;
        return std::less<IMoxTimelineBase*>()(address, o.address);
    }
};

TEST(TimelineConcurrency, EditsMovesAndListingsInterleaveWithoutDeadlock) {
    TimelinePtr parent = MakeTimeline();
    std::vector<TimelinePtr> moved;  // thread B's clips
    for (std::int32_t i = 0; i < 8; ++i) {
        moved.push_back(MakeClip(1, i * 10, MoxRange{0, 9}));
        ASSERT_EQ(parent->AppendClip(AsBase(moved.back())), S_OK);
    }
    std::vector<TimelinePtr> kept;  // what thread A leaves in the parent
    // Counts the editing threads still at work. It starts at 2 before any thread exists, so the
    // listing thread can't see zero and stop early.
    std::atomic<int> running{2};

    std::thread a([&] {
        for (std::int32_t i = 0; i < 120; ++i) {
            TimelinePtr clip = MakeClip(2, 1000 + i, MoxRange{0, 4});
            // The thread bodies use EXPECT, not ASSERT: a failed ASSERT returns from the lambda,
            // which would skip the decrement of running and leave thread C looping forever.
            EXPECT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
            // Even rounds take their clip out again, odd ones keep it, so 60 clips stay at
            // positions 1001, 1003 and so on up to 1119. Only this thread touches kept until the
            // joins, so it needs no lock.
            if (i % 2 == 0)
                EXPECT_EQ(parent->RemoveClip(AsBase(clip)), S_OK);
            else
                kept.push_back(clip);
        }
        --running;
    });
    std::thread b([&] {
        for (std::int32_t round = 0; round < 40; ++round)
            for (std::size_t i = 0; i < moved.size(); ++i) {
                // Clips keep changing places: in round 39 clip 7 gets level 46 % 3 = 1 and
                // position (273 + 91) % 500 = 364.
                EXPECT_EQ(moved[i]->SetInt(Base::kLevel, (round + static_cast<std::int32_t>(i)) % 3), S_OK);
                EXPECT_EQ(
                    moved[i]->SetInt(Render::kRender_Position, (round * 7 + static_cast<std::int32_t>(i) * 13) % 500),
                    S_OK);
            }
        --running;
    });
    std::thread c([&] {
        // Wide enough for every clip: thread B stays below position 500 and thread A's last clip
        // starts at 1119.
        const MoxRange all{0, 5000};
        while (running > 0) {
            std::vector<GUID> ids;
            EXPECT_EQ(parent->GetClipIds(&all, &ids), S_OK);
            std::int32_t count = 0;
            EXPECT_EQ(parent->GetClipCount(&count), S_OK);
            // Only an upper bound holds while the editors run: 8 moved clips plus at most 120
            // appended ones.
            EXPECT_LE(ids.size(), 8u + 120u);
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // leave the editors room
        }
    });
    a.join();
    b.join();
    c.join();

    std::set<IUnknown*> expected;
    for (const auto& clip : moved) expected.insert(Identity(clip));
    for (const auto& clip : kept) expected.insert(Identity(clip));
    const std::vector<IUnknown*> walked = IterateClips(parent.Get());
    EXPECT_EQ(std::set<IUnknown*>(walked.begin(), walked.end()), expected);
    // The set comparison above would hide a clip listed twice; comparing the sizes exposes it.
    EXPECT_EQ(walked.size(), expected.size());

    std::vector<Placed> order;
    for (IUnknown* clip : walked) {
        CMoxComPtr<IMoxTimelineBase> base;
        clip->QueryInterface(IID_IMoxTimelineBase, base.OutVoid());
        CMoxComPtr<IMoxProperties> props;
        clip->QueryInterface(IID_IMoxProperties, props.OutVoid());
        Placed p{0, 0, base.Get()};
        props->GetInt(Base::kLevel, &p.level);
        props->GetInt(Render::kRender_Position, &p.position);
        order.push_back(p);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

}  // namespace
