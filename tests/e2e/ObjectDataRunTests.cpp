// Set data nodes in the running program: a show whose layer program, fed by Tick, renames its
// timeline and then pauses it through two Set data nodes read from the project file. The log
// shows the timeline entering Pause under its new name.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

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
