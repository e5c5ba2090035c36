// The parallel loop on the worker pool: every index exactly once, whatever the count, from
// several callers at once; a body's exception reaches the caller after the loop has joined.
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(ParallelFor, RunsEveryIndexExactlyOnce)
{
    for (std::size_t count : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 1000u})
    {
        std::vector<std::atomic<int>> runs(count);
        vxplatform::ParallelFor(count, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " / " << i;
    }
    EXPECT_EQ(vxplatform::ParallelForThreads(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(ParallelFor, SeveralCallersShareThePool)
{
    constexpr int kCallers = 4, kLoops = 50, kCount = 64;
    std::vector<std::atomic<int>> runs(kCallers * kCount);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int loop = 0; loop < kLoops; ++loop)
                vxplatform::ParallelFor(kCount, [&](std::size_t i) { runs[c * kCount + i].fetch_add(1); });
        });
    for (std::thread& t : callers) t.join();
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), kLoops) << i;
}

TEST(ParallelFor, ABodysExceptionReachesTheCallerAfterTheOthersRan)
{
    std::atomic<int> ran{0};
    EXPECT_THROW(vxplatform::ParallelFor(100,
                                         [&](std::size_t i) {
                                             ran.fetch_add(1);
                                             if (i == 42) throw std::runtime_error("chunk");
                                         }),
                 std::runtime_error);
    // Only the rest of the failing part is skipped; the loop joined before the throw.
    EXPECT_GE(ran.load(), 43);
    std::atomic<int> after{0};
    vxplatform::ParallelFor(10, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 10);
}
