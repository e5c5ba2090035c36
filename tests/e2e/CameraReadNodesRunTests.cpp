// Headless runs of the built program. A Prime test camera (VOREXA_PRIMECAMERA=test) whose
// marker a Read Prime node finds, and once it does Set data writes the camera's settings,
// which the copy the show saves then holds. An OAK receiver in debug mode (its simulator) read by a
// Read OAK node on one canvas and by a Device-to-OpenCV Convert node on another: both canvases
// show the simulated person. And a project stored before projectors fed all their nodes: a projector whose program holds Tick, the output and a DepthImage node wired into it,
// and a layer holding the camera read nodes as a saved project stores them (typed, pins from
// the file) with a Save project node. The projector gets its missing AutoBlend and Projected
// points nodes back, shows the depth picture it hands its DepthImage node (white without a
// depth mask), and the copy the layer saves keeps every node with its pins.
#include "e2e/CameraTestDevices.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/SavedSectionKit.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::LifePins;
using vxtest::Node;
using vxtest::Pin;
using vxtest::StringValue;
using vxtest::Value;
using vxtest::Wire;

constexpr int kProjector = 7310;

// Tick runs the output; the DepthImage node's picture is the output.
std::string DepthProgram()
{
    const std::string tick =
        Node(9001, 1, "Tick", 24.0f, "", "", Pin(9001, "PjTickRunAaaaaaa", 9, "Run", true), kProjector);
    const std::string depth = Node(9002, 168, "DepthImage", 24.0f, "", "",
                                   Pin(9002, "PjDepthImageAaaa", 7, "Depth image", true), kProjector);
    const std::string output = Node(9003, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(9003, "PjOutInLifeAaaaa", 9, "", false),
                                    Pin(9003, "PjOutTextureAaaa", 7, "Texture", false), "", kProjector);
    return R"({"VXId": 9000, "Variables": [], "Nodes": [)" + tick + "," + depth + "," + output +
           R"(], "Connections": [)" + Wire(9004, "PjTickRunAaaaaaa", "PjOutInLifeAaaaa", kProjector) + "," +
           Wire(9005, "PjDepthImageAaaa", "PjOutTextureAaaa", kProjector) + R"(], "Comments": []})";
}

std::string Projector()
{
    return R"({"VXId": )" + std::to_string(kProjector) +
           R"(, "VXType": 0, "Type": 4, "Name": "Projector 1", "Pos": [0, 0, 10],
     "Data": {"Resolution": [64, 36], "Viewport": true, "Sources": [], "Setup": )" +
           DepthProgram() + R"(, "Capture": {"VFov": 30.0, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
}

std::string CameraOutputs(int id, const char* prefix, bool colour)
{
    const std::string p(prefix);
    std::string out = Pin(id, (p + "NewDataAaaaa").c_str(), 9, "New data", true) + "," +
                      Pin(id, (p + "OutputAaaaaa").c_str(), 8, "Output", true) + "," +
                      Pin(id, (p + "ResolutionAa").c_str(), 21, "Resolution", true);
    if (colour) out += "," + Pin(id, (p + "ImageRgbAaaa").c_str(), 8, "Image RGB", true);
    return out;
}

std::string CameraNodesProject(const fs::path& copy)
{
    const std::string realSense = Node(2, 164, "Read RealSense", 240.0f, "",
                                       Pin(2, "ReadRsDeviceAaaa", 18, "Input", false), CameraOutputs(2, "ReadRs", true));
    const std::string zed = Node(3, 139, "Read ZED", 480.0f, "", Pin(3, "ReadZdDeviceAaaa", 18, "Input", false),
                                 CameraOutputs(3, "ReadZd", true));
    const std::string oak = Node(4, 165, "Read OAK", 720.0f, "", Pin(4, "ReadOkDeviceAaaa", 18, "Input", false),
                                 CameraOutputs(4, "ReadOk", false));
    const std::string prime =
        Node(5, 181, "Read Prime", 960.0f, "",
             Pin(5, "ReadPrDeviceAaaa", 18, "Device", false) + "," +
                 Pin(5, "ReadPrLabelAaaaa", 2, "Label", false, Value("3")),
             Pin(5, "ReadPrSuccessAaa", 3, "Success", true) + "," + Pin(5, "ReadPrCoordAaaaa", 11, "Coordinate", true));
    const std::string vortrack = Node(6, 166, "Get Vortrack data", 1200.0f, "",
                                      Pin(6, "VortrackSystemAa", 16, "System", false),
                                      Pin(6, "VortrackArrayAaa", 82, "Transform array", true));
    const std::string save = Node(7, 159, "Save project file", 1440.0f, LifePins(7, "Saveaa"),
                                  Pin(7, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    const std::string nodes = vxtest::TickNode() + "," + realSense + "," + zed + "," + oak + "," + prime + "," +
                              vortrack + "," + save;
    const std::string wires = Wire(10, "TickRunOutputAaa", "SaveaaInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
    // The projector stands on the stage beside the canvas.
    const std::string objectsEnd = "]},\n  \"Groups\"";
    const size_t at = show.find(objectsEnd);
    if (at != std::string::npos) show.insert(at, ",\n    " + Projector());
    return show;
}
}  // namespace

TEST(CameraReadNodesRun, StoredCameraNodesAreMadeAndSavedAndAnOldProjectorProgramGetsItsFedNodes)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Cameras";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(folder);
    const fs::path copy = folder / "copy.vx";
    vxtest::WriteFile(folder / "Cameras.vx", CameraNodesProject(copy));
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (folder / "Cameras.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    ASSERT_NE(log.find("\"Pattern show\" entered Play state"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("added the missing AutoBlend node"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("added the missing Projected Points node"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("added the missing DepthImage node"), std::string::npos) << "it had one";

    ASSERT_TRUE(fs::exists(copy)) << log.substr(0, 4000);
    const auto types = [&](int type, const char* list) { return vxtest::SavedPinTypes(copy, type, list); };
    EXPECT_EQ(types(164, "Outputs"), "[9,8,21,8]");
    EXPECT_EQ(types(139, "Outputs"), "[9,8,21,8]");
    EXPECT_EQ(types(165, "Outputs"), "[9,8,21]");
    EXPECT_EQ(types(181, "Inputs"), "[18,2]");
    EXPECT_EQ(types(181, "Outputs"), "[3,11]");
    EXPECT_EQ(types(166, "Outputs"), "[82]");
    // The projector's program now holds the three nodes it feeds, its own wire kept.
    EXPECT_EQ(vxtest::Jq("[.Viewport.Objects[] | select(.Type == 4) | .Data.Setup.Nodes[].Type] | sort", copy),
              "[1,54,95,168,184]");
    EXPECT_EQ(vxtest::Jq("[.Viewport.Objects[] | select(.Type == 4) | .Data.Setup.Connections[]] | length", copy), "2");

    // Without a depth mask the DepthImage node hands on white, and that is what it shows.
    const fs::path file = shots / "Projector 1.png";
    const vxtest::PngImage picture = vxtest::LoadPng(file);
    ASSERT_GT(picture.width, 0) << file << "\n" << log.substr(0, 4000);
    const auto centre = picture.At(picture.width / 2, picture.height / 2);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 255);
}

namespace
{
// Two canvases of one OAK receiver's picture: "Pattern" through Read OAK, "Analysis" through a
// Device-to-OpenCV Convert node; each image goes to its canvas through an OpenCV-to-texture
// Convert node and Render texture.
std::string OakReadShow()
{
    const std::string readOak = Node(2, 165, "Read OAK", 240.0f, "",
                                     Pin(2, "ReadOkDeviceAaaa", 18, "Input", false, R"({"Parent": 6001})"),
                                     CameraOutputs(2, "ReadOk", false));
    const std::string nodes = vxtest::TickNode() + "," + readOak + "," +
                              vxtest::ConvertNode(3, 40, 8, 7, "OakTexInputAaaaa", "OakTexOutputAaaa", 360.0f) + "," +
                              vxtest::RenderTextureNode(4, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "ReadOkOutputAaaaaa", "OakTexInputAaaaa") + "," +
                              Wire(12, "OakTexOutputAaaa", "RenderTextureAaa");
    std::string toImage = vxtest::ConvertNode(22, 38, 18, 8, "DevImgInputAaaaa", "DevImgOutputAaaa", 240.0f, 5023);
    const std::string emptyPin = R"("ID": "DevImgInputAaaaa", "Type": 18, "Description": "Input", "IsOutput": false, "Watch": false, "Flags": 0, "Data": {})";
    const size_t at = toImage.find(emptyPin);
    if (at != std::string::npos)
        toImage.replace(at, emptyPin.size(),
                        R"("ID": "DevImgInputAaaaa", "Type": 18, "Description": "Input", "IsOutput": false, "Watch": false, "Flags": 0, "Data": {"Parent": 6001})");
    const std::string nodes2 = vxtest::TickNode(21, "TickRunOutputBbb", 5023) + "," + toImage + "," +
                               vxtest::ConvertNode(23, 40, 8, 7, "DevTexInputAaaaa", "DevTexOutputAaaa", 360.0f, 5023) +
                               "," + vxtest::RenderTextureNode(24, "Rendrb", "7002", 5023);
    const std::string wires2 = Wire(30, "TickRunOutputBbb", "RendrbInLifeAaaa", 5023) + "," +
                               Wire(31, "DevImgOutputAaaa", "DevTexInputAaaaa", 5023) + "," +
                               Wire(32, "DevTexOutputAaaa", "RendrbTextureAaa", 5023);
    std::string show = vxtest::TwoLayerCanvasShow(640, 400, nodes, wires, nodes2, wires2);
    const std::string device = vxtest::OakSimulatorDevice();
    show.insert(show.find('{') + 1, "\n    \"Devices\": {\"Nodes\": [" + device + "], \"Comments\": []},");
    return show;
}

}  // namespace

TEST(CameraReadNodesRun, AnOakReceiversSimulatorReachesOneCanvasThroughReadOakAndOneThroughADevicePin)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Oak";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Oak.vx", OakReadShow());
    ASSERT_TRUE(run.Run({"-headless", "-frames", "240", "-project", (folder / "Oak.vx").string(), "-screenshot",
                         shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(log.find("Simulator started."), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos) << log.substr(0, 4000);
    for (const char* canvas : {"Pattern", "Analysis"})
    {
        SCOPED_TRACE(canvas);
        const vxtest::PngImage picture = vxtest::LoadPng(shots / (std::string(canvas) + ".png"));
        ASSERT_TRUE(picture.pixels) << log.substr(0, 4000);
        ASSERT_EQ(picture.width, 640);
        // Kept beside the test's working folder to be looked at.
        const fs::path kept = fs::current_path() / ("camera-read-oak-" + std::string(canvas) + ".png");
        fs::copy_file(shots / (std::string(canvas) + ".png"), kept, fs::copy_options::overwrite_existing);
        std::printf("canvas: %s\n", kept.string().c_str());
        EXPECT_GT(vxtest::LitPixels(picture), 1000) << "the simulator's disc";
    }
}

namespace
{

// Tick asks If whether Read Prime sees marker 7; once it does, Set data writes the camera's
// settings and the show saves a copy of itself.
std::string PrimeShow(const fs::path& copy)
{
    const std::string device = R"({"Parent": 9401})";
    const std::string readPrime =
        Node(2, 181, "Read Prime", 240.0f, "",
             Pin(2, "PrimeDeviceAaaaa", 18, "Device", false, device) + "," +
                 Pin(2, "PrimeLabelAaaaaa", 2, "Label", false, Value("7")),
             Pin(2, "PrimeSuccessAaaa", 3, "Success", true) + "," + Pin(2, "PrimeCoordAaaaaa", 11, "Coordinate", true));
    const std::string ifNode = Node(3, 4, "If", 480.0f, R"(, "InLife": )" + Pin(3, "IfInLifeAaaaaaaa", 9, "", false),
                                    Pin(3, "IfInputAaaaaaaaa", 3, "Input", false),
                                    Pin(3, "IfTrueAaaaaaaaaa", 9, "True", true) + "," +
                                        Pin(3, "IfFalseAaaaaaaaa", 9, "False", true));
    // Files of this version store the kinds from 37 on one lower: "Prime camera params" (86) is 85.
    std::string setData = Node(5, 162, "Set data", 720.0f, LifePins(5, "SetPrm"),
                               Pin(5, "SetPrmDeviceAaaa", 18, "Device", false, device) + "," +
                                   Pin(5, "SetPrmLedAaaaaaa", 3, "Led", false, Value("true")) + "," +
                                   Pin(5, "SetPrmIrAaaaaaaa", 3, "IrFilter", false, Value("false")) + "," +
                                   Pin(5, "SetPrmModeAaaaaa", 2, "Mode", false, Value("2")) + "," +
                                   Pin(5, "SetPrmExposureAa", 2, "Exposure", false, Value("420")) + "," +
                                   Pin(5, "SetPrmGainAaaaaa", 2, "Gain", false, Value("12")),
                               "");
    setData = vxtest::WithData(setData, R"({"Type": 85})");
    const std::string save = Node(6, 159, "Save project file", 960.0f, LifePins(6, "Saveaa"),
                                  Pin(6, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    const std::string nodes = vxtest::TickNode() + "," + readPrime + "," + ifNode + "," + setData + "," + save;
    const std::string wires = Wire(10, "TickRunOutputAaa", "IfInLifeAaaaaaaa") + "," +
                              Wire(11, "PrimeSuccessAaaa", "IfInputAaaaaaaaa") + "," +
                              Wire(12, "IfTrueAaaaaaaaaa", "SetPrmInLifeAaaa") + "," +
                              Wire(13, "SetPrmOutLifeAaa", "SaveaaInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 32, nodes, wires);
    show.insert(show.find('{') + 1, "\n    \"Devices\": " + std::string(vxtest::kPrimeTestDevices) + ",");
    return show;
}
}  // namespace

TEST(CameraReadNodesRun, ReadPrimeFindsTheTestCamerasMarkerAndSetDataWritesTheCamerasSettings)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_PRIMECAMERA=test");
    const fs::path folder = run.Folder().Path() / "Prime";
    fs::create_directories(folder);
    const fs::path copy = folder / "Copy.vx";
    vxtest::WriteFile(folder / "Prime.vx", PrimeShow(copy));
    // The test camera's frames come on its own clock: the run ends once the copy is there.
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (folder / "Prime.vx").string()}));
    for (int i = 0; i < 2400 && run.Running(); ++i)
    {
        rapidjson::Document written;
        written.Parse(vxtest::ReadFile(copy).c_str());
        if (!written.HasParseError() && written.IsObject()) break;
        std::this_thread::sleep_for(50ms);
    }
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos) << log.substr(0, 4000);
    // Saved only once the marker was found, with the settings Set data wrote.
    const std::string saved = vxtest::ReadFile(copy);
    ASSERT_FALSE(saved.empty()) << log.substr(0, 4000);
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError());
    const rapidjson::Value& prime = doc["Devices"]["Nodes"][0]["Data"];
    EXPECT_TRUE(prime["Led"].GetBool());
    EXPECT_FALSE(prime["IrFilter"].GetBool());
    EXPECT_EQ(prime["Exposure"].GetInt(), 420);
    EXPECT_EQ(prime["Gain"].GetInt(), 7) << "kept to 0..7";
    EXPECT_EQ(prime["VideoType"].GetInt(), 2);
}
