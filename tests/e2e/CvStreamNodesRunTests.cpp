// The MOG2 background subtraction node in a headless run of the built program: a layer reads a
// still checkerboard back into an image, learns its background on the node's worker thread and
// shows the learnt background in a canvas.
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

std::string ConvertNode(int id, int kind, int from, int to, const char* inputPin, const char* outputPin, float x)
{
    std::string node = Node(id, 10, "Convert", x, "", Pin(id, inputPin, from, "Input", false),
                            Pin(id, outputPin, to, "Output", true));
    const std::string data = "\"Data\": {}}";
    node.replace(node.rfind(data), data.size(), "\"Data\": {\"Converter\": " + std::to_string(kind) + "}}");
    return node;
}

std::string Project()
{
    // Checkerboard (black left half, white right half) -> image -> MOG2 -> its background ->
    // texture -> canvas. A quick learn rate, so that a few frames make the background.
    const std::string mog2 =
        Node(5, 140, "MOG2 Background Subtraction", 360.0f, "",
             Pin(5, "Mog2InputAaaaaaa", 8, "Input", false) + "," +
                 Pin(5, "Mog2HistoryAaaaa", 2, "History [frames]", false, R"({"Value": 50})") + "," +
                 Pin(5, "Mog2LearnAaaaaaa", 1, "Learn rate", false, R"({"Value": 0.2})") + "," +
                 Pin(5, "Mog2VarianceAaaa", 1, "Threshold variance", false, R"({"Value": 8.0})") + "," +
                 Pin(5, "Mog2ShadowsAaaaa", 3, "Detect shadows", false, R"({"Value": true})"),
             Pin(5, "Mog2OutputAaaaaa", 8, "Output", true) + "," + Pin(5, "Mog2BackgroundAa", 8, "Background", true));
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 2, 1) + "," +
                              vxtest::RenderTextureNode(3, "Render", "7001") + "," +
                              ConvertNode(4, 39, 7, 8, "ToImageInputAaaa", "ToImageOutputAaa", 300.0f) + "," + mog2 +
                              "," + ConvertNode(6, 40, 8, 7, "ToTextureInputAa", "ToTextureOutputA", 420.0f);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "ToImageInputAaaa") + "," +
                              Wire(12, "ToImageOutputAaa", "Mog2InputAaaaaaa") + "," +
                              Wire(13, "Mog2BackgroundAa", "ToTextureInputAa") + "," +
                              Wire(14, "ToTextureOutputA", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
}
}  // namespace

TEST(CvStreamNodesRun, TheLearntBackgroundOfAStillCheckerboardReachesTheCanvas)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Background";
    fs::create_directories(folder);
    const fs::path project = folder / "Background.vx";
    vxtest::WriteFile(project, Project());
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 320);
    ASSERT_EQ(canvas.height, 180);
    for (int x : {5, 100, 155, 165, 250, 315})
        for (int y : {5, 90, 175})
        {
            const unsigned char* px = canvas.At(x, y);
            if (x > 160) EXPECT_GE(px[0], 245) << x << ", " << y;
            else EXPECT_LE(px[0], 10) << x << ", " << y;
            EXPECT_EQ(px[0], px[2]) << "grey: " << x << ", " << y;
        }
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_EQ(log.find("image worker thread"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}
