// The OAK camera in the built program, headless: a show holding an OAK receiver in debug mode
// (its simulator, no camera and no DepthAI) and a layer that shows the device's picture on a
// canvas through Get data. The log shows the simulator's start, the canvas PNG shows its disc,
// and the copy the show saves keeps the device with its mask.
#include "e2e/CameraTestDevices.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string OakShow(const fs::path& copy)
{
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    // Get data of kind 18 (a device's name, picture and state) on the OAK receiver 6001.
    const std::string picture = vxtest::DevicePictureNode(2, 6001);
    const std::string save = Node(4, 159, "Save project file", 480.0f, vxtest::LifePins(4, "Saveaa"),
                                  Pin(4, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())),
                                  "");
    const std::string nodes =
        vxtest::TickNode() + "," + picture + "," + vxtest::RenderTextureNode(3, "Render", "7001") + "," + save;
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "FeedTextureAaaaa", "RenderTextureAaa") + "," +
                              Wire(12, "RenderOutLifeAaa", "SaveaaInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(640, 400, nodes, wires);
    const std::string device = vxtest::OakSimulatorDevice();
    show.insert(show.find('{') + 1, "\n    \"Devices\": {\"Nodes\": [" + device + "], \"Comments\": []},");
    return show;
}
}  // namespace

TEST(OakCameraRun, TheSimulatorOfADebugDeviceReachesACanvasAndTheDeviceIsSavedBack)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Oak";
    fs::create_directories(folder);
    const fs::path copy = folder / "Copy.vx";
    vxtest::WriteFile(folder / "Oak.vx", OakShow(copy));
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "240", "-project", (folder / "Oak.vx").string(), "-screenshot",
                         shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(log.find("Starting simulator."), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("Simulator started."), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos);

    // The canvas shows the simulated person: a grey disc on black.
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 640);
    EXPECT_GT(vxtest::LitPixels(canvas), 1000) << "the simulator's disc";

    const std::string saved = vxtest::ReadFile(copy);
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError()) << saved.substr(0, 2000);
    const auto& nodes = doc["Devices"]["Nodes"];
    ASSERT_EQ(nodes.Size(), 1u);
    EXPECT_EQ(nodes[0]["Type"].GetInt(), 10036);
    EXPECT_TRUE(nodes[0]["Data"]["debug"].GetBool());
    EXPECT_EQ(nodes[0]["Data"]["maskNodes"].Size(), 4u);
}

// A camera chosen by its source: with the DepthAI test camera (VOREXA_DEPTHAI=test) the device
// opens it by its MXID and streams depth; without DepthAI the camera is not there, so the
// device cannot be enabled and switches itself off.
TEST(OakCameraRun, ACameraChosenByItsSourceOpensWithDepthAiAndSwitchesOffWithout)
{
    std::string device = vxtest::DeviceRecord(6001, 10036, "OAK camera", false,
                                              R"({"useRGBStream": false, "depthRange": [500, 2500]})");
    const std::string localhost = R"("WorkOn": ["localhost~127.0.0.1"])";
    device.replace(device.find(localhost), localhost.size(), R"("WorkOn": ["OAK-D (TESTMXID0001)~127.0.0.1"])");
    const std::string devices = "{\"Nodes\": [" + device + "], \"Comments\": []}";

    vxtest::ProgramRun withCamera;
    withCamera.SetEnv("VOREXA_DEPTHAI=test");
    const vxtest::CopySavingRun streamed = vxtest::RunCopySavingShow(withCamera, devices);
    EXPECT_NE(streamed.log.find("Enabling \"OAK camera\""), std::string::npos) << streamed.log.substr(0, 4000);
    EXPECT_NE(streamed.log.find("DEPTH started."), std::string::npos) << streamed.log.substr(0, 4000);
    EXPECT_EQ(streamed.log.find("is invalid"), std::string::npos);
    EXPECT_NE(streamed.saved.find("\"Running\": true"), std::string::npos) << streamed.saved.substr(0, 2000);

    vxtest::ProgramRun without;
    const vxtest::CopySavingRun absent = vxtest::RunCopySavingShow(without, devices);
    EXPECT_EQ(absent.log.find("DEPTH started."), std::string::npos);
    EXPECT_NE(absent.log.find("Failed to enable \"OAK camera\""), std::string::npos) << absent.log.substr(0, 4000);
    rapidjson::Document doc;
    doc.Parse(absent.saved.c_str());
    ASSERT_FALSE(doc.HasParseError()) << absent.saved.substr(0, 2000);
    EXPECT_FALSE(doc["Devices"]["Nodes"][0]["Running"].GetBool());
}
