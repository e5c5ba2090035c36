// The Texture warp & blend node in a headless run of the built program, read from a project
// file without a "VersionTag" (so its object's keys sit directly in the window's value, as
// older files kept them): a black-and-white checkerboard is drawn into the centred quad of half
// the width and height, its right edge blended off, and shown in a canvas; around it is black.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::WithData;

constexpr int kTextureWarpW = 320, kTextureWarpH = 180;

std::string TextureWarpWarpNode(int id)
{
    // Corner indices 0..3: upper left, upper right, bottom right, bottom left. The right
    // boundary at 0.75 of the quad: a ramp over its last quarter, luminance 0.5, exponent 2.
    const std::string setup =
        R"({"WarpWindow": {"EditCol": [1, 0.5, 0], "LuminanceValue": 0.5, "Exponent": 2.0, "WEnabled": true,)"
        R"( "SEnabled": true, "SPoints": [0, 0, 0.75, 1], "Mode": 1, "Bounds": [0, 0, 1, 1], "Splits": [0, 0],)"
        R"( "Points": [0, 0.25, 0.25, 1, 0.75, 0.25, 2, 0.75, 0.75, 3, 0.25, 0.75], "Helpers": false,)"
        R"( "Helpers.Size": 16}})";
    return WithData(Node(id, 28, "Texture warp & blend", 360.0f, "", Pin(id, "WarpInputAaaaaaa", 7, "Input", false),
                         Pin(id, "WarpOutputAaaaaa", 7, "Output", true)),
                    setup);
}

std::string TextureWarpProject()
{
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, kTextureWarpW, kTextureWarpH, 2, 1) + "," +
                              vxtest::RenderTextureNode(3, "Render", "7001") + "," + TextureWarpWarpNode(4);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "WarpInputAaaaaaa") + "," +
                              Wire(12, "WarpOutputAaaaaa", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(kTextureWarpW, kTextureWarpH, nodes, wires);
}

// The blend factor at a fraction a of the ramp.
float Ramp(float a, float luminance, float exponent)
{
    return a < 0.5f ? luminance * std::pow(2.0f * a, exponent)
                    : 1.0f - (1.0f - luminance) * std::pow(2.0f * (1.0f - a), exponent);
}
}  // namespace

TEST(TextureWarpRun, TheCheckerboardFillsItsQuadWithTheRightEdgeBlendedAndBlackAround)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Warped";
    fs::create_directories(folder);
    const fs::path project = folder / "Warped.vx";
    vxtest::WriteFile(project, TextureWarpProject());
    const fs::path shots = run.Folder().Path() / "shots";
    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels) << log;
    ASSERT_EQ(canvas.width, kTextureWarpW);
    ASSERT_EQ(canvas.height, kTextureWarpH);
    // The quad spans x 80..240 and y 45..135; the checkerboard's black half is on the left.
    for (int y : {50, 90, 130})
    {
        for (int x : {10, 70, 90, 150, 250, 310}) EXPECT_LE(canvas.At(x, y)[0], 5) << x << ", " << y;
        // The white half: full up to the ramp at u = 0.75 (x = 200), then falling off.
        for (int x : {170, 190}) EXPECT_GE(canvas.At(x, y)[0], 250) << x << ", " << y;
        for (int x : {205, 220, 235})
        {
            const float u = (x + 0.5f - 80.0f) / 160.0f;
            const float expected = 255.0f * Ramp(std::clamp((1.0f - u) / 0.25f, 0.0f, 1.0f), 0.5f, 2.0f);
            EXPECT_NEAR(canvas.At(x, y)[0], expected, 8.0f) << x << ", " << y;
        }
    }
    for (int x : {100, 200}) EXPECT_LE(canvas.At(x, 20)[0], 5) << "above the quad";
    for (int x : {100, 200}) EXPECT_LE(canvas.At(x, 160)[0], 5) << "below the quad";
    EXPECT_EQ(log.find("is not a list"), std::string::npos) << log;
}
