// The frame budget's passes measured in a real headless GL context: two passes drawn with the
// render library's own rectangle helper, read back a few frames late.
#include "core/util/FrameBudget.h"

#include "render/RenderTestKit.h"

#include <chrono>

namespace
{
// Frame starts one 20 ms step apart, so that a second passes after 50 frames without waiting.
FrameBudget::Clock::time_point gNow{};
FrameBudget::Clock::time_point SteppedNow() { return gNow; }

class FrameBudgetPasses : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        gNow = FrameBudget::Clock::time_point{} + std::chrono::hours(1);
        mBudget.SetClock(&SteppedNow);
        mBudget.SetReader(FrameBudget::Reader_Test, true);
        SetFrameBudget(&mBudget);
    }
    void TearDown() override
    {
        mBudget.ReleaseGl();
        SetFrameBudget(nullptr);
        vxtest::GlTest::TearDown();
    }
    // One frame: "Canvas" draws three full rectangles into 256 x 128, "Output" one into 64 x 32.
    void Frame(const GlFbo& canvas, const GlFbo& output, const GlProgram& program)
    {
        mBudget.BeginFrame();
        {
            FrameBudgetPass pass(canvas.GetWidth(), canvas.GetHeight(), "Canvas \"%s\"", "Pattern");
            vxtest::BeginTarget(canvas);
            for (int i = 0; i < 3; ++i) vxtest::DrawFull(canvas, program);
        }
        {
            FrameBudgetPass pass(output.GetWidth(), output.GetHeight(), "Output");
            vxtest::BeginTarget(output);
            vxtest::DrawFull(output, program);
        }
        glFinish();
        gNow += std::chrono::milliseconds(20);
    }
    FrameBudget mBudget;
};
}  // namespace

TEST_F(FrameBudgetPasses, TwoPassesGiveTheirGpuTimePixelsAndDraws)
{
    GlFboRef canvas = vxtest::MakeTarget(256, 128);
    GlFboRef output = vxtest::MakeTarget(64, 32);
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    ASSERT_TRUE(canvas && output && program);
    program->Uniform("color", glm::vec4(1.0f, 0.5f, 0.25f, 1.0f));
    for (int i = 0; i < 60; ++i) Frame(*canvas, *output, *program);
    // A draw outside every pass is not credited to any.
    DrawTexturedRect(*program, GlRect{0, 0, 8, 8});
    mBudget.BeginFrame();

    EXPECT_EQ(mBudget.RunFrames(), 60);
    const std::vector<FrameBudget::PassFigures> run = mBudget.RunPasses();
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0].name, "Canvas \"Pattern\"");
    EXPECT_EQ(run[0].renders, 60);
    EXPECT_DOUBLE_EQ(run[0].pixels, 256.0 * 128.0);
    EXPECT_DOUBLE_EQ(run[0].draws, 3.0);
    EXPECT_TRUE(run[0].gpuKnown);
    EXPECT_GT(run[0].gpuMs, 0.0);
    EXPECT_EQ(run[1].name, "Output");
    EXPECT_DOUBLE_EQ(run[1].pixels, 64.0 * 32.0);
    EXPECT_DOUBLE_EQ(run[1].draws, 1.0);
    EXPECT_TRUE(run[1].gpuKnown);
    EXPECT_GT(run[1].gpuMs, 0.0);

    // The shown second: the first 50 frames, the same figures per frame.
    const std::vector<FrameBudget::PassFigures>& second = mBudget.SecondPasses();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_DOUBLE_EQ(second[0].pixels, 256.0 * 128.0);
    EXPECT_DOUBLE_EQ(second[1].draws, 1.0);
    EXPECT_NEAR(mBudget.SecondFps(), 50.0, 1e-6);
    const std::string line = mBudget.SecondLine();
    EXPECT_NE(line.find("Canvas \"Pattern\" "), std::string::npos) << line;
    EXPECT_NE(line.find("0.03 Mpx 3.0 draws"), std::string::npos) << line;

    const std::vector<std::string> summary = mBudget.RunSummaryLines();
    ASSERT_GE(summary.size(), 3u);
    EXPECT_EQ(summary[0].rfind("Frame budget: 60 frames, 50.0 fps, CPU ", 0), 0u) << summary[0];
    EXPECT_EQ(summary[1].rfind("Frame budget pass: Canvas \"Pattern\" | GPU ", 0), 0u) << summary[1];
    EXPECT_NE(summary[1].find("| 32768 pixels | 3.0 draws | 60 renders of 32768 pixels"), std::string::npos)
        << summary[1];
}

TEST_F(FrameBudgetPasses, NothingIsMeasuredWhileNobodyReads)
{
    mBudget.SetReader(FrameBudget::Reader_Test, false);
    GlFboRef canvas = vxtest::MakeTarget(32, 32);
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    ASSERT_TRUE(canvas && program);
    for (int i = 0; i < 10; ++i) Frame(*canvas, *canvas, *program);
    EXPECT_EQ(mBudget.RunFrames(), 0);
    EXPECT_TRUE(mBudget.RunPasses().empty());
}
