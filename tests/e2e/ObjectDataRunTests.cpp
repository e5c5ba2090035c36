// Get data and Set data nodes in the running program: a show whose layer program, fed by Tick,
// renames its timeline and then pauses it through two Set data nodes read from the project file
// (the log shows the timeline entering Pause under its new name); and one that names its
// timeline after a running device and pauses it only while the device reads enabled and active
// and a stopped one does not; and one that gives a 3D model without an asset its mesh file.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A node record with the kind of an object-data node in its "Data".
std::string WithKind(std::string node, int kind)
{
    const std::string empty = R"("Data": {}})";
    const size_t at = node.rfind(empty);
    if (at != std::string::npos) node.replace(at, empty.size(), R"("Data": {"Type": )" + std::to_string(kind) + "}}");
    return node;
}

std::string DeviceInput(int parent, const char* id, int device)
{
    return vxtest::Pin(parent, id, 18, "Device", false, "{\"Parent\": " + std::to_string(device) + "}");
}

std::string TimelineInput(int parent, const char* id)
{
    return vxtest::Pin(parent, id, 23, "Timeline", false, R"({"Parent": 5020, "Filter": 19, "Local": false})");
}

// Files of this version number the kinds from 37 on one lower, as their pins: Timeline Name
// (60) is stored as 59 and Timeline State (88) as 87.
std::string ObjectDataProject()
{
    using vxtest::Node;
    using vxtest::Pin;
    const std::string lives2 = R"(, "InLife": )" + Pin(2, "RenameInLifeAaaa", 9, "", false) + R"(, "OutLife": )" +
                               Pin(2, "RenameOutLifeAaa", 9, "", true);
    const std::string lives3 = R"(, "InLife": )" + Pin(3, "PauseInLifeAaaaa", 9, "", false) + R"(, "OutLife": )" +
                               Pin(3, "PauseOutLifeAaaa", 9, "", true);
    const std::string rename =
        WithKind(Node(2, 162, "Set data", 240.0f, lives2,
                      TimelineInput(2, "RenameTimelineAa") + "," +
                          Pin(2, "RenameNameAaaaaa", 4, "Name", false, R"({"Value": "Renamed show"})"),
                      ""),
                 59);
    const std::string pause = WithKind(Node(3, 162, "Set data", 480.0f, lives3,
                                            TimelineInput(3, "PauseTimelineAaa") + "," +
                                                Pin(3, "PauseStateAaaaaa", 2, "State", false, R"({"Value": 2})"),
                                            ""),
                                       87);
    const std::string nodes = vxtest::TickNode() + "," + rename + "," + pause;
    const std::string wires = vxtest::Wire(10, "TickRunOutputAaa", "RenameInLifeAaaa") + "," +
                              vxtest::Wire(11, "RenameOutLifeAaa", "PauseInLifeAaaaa");
    return R"({
  "Version": "4.0.0-dev",
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Opening", "Duration": 60.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Sections": [{"VXId": 5023, "VXType": 31, "Name": "Whole", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0]}],
     "Layers": [
      {"VXId": 5022, "VXType": 29, "Name": "Steering", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 60.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}}]}]}],
  "Focused": 5020
})";
}
} // namespace

TEST(ProgramObjectData, ALayerProgramRenamesAndPausesItsTimelineThroughSetData)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Steer";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Steer.vx", ObjectDataProject());

    // Tick drives the program, frame by frame.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "240", "-project", (project / "Steer.vx").string()}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    // The layer's content runs before the play-on-open too (a timeline that waits runs its
    // layers), so the timeline may already carry its new name when it first plays.
    const size_t play = log.find("\" entered Play state");
    const size_t pause = log.find("\"Renamed show\" entered Pause state");
    EXPECT_NE(play, std::string::npos) << log;
    ASSERT_NE(pause, std::string::npos) << log;
    EXPECT_LT(play, pause);
    // Whatever starts the timeline again (its play-on-open at the end of the load), the node
    // pauses it in the next frame: the last state it enters is Pause.
    const size_t last = log.rfind("\"Renamed show\" entered ");
    ASSERT_NE(last, std::string::npos);
    const std::string paused = "\"Renamed show\" entered Pause state";
    EXPECT_EQ(log.compare(last, paused.size(), paused), 0) << log.substr(last, 80);
}

namespace
{
// Files of this version number the kinds from 37 on one lower: Device Name (94) is stored as 93,
// Device State (95) as 94, Timeline Name (60) as 59 and Timeline State (88) as 87.
std::string DeviceDataProject()
{
    using vxtest::LifePins;
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    const std::string device = WithKind(
        Node(2, 161, "Get data", 240.0f, "", DeviceInput(2, "FeedDeviceAaaaaa", 6001),
             Pin(2, "FeedNameAaaaaaaa", 4, "Name", true) + "," + Pin(2, "FeedTextureAaaaa", 7, "Texture", true) + "," +
                 Pin(2, "FeedEnabledAaaaa", 3, "Enabled", true) + "," + Pin(2, "FeedActiveAaaaaa", 3, "Active", true)),
        18);
    const std::string name = WithKind(Node(3, 161, "Get data", 240.0f, "", DeviceInput(3, "NameDeviceAaaaaa", 6001),
                                           Pin(3, "NameNameAaaaaaaa", 4, "Name", true)),
                                      93);
    const std::string state = WithKind(Node(4, 161, "Get data", 240.0f, "", DeviceInput(4, "StateDeviceAaaaa", 6001),
                                            Pin(4, "StateEnabledAaaa", 3, "Enabled", true)),
                                       94);
    const std::string spare = WithKind(Node(5, 161, "Get data", 240.0f, "", DeviceInput(5, "SpareDeviceAaaaa", 6002),
                                            Pin(5, "SpareEnabledAaaa", 3, "Enabled", true)),
                                       94);
    const std::string rename = WithKind(Node(6, 162, "Set data", 480.0f, LifePins(6, "Rename"),
                                             TimelineInput(6, "RenameTimelineAa") + "," +
                                                 Pin(6, "RenameNameAaaaaa", 4, "Name", false, R"({"Value": "Unnamed"})"),
                                             ""),
                                        59);
    auto ifNode = [](int id, const std::string& prefix, float x) {
        return Node(id, 4, "If", x, R"(, "InLife": )" + Pin(id, (prefix + "InLifeAaaaaa").c_str(), 9, "", false),
                    Pin(id, (prefix + "InputAaaaaaa").c_str(), 3, "Input", false),
                    Pin(id, (prefix + "TrueAaaaaaaa").c_str(), 9, "True", true) + "," +
                        Pin(id, (prefix + "FalseAaaaaaa").c_str(), 9, "False", true));
    };
    const std::string pause = WithKind(Node(10, 162, "Set data", 1200.0f, LifePins(10, "Pausea"),
                                            TimelineInput(10, "PauseTimelineAaa") + "," +
                                                Pin(10, "PauseStateAaaaaa", 2, "State", false, R"({"Value": 2})"),
                                            ""),
                                       87);
    const std::string nodes = vxtest::TickNode() + "," + device + "," + name + "," + state + "," + spare + "," +
                              rename + "," + ifNode(7, "Acti", 720.0f) + "," + ifNode(8, "Enab", 840.0f) + "," +
                              ifNode(9, "Spar", 960.0f) + "," + pause;
    const std::string wires =
        Wire(20, "TickRunOutputAaa", "RenameInLifeAaaa") + "," + Wire(21, "NameNameAaaaaaaa", "RenameNameAaaaaa") + "," +
        Wire(22, "RenameOutLifeAaa", "ActiInLifeAaaaaa") + "," + Wire(23, "FeedActiveAaaaaa", "ActiInputAaaaaaa") + "," +
        Wire(24, "ActiTrueAaaaaaaa", "EnabInLifeAaaaaa") + "," + Wire(25, "StateEnabledAaaa", "EnabInputAaaaaaa") + "," +
        Wire(26, "EnabTrueAaaaaaaa", "SparInLifeAaaaaa") + "," + Wire(27, "SpareEnabledAaaa", "SparInputAaaaaaa") + "," +
        Wire(28, "SparFalseAaaaaaa", "PauseaInLifeAaaa");
    // A UDP sender needs no peer to open; the spare one stays switched off.
    const std::string devices =
        vxtest::DeviceRecord(6001, 10009, "Show feed", true, R"({"Target address": "127.0.0.1", "Target port": 9})") +
        ", " +
        vxtest::DeviceRecord(6002, 10009, "Spare feed", true, R"({"Target address": "127.0.0.1", "Target port": 9})",
                             false);
    return R"({
  "Version": "4.0.0-dev",
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Opening", "Duration": 60.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Sections": [{"VXId": 5023, "VXType": 31, "Name": "Whole", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0]}],
     "Layers": [
      {"VXId": 5022, "VXType": 29, "Name": "Steering", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 60.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}}]}]}],
  "Devices": {"Nodes": [)" + devices + R"(], "Comments": []},
  "Focused": 5020
})";
}
} // namespace

TEST(ProgramObjectData, ALayerProgramReadsItsDevicesThroughGetData)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Feed";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Feed.vx", DeviceDataProject());

    ASSERT_TRUE(run.Run({"-headless", "-frames", "240", "-project", (project / "Feed.vx").string()}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos) << log;
    // The timeline takes the running device's name, and is paused: the device reads enabled and
    // active, the stopped one not enabled.
    const size_t last = log.rfind("\"Show feed\" entered ");
    ASSERT_NE(last, std::string::npos) << log;
    const std::string paused = "\"Show feed\" entered Pause state";
    EXPECT_EQ(log.compare(last, paused.size(), paused), 0) << log.substr(last, 80);
    // The shut-down closes each device once, and says so once.
    EXPECT_EQ(vxtest::CountOf(log, "\"Show feed\" disabled"), 1u) << log;
    EXPECT_EQ(vxtest::CountOf(log, "\"Spare feed\" disabled"), 1u) << log;
}

namespace
{
// A 3D model without an asset (shown as a placeholder) and a layer whose Tick gives it the mesh
// file through Set data "3D model mesh path" (84, stored as 83 by files of this version).
std::string MeshPathProject(const fs::path& mesh)
{
    using vxtest::Node;
    using vxtest::Pin;
    const std::string setMesh = WithKind(
        Node(2, 162, "Set data", 240.0f, vxtest::LifePins(2, "MeshPa"),
             Pin(2, "MeshPathModelAaa", 16, "Viewport object", false, R"({"Parent": 7201, "Select": 4096})") + "," +
                 Pin(2, "MeshPathPathAaaa", 4, "Mesh path", false, vxtest::StringValue(mesh.string())),
             ""),
        83);
    const std::string nodes = vxtest::TickNode() + "," + setMesh;
    const std::string wires = vxtest::Wire(10, "TickRunOutputAaa", "MeshPaInLifeAaaa");
    return R"({
  "Version": "4.0.0-dev",
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Opening", "Duration": 60.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Sections": [{"VXId": 5023, "VXType": 31, "Name": "Whole", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0]}],
     "Layers": [
      {"VXId": 5022, "VXType": 29, "Name": "Steering", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 60.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}}]}]}],
  "Viewport": {"Objects": [
    {"VXId": 7201, "VXType": 0, "Type": 12, "Name": "Plinth", "Pos": [0, 0, 0], "RenderMode": 1,
     "Data": {"Resolution": [256, 256], "Autoblend": false}}]},
  "Focused": 5020
})";
}
} // namespace

TEST(ProgramObjectData, ALayerProgramGivesAModelItsMeshFileThroughSetData)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Plinth";
    fs::create_directories(project);
    const fs::path mesh = project / "plinth.obj";
    vxtest::WriteFile(mesh, "o Plinth\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    vxtest::WriteFile(project / "Plinth.vx", MeshPathProject(mesh));

    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Plinth.vx").string()}, 180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    // Once given, the path is not set again every frame: the model loads it once.
    EXPECT_EQ(vxtest::CountOf(log, "Loading override 3D model \"Plinth\""), 1u) << log;
    EXPECT_NE(log.find("\"Plinth\" override loaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error loading object"), std::string::npos) << log;
}
