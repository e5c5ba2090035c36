// The sending video devices in a headless run of the built program, on the program's own
// stand-ins (VOREXA_NDI=testbus, VOREXA_SPOUT=registry): the NDI receiver's test pattern goes
// through a Get texture node into a Set texture node on an NDI sender and on a Spout sender;
// the test bus writes what the sender's receivers got (VOREXA_NDI_SENT_FOLDER), which shows
// the pattern's four bars.
#include "e2e/LinkedShowText.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kSendersWidth = 320;
constexpr int kSendersHeight = 180;

// The NDI receiver (9003) on the bus's test pattern; its picture to the canvas, to an NDI
// sender (9004) and to a Spout sender (9005).
std::string VideoSendersShow()
{
    const std::string devices =
        vxtest::DeviceRecord(9003, 10000, "NDI Receiver 0", false,
                             R"json({"Sender": "VOREXA (Test Pattern)", "Group": "", "ExtraIPs": "", "HoldFrame": false, "Audio": false, "Gamma": 1.0})json") +
        "," +
        vxtest::NdiSenderRecord(9004, "Show out") +
        "," + vxtest::DeviceRecord(9005, 10003, "Spout Sender 0", true, R"({"Sender": "Show spout"})");
    const std::string getTexture = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "", Pin(2, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": 9003})"),
             Pin(2, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    const std::string nodes = vxtest::TickNode() + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001") +
                              "," + vxtest::SetTextureOnDeviceNode(4, "Setndi", 9004, 480.0f) + "," +
                              vxtest::SetTextureOnDeviceNode(5, "Setspt", 9005, 480.0f);
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "GettexResultAaaa", "RenderTextureAaa") + "," +
                              Wire(12, "RenderOutLifeAaa", "SetndiInLifeAaaa") + "," +
                              Wire(13, "GettexResultAaaa", "SetndiTextureAaa") + "," +
                              Wire(14, "SetndiOutLifeAaa", "SetsptInLifeAaaa") + "," +
                              Wire(15, "GettexResultAaaa", "SetsptTextureAaa");
    return vxtest::WithDevicesSection(vxtest::CanvasOnOutputShow(kSendersWidth, kSendersHeight, nodes, wires), devices);
}

bool SendersLogHas(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }
}  // namespace

TEST(VideoSendersRun, TheNdiSendersReceiversGetTheSetTexturePicture)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Senders" / "Senders.vx";
    const fs::path sent = run.Folder().Path() / "sent";
    fs::create_directories(project.parent_path());
    fs::create_directories(sent);
    vxtest::WriteFile(project, VideoSendersShow());
    run.SetEnv("VOREXA_NDI=testbus");
    run.SetEnv("VOREXA_NDI_SENT_FOLDER=" + sent.string());
    run.SetEnv("VOREXA_SPOUT=registry");
    const fs::path shots = run.Folder().Path() / "shots";
    const bool ended =
        run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()}, 240s);
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    ASSERT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_TRUE(SendersLogHas(log, "\"NDI Sender 0\" enabled (local)")) << log;
    EXPECT_TRUE(SendersLogHas(log, "Spout: in-process registry")) << log;
    EXPECT_TRUE(SendersLogHas(log, "\"Spout Sender 0\" enabled (local)")) << log;
    EXPECT_TRUE(SendersLogHas(run.Out(), "NDI test bus: \"Show out\" delivered its first frame, 320 x 180")) << run.Out();

    // What the sender's receivers got: the pattern's bars, red, green, blue and white.
    const vxtest::PngImage got = vxtest::LoadPng(sent / "Show_out.png");
    ASSERT_TRUE(got.pixels) << log;
    ASSERT_EQ(got.width, kSendersWidth);
    ASSERT_EQ(got.height, kSendersHeight);
    struct SentBar
    {
        int x;
        unsigned char rgb[3];
    } bars[] = {{40, {255, 0, 0}}, {120, {0, 255, 0}}, {200, {0, 0, 255}}, {280, {255, 255, 255}}};
    for (const SentBar& bar : bars)
        for (int y : {10, kSendersHeight / 2, kSendersHeight - 10})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got.At(bar.x, y)[c], bar.rgb[c], 3) << "x " << bar.x << " y " << y << " channel " << c;
    // The canvas shows the same picture.
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    EXPECT_NEAR(canvas.At(40, kSendersHeight / 2)[0], 255, 3);
}
