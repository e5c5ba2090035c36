// The interop stand-in on the real headless context: the device is the GL context, shared
// textures are plain GL textures that both sides draw into, and locking succeeds.
#include "core/util/ColourDepth.h"
#include "render/RenderTestKit.h"
#include "render/interop/GlDxInterop.h"
#include "core/util/GpuTimerRing.h"

#include <array>
#include <deque>
#include <map>
#include <type_traits>

namespace
{
class Interop : public vxtest::GlTest
{
};
}

TEST_F(Interop, FormatFollowsColourDepth)
{
    EXPECT_EQ(NotchTextureFormat(8), kDxgiFormatRgba8Unorm);
    EXPECT_EQ(NotchTextureFormat(10), kDxgiFormatRgba16Float);
    EXPECT_EQ(NotchTextureFormat(16), kDxgiFormatRgba16Float);
    EXPECT_EQ(GlFormatOfSharedFormat(28), static_cast<unsigned>(GL_RGBA8));
    EXPECT_EQ(GlFormatOfSharedFormat(10), static_cast<unsigned>(GL_RGBA16F));
    EXPECT_EQ(GlFormatOfSharedFormat(24), static_cast<unsigned>(GL_RGB10_A2));
    EXPECT_EQ(GlFormatOfSharedFormat(87), 0u);
}

TEST_F(Interop, DeviceIsTheGlContextOnTheChosenAdapter)
{
    NotchD3DDevice device;
    ASSERT_TRUE(device.Create());
    EXPECT_EQ(device.AdapterIndex(), 0);
    EXPECT_FALSE(device.AdapterDescription().empty());
    NotchD3DDevice picked;
    ASSERT_TRUE(picked.Create({"Intel UHD", "NVIDIA GeForce"}));
    EXPECT_EQ(picked.AdapterIndex(), 1);
    EXPECT_EQ(picked.AdapterDescription(), "NVIDIA GeForce");
}

TEST_F(Interop, TargetTextureSizesAndFormats)
{
    NotchD3DDevice device;
    ASSERT_TRUE(device.Create());
    struct Case
    {
        int width, height, format;
        bool made;
    };
    const Case cases[] = {
        {480, 270, kDxgiFormatRgba8Unorm, true}, {64, 32, kDxgiFormatRgba16Float, true}, {0, 270, 28, false},
        {480, -1, 28, false},                    {61441, 4, 28, false},                  {16, 16, 87, false},
    };
    for (const Case& c : cases)
    {
        D3DTargetTexture target;
        EXPECT_EQ(device.CreateTargetTexture(target, c.width, c.height, c.format), c.made) << c.width << "x" << c.height;
        EXPECT_EQ(target.texture != 0, c.made);
        if (c.made)
        {
            EXPECT_EQ(target.width, c.width);
        }
    }
    NotchD3DDevice notCreated;
    D3DTargetTexture target;
    EXPECT_FALSE(notCreated.CreateTargetTexture(target, 8, 8, 28));
}

// What one side draws into the shared texture, the other reads: here both sides are GL.
TEST_F(Interop, SharedTextureIsDrawnAndReadThroughOneName)
{
    NotchD3DDevice device;
    GlDxInterop interop;
    ASSERT_TRUE(device.Create());
    EXPECT_EQ(CreateInteropTexture(interop, 8, 8, 28, device), nullptr);  // entry points first
    ASSERT_TRUE(LoadInteropEntryPoints(interop));
    EXPECT_NE(interop.framebuffer, 0u);
    std::unique_ptr<InteropTexture> shared = CreateInteropTexture(interop, 16, 8, NotchTextureFormat(8), device);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(interop.deviceOpen);
    EXPECT_EQ(shared->ShareHandle(), shared->GlTexture());
    EXPECT_EQ(shared->Lock(), 1);
    EXPECT_TRUE(shared->IsLocked());
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shared->GlTexture(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    shared->Unlock();
    const vxtest::Pixels8 px = vxtest::ReadTexture8(shared->GlTexture(), 16, 8);
    EXPECT_EQ(px.At(15, 7), (std::array<int, 4>{0, 255, 0, 255}));
    shared->Release();
    EXPECT_EQ(shared->GlTexture(), 0u);
    EXPECT_EQ(CreateInteropTexture(interop, 0, 8, 28, device), nullptr);
}

namespace
{
// Timestamps handed out by the test: each issued query takes the next scripted time; a query
// is ready only once the test says so.
class ScriptedTimestamps : public GpuTimestampSource
{
public:
    struct State
    {
        std::deque<std::uint64_t> times;
        std::map<unsigned, std::uint64_t> results;
        std::map<unsigned, bool> ready;
        bool allReady = true;
        int readyCalls = 0;
        int deleted = 0;
    };
    explicit ScriptedTimestamps(State& s) : m_s(s) {}
    unsigned MakeQuery() override { return ++m_next; }
    void DeleteQuery(unsigned) override { ++m_s.deleted; }
    void Issue(unsigned q) override
    {
        m_s.results[q] = m_s.times.empty() ? 0 : m_s.times.front();
        if (!m_s.times.empty()) m_s.times.pop_front();
    }
    bool Ready(unsigned) override
    {
        ++m_s.readyCalls;
        return m_s.allReady;
    }
    std::uint64_t Result(unsigned q) override { return m_s.results[q]; }
    std::uint64_t Frequency() const override { return 1000; }

private:
    State& m_s;
    unsigned m_next = 0;
};
}  // namespace

// Renders r = 0, 1, 2 ... mark at 100 r and 100 r + 10 + r (the GPU time of render r is
// (10 + r) ms at 1000 ticks per second).
TEST(GpuTimerRingTest, ReadsTheMarksOfAnEarlierRenderWithoutWaiting)
{
    ScriptedTimestamps::State s;
    for (std::uint64_t r = 0; r < 8; ++r)
    {
        s.times.push_back(100 * r);
        s.times.push_back(100 * r + 10 + r);
    }
    GpuTimerRing ring;
    ring.Create(std::make_unique<ScriptedTimestamps>(s));
    auto render = [&] {
        ring.Mark();
        ring.Mark();
        ring.Update();
    };
    render();
    render();
    render();
    EXPECT_EQ(ring.MarkCounter(), 6u);
    EXPECT_EQ(ring.LastGpuSeconds(), 0.0);  // nothing before the seventh mark
    EXPECT_EQ(s.readyCalls, 0);
    render();  // counter 8: entries 2 and 3, the marks of render 1
    EXPECT_DOUBLE_EQ(ring.LastGpuSeconds(), 0.011);
    // Not ready: Update asks once per query and keeps the last time; it never spins.
    s.allReady = false;
    const int before = s.readyCalls;
    render();
    EXPECT_LE(s.readyCalls - before, 2);
    EXPECT_DOUBLE_EQ(ring.LastGpuSeconds(), 0.011);
    s.allReady = true;
    render();  // counter 12: entries 6 and 7, render 3
    EXPECT_DOUBLE_EQ(ring.LastGpuSeconds(), 0.013);
    ring.Destroy();
    EXPECT_EQ(s.deleted, GpuTimerRing::kEntries);
    EXPECT_FALSE(ring.IsCreated());
}

// The marks are counted for as long as the program runs (two a render, every frame for
// months): the count is wide and unsigned, so it neither overflows nor breaks the ring's order.
TEST(GpuTimerRingTest, TheMarkAndReadCountsNeverOverflow)
{
    GpuTimerRing ring;
    using Marks = decltype(ring.MarkCounter());
    using Reads = decltype(ring.ResolvedCount());
    static_assert(std::is_unsigned_v<Marks> && sizeof(Marks) >= 8, "the mark count is wide and unsigned");
    static_assert(std::is_unsigned_v<Reads> && sizeof(Reads) >= 8, "the read count is wide and unsigned");
    EXPECT_EQ(ring.MarkCounter(), 0u);
}

TEST(GpuTimerRingTest, ATimestampGoingBackwardsGivesZero)
{
    ScriptedTimestamps::State s;
    for (int i = 0; i < 8; ++i) s.times.push_back(static_cast<std::uint64_t>(1000 - i * 100));
    GpuTimerRing ring;
    ring.Create(std::make_unique<ScriptedTimestamps>(s));
    for (int i = 0; i < 4; ++i)
    {
        ring.Mark();
        ring.Mark();
        ring.Update();
    }
    EXPECT_EQ(ring.LastGpuSeconds(), 0.0);
}

// A ring that has marked for months (two marks a render, for every pass of the frame budget)
// goes on reading the right entries once its count of marks passes what 32 bits hold.
TEST(GpuTimerRingTest, KeepsReadingTheRightMarksPastTwoBillionMarks)
{
    // Each issued query takes the next time, one tick after the last; always ready.
    class CountingTimestamps : public GpuTimestampSource
    {
    public:
        unsigned MakeQuery() override { return ++m_made; }
        void DeleteQuery(unsigned) override {}
        void Issue(unsigned q) override { m_results[q % m_results.size()] = ++m_now; }
        bool Ready(unsigned) override { return true; }
        std::uint64_t Result(unsigned q) override { return m_results[q % m_results.size()]; }
        std::uint64_t Frequency() const override { return 1000; }
        // The next mark comes this many ticks after the last.
        void Skip(std::uint64_t ticks) { m_now += ticks; }

    private:
        unsigned m_made = 0;
        std::uint64_t m_now = 0;
        std::array<std::uint64_t, 16> m_results{};
    };
    auto owned = std::make_unique<CountingTimestamps>();
    CountingTimestamps& source = *owned;
    GpuTimerRing ring;
    ring.Create(std::move(owned));
    const std::uint64_t wanted = std::uint64_t{1} << 31;
    while (ring.MarkCounter() < wanted - 8) ring.Mark();
    // Renders across the count's old limit: each takes 5 ticks between its marks.
    for (int r = 0; r < 8; ++r)
    {
        ring.Mark();
        source.Skip(4);
        ring.Mark();
        ring.Update();
        ASSERT_DOUBLE_EQ(ring.LastGpuSeconds(), r < 2 ? 0.001 : 0.005) << "render " << r;
    }
    EXPECT_EQ(ring.MarkCounter(), wanted + 8);
}

TEST_F(Interop, GlTimestampsMeasureADraw)
{
    GpuTimerRing ring;
    ring.Create(MakeGlTimestampSource());
    GlFboRef target = vxtest::MakeTarget(256, 256);
    GlProgramRef p = UseBuiltinShader(Shader_SolidColor);
    ASSERT_TRUE(target && p);
    for (int i = 0; i < 6; ++i)
    {
        ring.Mark();
        vxtest::BeginTarget(*target);
        p->Uniform("color", glm::vec4(1));
        vxtest::DrawFull(*target, *p);
        ring.Mark();
        glFinish();  // the results of earlier renders are there when Update looks
        ring.Update();
    }
    EXPECT_EQ(ring.MarkCounter(), 12u);
    EXPECT_GE(ring.LastGpuSeconds(), 0.0);
    EXPECT_LT(ring.LastGpuSeconds(), 5.0);
    ring.Destroy();
}
