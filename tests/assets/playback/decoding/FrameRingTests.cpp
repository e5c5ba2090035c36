// The bounded ring on its own: how many entries it holds, what a push into a full ring does,
// what taking, dropping and flushing release, and a producer waiting for room.
#include "assets/playback/decoding/FrameRing.h"
#include "assets/playback/decoding/HpAVPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// An int ring whose operations keep a log, so a test sees what was released and freed.
struct IntRingLog
{
    std::vector<int> released;
    int destroyed = 0;
};

FrameRing<int>::Ops IntOps(IntRingLog& log)
{
    FrameRing<int>::Ops ops;
    ops.create = [] { return -1; };
    ops.destroy = [&log](int*) { ++log.destroyed; };
    ops.copy = [](int& destination, const int& source) { destination = source; };
    ops.release = [&log](int& slot) {
        log.released.push_back(slot);
        slot = -1;
    };
    return ops;
}
}

TEST(FrameRing, HoldsOneEntryLessThanItsCapacityAndDropsTheOldestWhenFull)
{
    IntRingLog log;
    {
        // No waiting: a full ring drops at once.
        FrameRing<int> ring(20, IntOps(log), 0);
        for (int i = 0; i < 19; ++i)
            ring.Push(i);
        EXPECT_EQ(ring.Count(), 19);
        EXPECT_TRUE(ring.Full());
        EXPECT_TRUE(log.released.empty());

        ring.Push(19);
        EXPECT_EQ(ring.Count(), 19);
        EXPECT_EQ(log.released, std::vector<int>({0}));

        int out = 0;
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out, 1);
        EXPECT_TRUE(ring.DropOldest());
        EXPECT_EQ(log.released, std::vector<int>({0, 1, 2}));
        EXPECT_EQ(ring.Count(), 17);
    }
    EXPECT_EQ(log.destroyed, 20);
}

TEST(FrameRing, CountsAcrossTheWrapAndEmptiesOnFlush)
{
    IntRingLog log;
    FrameRing<int> ring(4, IntOps(log), 0);
    int out = 0;
    EXPECT_FALSE(ring.Pop(out));
    EXPECT_FALSE(ring.DropOldest());
    // Walk the indices round the ring several times.
    for (int i = 0; i < 10; ++i)
    {
        ring.Push(i);
        ring.Push(100 + i);
        EXPECT_EQ(ring.Count(), 2);
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out, i);
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out, 100 + i);
        EXPECT_TRUE(ring.Empty());
    }
    ring.Push(7);
    ring.Push(8);
    log.released.clear();
    ring.Flush();
    EXPECT_EQ(ring.Count(), 0);
    EXPECT_EQ(log.released, std::vector<int>({7, 8}));
    ring.Push(9);
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out, 9);
}

TEST(FrameRing, ExamineKeepsTakesOrDropsTheOldestInOneStep)
{
    IntRingLog log;
    FrameRing<int> ring(8, IntOps(log), 0);
    for (int i : {10, 20, 30})
        ring.Push(i);
    using D = FrameRing<int>::Decision;
    const struct
    {
        D decision;
        int seen, out, countAfter;
    } cases[] = {{D::Keep, 10, 0, 3}, {D::Drop, 10, 0, 2}, {D::Take, 20, 20, 1}, {D::Take, 30, 30, 0}};
    for (const auto& c : cases)
    {
        int seen = 0, out = 0;
        D decision = D::Keep;
        ASSERT_TRUE(ring.Examine(
            [&](const int& oldest) {
                seen = oldest;
                return c.decision;
            },
            out, decision));
        EXPECT_EQ(decision, c.decision);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(ring.Count(), c.countAfter);
    }
    int out = 0;
    D decision = D::Keep;
    EXPECT_FALSE(ring.Examine([](const int&) { return D::Take; }, out, decision));
}

TEST(FrameRing, AFlushLetsAProducerWaitingForRoomGoOn)
{
    IntRingLog log;
    // A time-out far longer than the test: only the flush can end the wait.
    FrameRing<int> ring(3, IntOps(log), 600000);
    ring.Push(1);
    ring.Push(2);
    ASSERT_TRUE(ring.Full());
    std::atomic<bool> done{false};
    std::thread producer([&] {
        ring.Push(3);
        done.store(true);
    });
    while (!done.load())
    {
        ring.Flush();
        std::this_thread::yield();
    }
    producer.join();
    // Nothing older than the push survived the flush, and the push itself was not lost to a
    // drop of the oldest entry.
    EXPECT_LE(ring.Count(), 1);
    EXPECT_TRUE(std::find(log.released.begin(), log.released.end(), 1) != log.released.end());
    if (ring.Count() == 1)
    {
        int out = 0;
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out, 3);
    }
}

TEST(FrameRing, APacketRingKeepsTakenPacketsInTheirSlotsForReuse)
{
    FrameRing<HpAVPacketPtr>::Ops ops;
    ops.create = [] { return HpAVPacketPtr(); };
    ops.destroy = [](HpAVPacketPtr* slot) { slot->reset(); };
    ops.copy = [](HpAVPacketPtr& destination, const HpAVPacketPtr& source) { destination = source; };
    ops.release = [](HpAVPacketPtr&) {};
    FrameRing<HpAVPacketPtr> ring(2, ops, 0);

    auto first = std::make_shared<HpAVPacket>(std::vector<uint64_t>{64});
    ring.Push(first);
    HpAVPacketPtr taken;
    ASSERT_TRUE(ring.Pop(taken));
    EXPECT_EQ(taken, first);
    // The slot still refers to it: shared by the slot, the taker and this test.
    EXPECT_EQ(first.use_count(), 3);
    taken.reset();

    // The next push lands in the other slot; the one after comes back to the first packet's
    // slot, where the producer finds it again.
    ring.Push(std::make_shared<HpAVPacket>(std::vector<uint64_t>{8}));
    ASSERT_TRUE(ring.DropOldest());
    HpAVPacket* found = nullptr;
    ring.WithWriteSlot([&](HpAVPacketPtr& slot) { found = slot.get(); });
    EXPECT_EQ(found, first.get());
    // Pushing the packet its slot already holds stores nothing new.
    ring.Push(first);
    EXPECT_EQ(first.use_count(), 2);
}

TEST(HpAVPacket, AllocatesOneBufferPerSizeAndTellsWhetherWantedSizesFit)
{
    HpAVPacket packet({1036800, 518400});
    ASSERT_EQ(packet.buffers.size(), 2u);
    EXPECT_TRUE(packet.Valid());
    EXPECT_EQ(packet.capacities, std::vector<uint64_t>({1036800, 518400}));
    EXPECT_TRUE(packet.Fits({1036800}));
    EXPECT_TRUE(packet.Fits({1000, 1000}));
    EXPECT_FALSE(packet.Fits({1036801}));
    EXPECT_FALSE(packet.Fits({1, 1, 1}));
    packet.SetSizes({1000, 2000});
    EXPECT_EQ(packet.sizes, std::vector<uint64_t>({1000, 2000}));
    packet.FreeBuffers();
    EXPECT_TRUE(packet.buffers.empty());
    EXPECT_FALSE(packet.Fits({1}));
}
