// The Deltacast sender in a headless run of the built program on the test boards, whose
// HDMI output is cabled into the HDMI input one frame late (VOREXA_DELTACAST=test:loop=1): a
// layer hands a checkerboard to the sender with Set texture, the receiver captures what the
// cable brings back, and a Get texture node draws the receiver's picture into the canvas.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace deltacastsenderrun
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The sender (9003) on the HDMI board's output at 1080p 60 (standard 9), the receiver (9002) on
// its input, both running.
const std::string kDevices =
    R"j({"Nodes": [)j" +
    vxtest::DeviceRecord(9003, 10032, "Board out", true,
                         R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",
        "Label": "TX0=HDMI", "Index": 0}, "Latency": 2, "UseAlpha": false, "TX": 9})j") +
    "," +
    vxtest::DeviceRecord(9002, 10022, "Board in", false,
                         R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",
        "Label": "RX0=HDMI", "Index": 0}, "Latency": 0, "Encoding": 1, "EnableIDOverride": false,
        "OverrideRes": [960, 540], "FreeRun": true})j") +
    R"j(], "Comments": []})j";

TEST(DeltacastSenderRun, ACheckerboardSentOutComesBackThroughTheCableIntoTheCanvas)
{
    constexpr int kWidth = 320, kHeight = 180;
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_DELTACAST=test:loop=1");
    const std::filesystem::path project = run.Folder().Path() / "Out" / "Out.vx";
    std::filesystem::create_directories(project.parent_path());
    const std::string life = R"(, "InLife": )";
    const std::string outLife = R"(, "OutLife": )";
    const std::string set = Node(4, 23, "Set texture", 420.0f,
                                 life + Pin(4, "SetInLifeAaaaaaa", 9, "", false) + outLife +
                                     Pin(4, "SetOutLifeAaaaaa", 9, "", true),
                                 Pin(4, "SetInputAaaaaaaa", 18, "Input", false, R"({"Parent": 9003})") + "," +
                                     Pin(4, "SetTextureAaaaaa", 7, "Texture", false),
                                 "");
    const std::string getTexture = vxtest::WithData(
        Node(5, 20, "Get texture", 240.0f, "", Pin(5, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": 9002})"),
             Pin(5, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    // Twelve columns and six rows of cells, black first.
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, kWidth, kHeight, 12, 6) + "," +
                              set + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "SetInLifeAaaaaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "SetTextureAaaaaa") + "," +
                              Wire(12, "SetOutLifeAaaaaa", "RenderInLifeAaaa") + "," +
                              Wire(13, "GettexResultAaaa", "RenderTextureAaa");
    std::string show = vxtest::CanvasOnOutputShow(kWidth, kHeight, nodes, wires);
    show.insert(show.find('{') + 1, "\n    \"Devices\": " + kDevices + ",");
    vxtest::WriteFile(project, show);
    const std::filesystem::path shots = run.Folder().Path() / "shots";
    EXPECT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()},
                        std::chrono::seconds(240)))
        << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    EXPECT_FALSE(Has(log, "Failed to initialise device")) << log.substr(0, 6000);
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels) << log.substr(0, 6000);
    ASSERT_EQ(canvas.width, kWidth);
    // The sender fits the 320 x 180 checkerboard to the cable's 1920 x 1080 frame, six times
    // larger; the Get texture node draws its top-left canvas-sized part, the first two cells of
    // the first row: black, then white.
    for (int y : {10, kHeight / 2, kHeight - 10})
    {
        for (int x : {10, kWidth / 4, kWidth / 2 - 10})
            for (int c = 0; c < 3; ++c) EXPECT_LT(canvas.At(x, y)[c], 20) << x << "," << y << " " << log.substr(0, 3000);
        for (int x : {kWidth / 2 + 10, kWidth * 3 / 4, kWidth - 10})
            for (int c = 0; c < 3; ++c) EXPECT_GT(canvas.At(x, y)[c], 235) << x << "," << y;
    }
}
}  // namespace deltacastsenderrun
