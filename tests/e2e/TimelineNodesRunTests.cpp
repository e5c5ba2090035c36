// The timeline nodes in the running program: a project whose layer program waits for marker M1
// and then goes to marker M2 is played headless; the log shows the playhead jump to M2 exactly
// once, and a Go to marker node that names a marker the project lacks only leaves a warning.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Run on marker (M1) fires Go to marker (selected: M2). A second Run on marker names marker
// 9999, which does not exist.
std::string JumpProject()
{
    using vxtest::Node;
    using vxtest::Pin;
    const std::string runOnMarker =
        Node(10, 114, "Run on marker", 24.0f, "",
             Pin(10, "RunOnMarkerPinAa", 23, "Marker", false, R"({"Parent": 5030, "Filter": 30, "Local": false})"),
             Pin(10, "RunOnMarkerTrigg", 9, "Trigger", true));
    const std::string goToMarker =
        Node(11, 70, "Go to marker", 240.0f,
             R"(, "InLife": )" + Pin(11, "GoToMarkerInLife", 9, "", false) + R"(, "OutLife": )" +
                 Pin(11, "GoToMarkerOutLif", 9, "", true),
             Pin(11, "GoToMarkerModeAa", 2, "Mode", false, R"({"Value": 2, "Default": 2})") + "," +
                 Pin(11, "GoToMarkerMarker", 23, "Marker", false, R"({"Parent": 5031, "Filter": 30, "Local": true})"),
             "");
    std::string lost = Node(12, 114, "Run on marker", 24.0f, "",
                            Pin(12, "LostMarkerPinAaa", 23, "Marker", false, R"({"Filter": 30})"),
                            Pin(12, "LostMarkerTrigge", 9, "Trigger", true));
    // An older node's own stored marker.
    lost.replace(lost.rfind(R"("Data": {})"), 10, R"("Data": {"Marker": 9999})");
    const std::string wire = vxtest::Wire(20, "RunOnMarkerTrigg", "GoToMarkerInLife");
    return R"({
  "Version": "4.0.0-dev",
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Jump show", "Duration": 60.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Markers": [{"VXId": 5030, "VXType": 30, "Name": "M1", "Timeline": 5020, "Pos": 1.0},
                 {"VXId": 5031, "VXType": 30, "Name": "M2", "Timeline": 5020, "Pos": 5.0}],
     "Layers": [
      {"VXId": 5022, "VXType": 29, "Name": "Jumper", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 40.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           runOnMarker + "," + goToMarker + "," + lost + R"(], "Connections": [)" + wire + R"(], "Comments": []}}]}]}],
  "Focused": 5020
})";
}
} // namespace

TEST(ProgramTimelineNodes, PassingM1JumpsToM2OnceAndAMissingMarkerIsOnlyReported)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Jump";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Jump.vx", JumpProject());

    ASSERT_TRUE(run.Run({"-headless", "-frames", "600", "-project", (project / "Jump.vx").string()}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_EQ(Occurrences(log, "Playhead in \"Jump show\" jumped to [00:00:05:00]"), 1u) << log;
    EXPECT_NE(log.find("the stored marker names object 9999, which is not there"), std::string::npos) << log;
}
