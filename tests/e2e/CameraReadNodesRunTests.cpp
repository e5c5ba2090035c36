// A headless run of the built program on a project stored before projectors fed all their
// nodes: a projector whose program holds Tick, the output and a DepthImage node wired into it,
// and a layer holding the camera read nodes as a saved project stores them (typed, pins from
// the file) with a Save project node. The projector gets its missing AutoBlend and Projected
// points nodes back, shows the depth picture it hands its DepthImage node (white without a
// depth mask), and the copy the layer saves keeps every node with its pins.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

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
    const auto types = [&](int type, const char* list) {
        return vxtest::Jq("[.. | objects | select(.Type == " + std::to_string(type) + " and has(\"" + list +
                              "\")) | ." + list + "[].Type]",
                          copy);
    };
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
