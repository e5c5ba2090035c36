// A headless run of the built program whose layer takes a Checkerboard (black left, white
// right) through Texture resize (to twice its size) and a still Texture scroll into the "Front"
// face of To cube map, drawn into a canvas of the cross's size. The canvas picture it leaves
// shows the checkerboard in the cross's Front cell and opaque black everywhere else.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::Value;

constexpr int kW = 320, kH = 180;

std::string GeometryNodesProject()
{
    const std::string checker = vxtest::CheckerboardNode(2, 80, 45, 2, 1, "CheckerOutputAaa");
    // Adapted to textures when it was made: its pins are written out as the node rebuilt them.
    const std::string resize = Node(3, 79, "Texture resize", 480.0f, "",
                                    Pin(3, "ResizeInputAaaaa", 7, "Input", false) + "," +
                                        Pin(3, "ResizeResolution", 21, "Resolution", false, Value("[160, 90]")),
                                    Pin(3, "ResizeOutputAaaa", 7, "Output", true));
    const std::string scroll = Node(4, 154, "Texture scroll", 720.0f, "",
                                    Pin(4, "ScrollTextureAaa", 7, "Texture", false) + "," +
                                        Pin(4, "ScrollSpeedAaaaa", 1, "Speed", false, Value("0.0")) + "," +
                                        Pin(4, "ScrollVerticalAa", 3, "Vertical", false, Value("false")),
                                    Pin(4, "ScrollOutputAaaa", 7, "Output", true));
    std::string faces;
    const char* names[] = {"Front", "Back", "Bottom", "Top", "Left", "Right"};
    for (int i = 0; i < 6; ++i)
        faces += "," + Pin(5, (std::string("CubeFace") + names[i] + std::string(8 - std::string(names[i]).size(), 'A')).c_str(),
                          7, names[i], false);
    const std::string cross = Node(5, 109, "To cube map", 960.0f, "",
                                   Pin(5, "CubeResolutionAa", 21, "Resolution", false,
                                       Value("[" + std::to_string(kW) + ", " + std::to_string(kH) + "]")) +
                                       faces,
                                   Pin(5, "CubeOutputAaaaaa", 7, "Cube map", true));
    const std::string nodes = vxtest::TickNode() + "," + checker + "," + resize + "," + scroll + "," + cross + "," +
                              vxtest::RenderTextureNode(7, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "ResizeInputAaaaa") + "," +
                              Wire(12, "ResizeOutputAaaa", "ScrollTextureAaa") + "," +
                              Wire(13, "ScrollOutputAaaa", "CubeFaceFrontAAA") + "," +
                              Wire(14, "CubeOutputAaaaaa", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(kW, kH, nodes, wires);
}
}  // namespace

TEST(GeometryNodesRun, AResizedCheckerboardLandsInTheFrontCellOfTheCubeCross)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Cube";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Cube.vx", GeometryNodesProject());
    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "150", "-project", (project / "Cube.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    ASSERT_NE(log.find("\"Pattern show\" entered Play state"), std::string::npos) << log;

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_EQ(canvas.width, kW) << "no canvas picture\n" << log;
    ASSERT_EQ(canvas.height, kH);
    // The Front cell spans columns 80..159 and rows 60..119 (the middle row of three); the
    // checkerboard's white half is its right half.
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const bool white = x >= 120 && x < 160 && y >= 60 && y < 120;
            const bool nearBorder = (x >= 118 && x <= 121) || x == 159 || x == 160 || y == 59 || y == 60 || y == 119 ||
                                    y == 120 || x == 79 || x == 80;
            if (nearBorder) continue;
            const unsigned char* p = canvas.At(x, y);
            const int v = white ? 255 : 0;
            if (std::abs(p[0] - v) > 2 || std::abs(p[1] - v) > 2 || std::abs(p[2] - v) > 2 || p[3] < 253) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << log;
}
