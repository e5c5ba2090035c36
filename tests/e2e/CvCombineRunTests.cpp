// The CV Combine node in a headless run of the built program: a checkerboard read back into an
// image is warped by the node's worker onto its default quad, the centred rectangle of half the
// width and height, and shown in a canvas; the rest of the picture is black.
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
using vxtest::WithData;
using vxtest::ConvertNode;

std::string CombineNode(int id)
{
    const std::string quad = R"("Nodes": [0.25, 0.25, 0.75, 0.25, 0.75, 0.75, 0.25, 0.75])";
    const std::string setup = std::string(R"({"Setup": {"EditCol": [1, 0.5, 0], "Labels": true, "Base": {)") +
                              R"("VXId": 9001, "VXType": 25, "OperationType": 0, "Polygons": [)" +
                              R"({"VXId": 9002, "VXType": 18, "Name": "Polygon 0", "Enabled": true, )" + quad + "}, " +
                              R"({"VXId": 9003, "VXType": 18, "Name": "Polygon 1", "Enabled": true, )" + quad + "}]}}}";
    return WithData(
        Node(id, 150, "Combine", 360.0f, "",
             Pin(id, "CombineResolutio", 21, "Resolution", false, R"({"Value": [320, 180], "Default": [320, 180]})") +
                 "," + Pin(id, "CombineInputZero", 8, "Input 0", false) + "," +
                 Pin(id, "CombineInputOneA", 8, "Input 1", false),
             Pin(id, "CombineOutputAaa", 8, "Output", true)),
        setup);
}

std::string CvCombineProject()
{
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 2, 1) + "," +
                              vxtest::RenderTextureNode(3, "Render", "7001") + "," +
                              ConvertNode(4, 39, 7, 8, "ToImageInputAaaa", "ToImageOutputAaa", 300.0f) + "," +
                              CombineNode(5) + "," +
                              ConvertNode(6, 40, 8, 7, "ToTextureInputAa", "ToTextureOutputA", 420.0f);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "ToImageInputAaaa") + "," +
                              Wire(12, "ToImageOutputAaa", "CombineInputZero") + "," +
                              Wire(13, "CombineOutputAaa", "ToTextureInputAa") + "," +
                              Wire(14, "ToTextureOutputA", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
}
}  // namespace

TEST(CvCombineRun, TheCombinedImageShowsTheCheckerboardInsideItsQuadAndBlackAround)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Combined";
    fs::create_directories(folder);
    const fs::path project = folder / "Combined.vx";
    vxtest::WriteFile(project, CvCombineProject());
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 320);
    ASSERT_EQ(canvas.height, 180);
    // The quad spans x 80..240 and y 45..135; the checkerboard's black half is on the left.
    struct Probe
    {
        int x, y;
        bool white;
    } probes[] = {{100, 90, false}, {150, 60, false}, {170, 60, true}, {230, 120, true},
                  {10, 90, false},  {260, 90, false}, {200, 20, false}, {200, 160, false}};
    for (const Probe& p : probes)
    {
        const unsigned char* px = canvas.At(p.x, p.y);
        if (p.white) EXPECT_GE(px[0], 250) << p.x << ", " << p.y;
        else EXPECT_LE(px[0], 5) << p.x << ", " << p.y;
    }
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_EQ(log.find("image worker thread"), std::string::npos) << log;
}
