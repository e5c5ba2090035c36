// The GPU timer ring with a scripted timestamp source: which marks it reads, when, and that a
// mark not yet back never holds it up.
#include "render/notch/GpuTimerRing.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
class ScriptedTimestamps : public GpuTimestampSource
{
public:
    void Issue(int slot) override
    {
        issued[slot] = next;
        next += step;
    }
    bool TryRead(int slot, std::uint64_t& timestamp, std::uint64_t& frequency) override
    {
        ++reads;
        if (!ready) return false;
        timestamp = issued[slot];
        frequency = 1000;
        return true;
    }
    std::map<int, std::uint64_t> issued;
    std::uint64_t next = 0, step = 5;
    bool ready = true;
    int reads = 0;
};

struct Ring
{
    Ring()
    {
        auto s = std::make_unique<ScriptedTimestamps>();
        source = s.get();
        ring = std::make_unique<GpuTimerRing>(std::move(s));
    }
    void RenderOnce()
    {
        source->step = 20;  // the render itself: 20 ticks
        ring->Mark();
        source->step = 5;   // between renders
        ring->Mark();
        ring->Update();
    }
    ScriptedTimestamps* source;
    std::unique_ptr<GpuTimerRing> ring;
};
}

TEST(GpuTimerRing, StaysZeroForTheFirstThreeRendersThenMeasuresTheRenderBetweenItsMarks)
{
    Ring r;
    for (int i = 0; i < 3; ++i)
    {
        r.RenderOnce();
        EXPECT_EQ(r.ring->GpuTime(), 0.0);
    }
    EXPECT_EQ(r.source->reads, 0);
    EXPECT_EQ(r.ring->MarkCount(), 6);
    r.RenderOnce();
    EXPECT_EQ(r.ring->MarkCount(), 8);
    // Marks 2 and 3 (the second render): 20 ticks at 1000 per second.
    EXPECT_DOUBLE_EQ(r.ring->GpuTime(), 0.020);
    for (int i = 0; i < 20; ++i) r.RenderOnce();
    EXPECT_DOUBLE_EQ(r.ring->GpuTime(), 0.020);
}

TEST(GpuTimerRing, AMarkNotYetBackKeepsTheLastTimeWithoutWaiting)
{
    Ring r;
    for (int i = 0; i < 4; ++i) r.RenderOnce();
    ASSERT_DOUBLE_EQ(r.ring->GpuTime(), 0.020);
    r.source->ready = false;
    const int before = r.source->reads;
    r.RenderOnce();
    // One look per outstanding mark, no spinning.
    EXPECT_LE(r.source->reads - before, 2);
    EXPECT_DOUBLE_EQ(r.ring->GpuTime(), 0.020);
    r.source->ready = true;
    r.RenderOnce();
    EXPECT_DOUBLE_EQ(r.ring->GpuTime(), 0.020);
}

TEST(GpuTimerRing, TimeIsNeverNegative)
{
    Ring r;
    for (int i = 0; i < 3; ++i) r.RenderOnce();
    // A source whose clock runs backwards between the two marks of a render.
    r.source->next = 1000;
    r.ring->Mark();
    r.source->next = 10;
    r.ring->Mark();
    r.ring->Update();
    r.RenderOnce();
    ASSERT_DOUBLE_EQ(r.ring->GpuTime(), 0.020);
    r.RenderOnce();  // now reads the backwards render
    EXPECT_EQ(r.ring->GpuTime(), 0.0);
}
