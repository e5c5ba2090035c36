// OpenCV image nodes in a headless run of the built program: a layer reads a checkerboard back
// into an image, erodes it on the Erode node's worker thread and shows the result in a canvas.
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
using vxtest::ConvertNode;

std::string CvNodesProject()
{
    // Checkerboard (black left half, white right half) -> image -> Erode 20 px -> texture -> canvas.
    const std::string erode =
        Node(5, 145, "Erode", 360.0f, "", Pin(5, "ErodeInputAaaaaa", 8, "Input", false) + "," +
             Pin(5, "ErodeKernelAaaaa", 2, "Kernel size [px]", false, R"({"Value": 20})") + "," +
             Pin(5, "ErodeIterationsA", 2, "Iterations", false, R"({"Value": 1})"),
             Pin(5, "ErodeOutputAaaaa", 8, "Output", true));
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 2, 1) + "," +
                              vxtest::RenderTextureNode(3, "Render", "7001") + "," +
                              ConvertNode(4, 39, 7, 8, "ToImageInputAaaa", "ToImageOutputAaa", 300.0f) + "," + erode +
                              "," + ConvertNode(6, 40, 8, 7, "ToTextureInputAa", "ToTextureOutputA", 420.0f);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "ToImageInputAaaa") + "," +
                              Wire(12, "ToImageOutputAaa", "ErodeInputAaaaaa") + "," +
                              Wire(13, "ErodeOutputAaaaa", "ToTextureInputAa") + "," +
                              Wire(14, "ToTextureOutputA", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
}
}  // namespace

TEST(CvNodesRun, AnErodedCheckerboardReachesTheCanvasFromTheWorkerThread)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Eroded";
    fs::create_directories(folder);
    const fs::path project = folder / "Eroded.vx";
    vxtest::WriteFile(project, CvNodesProject());
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 320);
    ASSERT_EQ(canvas.height, 180);
    // A 20 px square kernel moves the black-to-white edge from x = 160 to x = 170.
    struct Probe
    {
        int x;
        bool white;
    } probes[] = {{5, false}, {150, false}, {165, false}, {169, false}, {171, true}, {250, true}, {315, true}};
    for (const Probe& p : probes)
        for (int y : {5, 90, 175})
        {
            const unsigned char* px = canvas.At(p.x, y);
            if (p.white) EXPECT_GE(px[0], 250) << p.x << ", " << y;
            else EXPECT_LE(px[0], 5) << p.x << ", " << y;
        }
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_EQ(log.find("image worker thread"), std::string::npos) << log;
}
