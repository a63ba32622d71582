// The process's pool of open stream inputs and decoders, over members that only count
// what is done to them: which member goes first when an open passes a bound, that a
// member in use never goes, how decoder threads are shared, and the bounds the
// environment gives.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "media/StreamPool.h"

using moxrt::media::PoolCost;
using moxrt::media::PoolLimits;
using moxrt::media::PoolLimitsFrom;
using moxrt::media::PoolMember;
using moxrt::media::StreamPool;

namespace {

class CountingMember final : public PoolMember {
public:
    void LetGo() override {
        EXPECT_FALSE(inUse.load()) << "let go while in use";
        ++letGo;
    }
    std::atomic<int> letGo{0};
    std::atomic<bool> inUse{false};
};

PoolCost Input() {
    PoolCost c;
    c.inputs = 1;
    return c;
}

struct Pooled {
    CountingMember member;
    StreamPool::Membership membership;
};

std::vector<std::unique_ptr<Pooled>> Members(StreamPool& pool, int n) {
    std::vector<std::unique_ptr<Pooled>> all;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<Pooled>();
        p->membership = pool.Join(&p->member);
        all.push_back(std::move(p));
    }
    return all;
}

void Use(StreamPool& pool, Pooled& p, StreamPool::Use use, const PoolCost& cost = Input()) {
    const bool open = pool.Begin(p.membership.Get());
    if (!open) pool.Reserve(p.membership.Get(), cost);
    pool.End(p.membership.Get(), use);
}

// Opened in turn: 0 and 1 played (read), 2 and 3 positioned (about to play), 4 played
// last; then 5 to 9 positioned one after another, each open at a bound of five inputs
// letting one go: the played ones first, least recently used first, then the positioned
// ones, the most recently positioned (the farthest ahead) first, so 2 and 3, next to
// play, stay.
TEST(StreamPool, PlayedMembersGoFirstThenTheFarthestAhead) {
    StreamPool pool(PoolLimits{5, 1ull << 40, 64});
    auto m = Members(pool, 10);
    const StreamPool::Use uses[] = {StreamPool::Use::kRead, StreamPool::Use::kRead, StreamPool::Use::kPositioned,
                                    StreamPool::Use::kPositioned, StreamPool::Use::kRead};
    for (int i = 0; i < 5; ++i) Use(pool, *m[static_cast<std::size_t>(i)], uses[i]);
    Use(pool, *m[0], StreamPool::Use::kOther);  // used again: now the most recent of the played
    std::vector<int> order;
    for (int i = 5; i < 10; ++i) {
        Use(pool, *m[static_cast<std::size_t>(i)], StreamPool::Use::kPositioned);
        for (int j = 0; j < 10; ++j)
            if (m[static_cast<std::size_t>(j)]->member.letGo.load() == 1 &&
                std::find(order.begin(), order.end(), j) == order.end())
                order.push_back(j);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 4, 0, 7, 8}));
    EXPECT_EQ(pool.Statistics().inputs, 5);
}

// A member in use (between Begin and End) is never let go: with every other member in
// use the open goes past the bound, and the bound holds again once they are idle.
TEST(StreamPool, AMemberInUseNeverGoesAndTheBoundGivesWayToIt) {
    StreamPool pool(PoolLimits{2, 1ull << 40, 64});
    auto m = Members(pool, 3);
    for (auto& p : m) pool.Begin(p->membership.Get());
    for (auto& p : m) pool.Reserve(p->membership.Get(), Input());
    EXPECT_EQ(pool.Statistics().inputs, 3);
    for (auto& p : m) EXPECT_EQ(p->member.letGo.load(), 0);
    for (auto& p : m) pool.End(p->membership.Get(), StreamPool::Use::kRead);
    auto extra = Members(pool, 1);
    Use(pool, *extra[0], StreamPool::Use::kRead);
    EXPECT_EQ(pool.Statistics().inputs, 2);
    EXPECT_EQ(m[0]->member.letGo.load() + m[1]->member.letGo.load() + m[2]->member.letGo.load(), 2);
}

// Threads are shared among the decoders that stay (in use or about to play), one decoder
// alone gets all it asks for, and a decoder about to play is never let go for threads: a
// later one gets what is left of the budget. Bytes bound as inputs do.
TEST(StreamPool, DecoderThreadsAreSharedAndBytesBound) {
    StreamPool pool(PoolLimits{100, 1ull << 40, 40});
    auto m = Members(pool, 4);
    PoolCost video = Input();
    video.picture = 3u << 20;
    video.threads = 16;
    struct Step {
        int member;
        int threads;  // granted
    };
    // 0 alone: 16. 1 beside 0: 40/2 = 20, capped at 16. 2 beside two about to play: a
    // share of 13 would pass the budget and neither may go, so the 8 left. 3: none left,
    // the caller's own thread.
    const Step steps[] = {{0, 16}, {1, 16}, {2, 8}, {3, 1}};
    for (const Step& s : steps) {
        Pooled& p = *m[static_cast<std::size_t>(s.member)];
        pool.Begin(p.membership.Get());
        EXPECT_EQ(pool.Reserve(p.membership.Get(), video), s.threads) << "member " << s.member;
        pool.End(p.membership.Get(), StreamPool::Use::kPositioned);
    }
    for (auto& p : m) EXPECT_EQ(p->member.letGo.load(), 0);
    EXPECT_EQ(pool.Statistics().threads, 40);

    // For bytes the played decoder goes (once it is no longer the one playing now).
    StreamPool small(PoolLimits{100, 2 * video.Bytes(), 48});
    auto n = Members(small, 3);
    Use(small, *n[0], StreamPool::Use::kRead, video);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Use(small, *n[1], StreamPool::Use::kPositioned, video);
    Use(small, *n[2], StreamPool::Use::kPositioned, video);
    EXPECT_EQ(n[0]->member.letGo.load(), 1);  // the third did not fit beside two
    EXPECT_LE(small.Statistics().bytes, 2 * video.Bytes());
}

// For bytes and threads only picture decoders go, and never one read a moment ago (the
// clip playing now): the bound gives way instead. Short of inputs, any idle member goes.
TEST(StreamPool, PictureStreamsPlayingNowAndSoundStayForBytes) {
    PoolCost video = Input();
    video.picture = 3u << 20;
    video.threads = 16;
    PoolCost sound = Input();
    sound.fixed = 1u << 20;
    StreamPool pool(PoolLimits{100, 2 * video.Bytes(), 48});
    auto m = Members(pool, 4);
    Use(pool, *m[0], StreamPool::Use::kRead, sound);
    Use(pool, *m[1], StreamPool::Use::kRead, video);
    Use(pool, *m[2], StreamPool::Use::kRead, video);
    Use(pool, *m[3], StreamPool::Use::kRead, video);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m[static_cast<std::size_t>(i)]->member.letGo.load(), 0) << i;
    EXPECT_GT(pool.Statistics().bytes, 2 * video.Bytes());

    StreamPool inputs(PoolLimits{2, 1ull << 40, 48});
    auto n = Members(inputs, 3);
    Use(inputs, *n[0], StreamPool::Use::kRead, sound);
    Use(inputs, *n[1], StreamPool::Use::kRead, video);
    Use(inputs, *n[2], StreamPool::Use::kRead, video);
    EXPECT_EQ(n[0]->member.letGo.load(), 1);  // the least recently used, sound or not
}

// Many threads using members at once with a bound far below their number: no member is
// ever let go while in use (the member checks), nothing deadlocks, the counts return to
// what the open members hold.
TEST(StreamPool, ConcurrentUseNeverLetsAMemberGoWhileInUse) {
    StreamPool pool(PoolLimits{3, 1ull << 40, 64});
    auto m = Members(pool, 12);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                Pooled& p = *m[static_cast<std::size_t>((t * 7 + i) % 12)];
                const bool open = pool.Begin(p.membership.Get());
                // Several threads may use one member at once; the flag stays set while any does.
                p.member.inUse.store(true);
                if (!open) pool.Reserve(p.membership.Get(), Input());
                p.member.inUse.store(false);
                pool.End(p.membership.Get(), i % 2 ? StreamPool::Use::kRead : StreamPool::Use::kPositioned);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(pool.Statistics().inputs, 12);
    m.clear();  // leaving counts every member out
    EXPECT_EQ(pool.Statistics().inputs, 0);
    EXPECT_EQ(pool.Statistics().members, 0);
}

// The variables: counts and byte counts; anything else gives the default (and a warning).
TEST(StreamPool, BoundsFromTheEnvironment) {
    constexpr std::uint64_t kCache = 2ull << 30;
    struct Case {
        const char* inputs = nullptr;
        const char* bytes = nullptr;
        const char* threads = nullptr;
        PoolLimits expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {32, kCache / 2, 48}},
        {"8", "256M", "16", {8, 256ull << 20, 16}},
        {"1", "0", "1", {1, 0, 1}},
        {"0", "-5", "0", {32, kCache / 2, 48}},
        {"many", "2 G", "1.5", {32, kCache / 2, 48}},
        {"99999999999", "1T", "", {32, kCache / 2, 48}},
    };
    // Half the cache's bound, never less than 512 MiB (a small or no cache).
    EXPECT_EQ(PoolLimitsFrom(nullptr, nullptr, nullptr, 0).decoderBytes, 512ull << 20);
    EXPECT_EQ(PoolLimitsFrom(nullptr, nullptr, nullptr, 40ull << 20).decoderBytes, 512ull << 20);
    for (const Case& c : cases) {
        const PoolLimits got = PoolLimitsFrom(c.inputs, c.bytes, c.threads, kCache);
        EXPECT_EQ(got.inputs, c.expected.inputs) << (c.inputs ? c.inputs : "unset");
        EXPECT_EQ(got.decoderBytes, c.expected.decoderBytes) << (c.bytes ? c.bytes : "unset");
        EXPECT_EQ(got.threads, c.expected.threads) << (c.threads ? c.threads : "unset");
    }
}

}  // namespace
