// The stream nodes among the OpenCV image nodes in headless runs of the built program: MOG2
// learns the background of a still checkerboard, and optical flow measures a checkerboard whose
// lens distortion a waveform moves; each shows its picture in a canvas.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::ConvertNode;

std::string CvStreamNodesProject()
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

// Input pins of one node from (id, type, name, value) rows; value "" for none.
std::string InputPins(int node, const std::vector<std::pair<std::pair<const char*, int>, std::pair<const char*, std::string>>>& rows)
{
    std::string text;
    for (const auto& [idType, nameValue] : rows)
    {
        if (!text.empty()) text += ",";
        const std::string data = nameValue.second.empty() ? "{}" : "{\"Value\": " + nameValue.second + "}";
        text += Pin(node, idType.first, idType.second, nameValue.first, false, data);
    }
    return text;
}

std::string FlowProject()
{
    // Checkerboard -> Texture distort, whose K1 a triangular waveform moves at a steady rate ->
    // image -> Optical flow -> texture -> canvas. A lighter flow than the defaults, for speed.
    const std::string wave = Node(7, 64, "Waveform generator", 200.0f, "",
                                  InputPins(7, {{{"WaveAmplitudeAaa", 1}, {"Amplitude", "0.2"}},
                                                {{"WaveFrequencyAaa", 1}, {"Frequency", "1.0"}},
                                                {{"WaveBaselineAaaa", 1}, {"Baseline", "0.0"}},
                                                {{"WaveTypeAaaaaaaa", 2}, {"Type", "2"}}}),
                                  Pin(7, "WaveOutputAaaaaa", 1, "Output", true));
    const std::string distort = Node(8, 137, "Texture distort", 260.0f, "",
                                     InputPins(8, {{{"DistortInputAaaa", 7}, {"Input", ""}},
                                                   {{"DistortKoneAaaaa", 1}, {"K1", "0.0"}},
                                                   {{"DistortKtwoAaaaa", 1}, {"K2", "0.0"}},
                                                   {{"DistortPoneAaaaa", 1}, {"P1", "0.0"}},
                                                   {{"DistortPtwoAaaaa", 1}, {"P2", "0.0"}},
                                                   {{"DistortKthreeAaa", 1}, {"K3", "0.0"}},
                                                   {{"DistortFisheyeAa", 3}, {"Fisheye", "false"}}}),
                                     Pin(8, "DistortOutputAaa", 7, "Output", true));
    const std::string flow =
        Node(5, 142, "Optical flow", 360.0f, "",
             InputPins(5, {{{"FlowInputAaaaaaa", 8}, {"Input", ""}},
                           {{"FlowTauAaaaaaaaa", 1}, {"Tau", "0.25"}},
                           {{"FlowLambdaAaaaaa", 1}, {"Lambda", "0.15"}},
                           {{"FlowThetaAaaaaaa", 1}, {"Theta", "0.3"}},
                           {{"FlowGammaAaaaaaa", 1}, {"Gamma", "0.0"}},
                           {{"FlowScalesAaaaaa", 2}, {"Scales number", "3"}},
                           {{"FlowScaleStepAaa", 1}, {"Scale step", "0.8"}},
                           {{"FlowWarpsAaaaaaa", 2}, {"Warpings number", "3"}},
                           {{"FlowEpsilonAaaaa", 1}, {"Epsilon", "0.05"}},
                           {{"FlowInnerAaaaaaa", 2}, {"Inner iterations", "10"}},
                           {{"FlowOuterAaaaaaa", 2}, {"Outer iterations", "3"}},
                           {{"FlowMedianAaaaaa", 2}, {"Median filter size [px]", "5"}},
                           {{"FlowThresholdAaa", 1}, {"Threshold magnitude", "0.1"}},
                           {{"FlowDynamicMagAa", 3}, {"Dynamic magnitude", "false"}},
                           {{"FlowNormalizeAaa", 1}, {"Normalize magnitude", "1.0"}},
                           {{"FlowDynamicFlowA", 3}, {"Dynamic flow", "false"}}}),
             Pin(5, "FlowOutputAaaaaa", 8, "Output", true) + "," + Pin(5, "FlowMaxMagAaaaaa", 1, "Max magnitude", true));
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 8, 4) + "," +
                              vxtest::RenderTextureNode(3, "Render", "7001") + "," + wave + "," + distort + "," +
                              ConvertNode(4, 39, 7, 8, "ToImageInputAaaa", "ToImageOutputAaa", 300.0f) + "," + flow +
                              "," + ConvertNode(6, 40, 8, 7, "ToTextureInputAa", "ToTextureOutputA", 420.0f);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "DistortInputAaaa") + "," +
                              Wire(15, "WaveOutputAaaaaa", "DistortKoneAaaaa") + "," +
                              Wire(16, "DistortOutputAaa", "ToImageInputAaaa") + "," +
                              Wire(12, "ToImageOutputAaa", "FlowInputAaaaaaa") + "," +
                              Wire(13, "FlowOutputAaaaaa", "ToTextureInputAa") + "," +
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
    vxtest::WriteFile(project, CvStreamNodesProject());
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
    // A machine without a network logs the web services' failed downloads ("Failed to load
    // links") whenever they end within the run; only the image nodes' failures count here.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Failed to load") == std::string::npos)
        {
            EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
        }
}

TEST(CvStreamNodesRun, AMovingPictureGivesAFlowPictureInTheCanvasAfterTheWarmUp)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Flow";
    fs::create_directories(folder);
    const fs::path project = folder / "Flow.vx";
    vxtest::WriteFile(project, FlowProject());
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "240", "-project", project.string(), "-screenshot", shots.string()},
                        300s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 320);
    ASSERT_EQ(canvas.height, 180);
    // The distortion moves the picture outwards or inwards: coloured flow near the edges, none
    // at the centre, which the distortion leaves in place.
    int coloured = 0;
    for (int y = 0; y < 180; y += 4)
        for (int x = 0; x < 320; x += 4)
        {
            const unsigned char* px = canvas.At(x, y);
            if (std::max({px[0], px[1], px[2]}) > 60) ++coloured;
        }
    EXPECT_GT(coloured, 80) << "no flow reached the canvas";
    const unsigned char* centre = canvas.At(160, 90);
    EXPECT_LT(std::max({centre[0], centre[1], centre[2]}), 60);
    // Left and right of the centre the picture moves in opposite directions along x: red
    // (rightwards, hue 0) on one side, cyan (leftwards, hue 180) on the other.
    const auto brightest = [&](int x0, int x1) {
        const unsigned char* best = canvas.At(x0, 70);
        for (int y = 70; y < 110; ++y)
            for (int x = x0; x < x1; ++x)
                if (canvas.At(x, y)[0] + canvas.At(x, y)[1] + canvas.At(x, y)[2] > best[0] + best[1] + best[2])
                    best = canvas.At(x, y);
        return best;
    };
    const auto hue = [](const unsigned char* px) {
        if (px[0] > px[1] + 60 && px[0] > px[2] + 60) return 'r';
        if (px[1] > px[0] + 60 && px[2] > px[0] + 60) return 'c';
        return '?';
    };
    const char left = hue(brightest(25, 60)), right = hue(brightest(260, 295));
    EXPECT_NE(left, '?');
    EXPECT_NE(right, '?');
    EXPECT_NE(left, right);
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_EQ(log.find("image worker thread"), std::string::npos) << log;
}
