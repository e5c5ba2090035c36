// A show whose two layers are joined by one enabled layer connection between Float variables of
// their "Custom" groups, playing from the moment it opens, in the running desktop program with
// real X input: the ends are deleted the way an operator does it (the source layer clicked in
// the timeline editor and Delete, then the target layer; or the timeline that holds both ends
// removed from the editor's settings menu), the show plays on, FILE > Save writes the connection
// with nothing of what went, FILE > Quit ends the program cleanly, and the saved project opens
// again.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A Float variable "level" (id) in the layer's "Custom" group (group id), at the value given.
std::string CustomLevel(int layer, int group, int id, float value)
{
    const std::string l = std::to_string(layer), g = std::to_string(group);
    return R"({"VXId": )" + g + R"(, "VXType": 15, "Open": true, "Layer": )" + l +
           R"(, "_private": false, "Label": "Custom", "Editable": true, "Vars": [{"VXId": )" + std::to_string(id) +
           R"(, "VXType": 6, "Name": "level", "Layer": )" + l + R"(, "Sublist": )" + g +
           R"(, "Exposed": 0, "AsCue": 0, "Normalize": false, "IncludeInDMX": false, "InputSource": 0, "Removable": true,
           "Type": 1, "Var.size": 0, "Var.offset": 0, "Data": {"Selected": false, "SrcData": {"Value": )" +
           std::to_string(value) + R"(, "Min": [-100.0], "Max": [100.0], "Scroll": 3, "Mode": 1, "Default": 0.0}}}]})";
}

std::string Layer(int id, const char* name, int lane, int group, int variable, float value)
{
    const std::string i = std::to_string(id);
    return R"({"VXId": )" + i + R"(, "VXType": 29, "Name": ")" + name + R"(", "Timeline": 7002, "Pos": [0.0, )" +
           std::to_string(lane) + R"(.0], "Size": 600.0, "Setup": {"VXId": )" + i + R"(, "Variables": [)" +
           CustomLevel(id, group, variable, value) + R"(], "Nodes": [], "Connections": [], "Comments": []}})";
}

// The timeline "Show" (7002) plays on open with "Source" (8000, its level 8011 at 4) on
// "Track 1" and "Target" (8100, its level 8111 at 0) on "Track 2", both from 0 to 600 s; the
// connection 9500 copies Source's level into Target's. The group's second timeline "Spare"
// (7050) is empty, so that "Show" can be removed. Zoom level 15: 60 seconds across 1024 pixels,
// time 0 20 pixels into the lanes, no scrolling during play.
std::string ConnectedShow()
{
    return R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true, "Scroll": false},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1, "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"}],
       "Layers": [)" +
           Layer(8000, "Source", 0, 8010, 8011, 4.0f) + ", " + Layer(8100, "Target", 1, 8110, 8111, 0.0f) + R"(]},
      {"VXId": 7050, "VXType": 19, "Name": "Spare", "Duration": 600.0, "AutoDuration": false,
       "Lanes": [{"VXId": 7051, "VXType": 16, "Name": "Track 1"}]}]}
  ],
  "Focused": 7002,
  "LayerConnections": [{"VXId": 9500, "VXType": 33, "srcTimeline": 7002, "srcLayer": 8000, "srcVariable": 8011,
                        "dstTimeline": 7002, "dstLayer": 8100, "dstVariable": 8111, "Enabled": true}]
})";
}

constexpr float kPixelsPerSecond = 1024.0f / 60.0f;

class LayerConnectionDesktopRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
        folder = desktop.Program().Folder().Path() / "Show";
        fs::create_directories(folder);
        project = folder / "Show.vx";
        vxtest::WriteFile(project, ConnectedShow());
        ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();
        ASSERT_TRUE(desktop.Program().WaitForLogHereOrIn(folder / "Logs", "\"Show\" entered Play state", 30s));
        ASSERT_TRUE(desktop.WaitUntilLoaded()) << desktop.Error();
    }

    // FILE > Save, then the saved file's text for the filter once it shows the save has run
    // (the filter gives something).
    std::string SaveAndRead(const std::string& filter)
    {
        const auto before = fs::exists(project) ? fs::last_write_time(project) : fs::file_time_type{};
        if (!desktop.ClickMenuItem("FILE", "Save")) return "save failed: " + desktop.Error();
        for (int i = 0; i < 200; ++i)
        {
            if (fs::exists(project) && fs::last_write_time(project) != before)
            {
                const std::string text = vxtest::Jq(filter, project);
                if (!text.empty()) return text;
            }
            if (!desktop.WaitFrames(10)) break;
        }
        return "";
    }
    std::string Saved(const std::string& filter) { return vxtest::Jq(filter, project); }

    // The saved level of a layer, by its name.
    static std::string LevelOf(const std::string& layer)
    {
        return ".Groups[0].Timelines[] | .Layers[]? | select(.Name == \"" + layer +
               "\") | .Setup.Variables[] | select(.Label == \"Custom\") | .Vars[0].Data.SrcData.Value";
    }

    // The gesture was taken and the program draws 60 more frames; else how it ended.
    void ExpectPlayingOnAfter(bool taken)
    {
        const bool drawing = taken && desktop.WaitFrames(60) && desktop.Program().Running();
        if (!drawing && !desktop.WaitForExit(10s)) desktop.Program().Kill();
        ASSERT_TRUE(drawing) << desktop.Error() << "; the program ended with signal " << desktop.Program().TermSignal()
                             << ", exit code " << desktop.Program().ExitCode() << "\n"
                             << desktop.Program().Err();
    }

    // The program quits cleanly; the saved project opens again whole, and its log (its
    // program-data log and the project's newest) holds the line given.
    void QuitAndReopen(const std::string& line)
    {
        ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForExit(60s));
        EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
        vxtest::ProgramRun reopened;
        reopened.UnpaceFrames();
        ASSERT_TRUE(reopened.Run({"-headless", "-frames", "120", "-project", project.string()}, 180s))
            << reopened.Err();
        EXPECT_EQ(reopened.TermSignal(), 0) << reopened.Err();
        EXPECT_EQ(reopened.ExitCode(), 0) << reopened.Err();
        const std::string log = reopened.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");
        EXPECT_NE(log.find("Loading project file"), std::string::npos) << log;
        EXPECT_EQ(log.find("Unable to open"), std::string::npos) << log;
        EXPECT_EQ(log.find("not loaded completely"), std::string::npos) << log;
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }

    vxtest::DesktopDriver desktop;
    fs::path folder, project;
    vxtest::TextMatch track;
};
}  // namespace

TEST_F(LayerConnectionDesktopRun, DeletingBothLayersInTurnKeepsTheShowPlayingAndSavesNoFreedEnd)
{
    // The connection runs: the target's level follows the source's.
    EXPECT_EQ(SaveAndRead(LevelOf("Target")), "4");

    // The source layer on "Track 1" clicked 5 s in, then Delete.
    const int headerLeft = track.box.x - 4 * 28 - 4;
    const int lanesLeft = headerLeft + 156 + 96 + 8;
    const int x = static_cast<int>(std::lround(lanesLeft + 20.0f + 5.0f * kPixelsPerSecond));
    ASSERT_TRUE(desktop.Click({x, track.box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(3);
    // The frames after the deletion are drawn: the show plays on.
    ASSERT_NO_FATAL_FAILURE(ExpectPlayingOnAfter(desktop.Key("Delete")));

    // The connection stays, with its source holding only the timeline.
    const std::string layers = SaveAndRead("[.Groups[0].Timelines[] | select(.Name == \"Show\") | .Layers[].Name]");
    EXPECT_EQ(layers, "[\"Target\"]") << desktop.Error();
    const std::string connection = Saved(".LayerConnections[0]");
    EXPECT_EQ(Saved(".LayerConnections | length"), "1");
    EXPECT_EQ(Saved(".LayerConnections[0].srcTimeline"), "7002");
    EXPECT_EQ(Saved(".LayerConnections[0] | has(\"srcLayer\")"), "false") << connection;
    EXPECT_EQ(Saved(".LayerConnections[0] | has(\"srcVariable\")"), "false") << connection;
    EXPECT_EQ(Saved(".LayerConnections[0].dstLayer"), "8100");
    EXPECT_EQ(Saved(".LayerConnections[0].dstVariable"), "8111");
    EXPECT_EQ(Saved(".LayerConnections[0].Enabled"), "true");

    // Then the other end: the target layer on "Track 2".
    vxtest::TextMatch second;
    ASSERT_TRUE(desktop.WaitForText("Track 2", {}, 10s, &second)) << desktop.Error();
    ASSERT_TRUE(desktop.Click({x, second.box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_NO_FATAL_FAILURE(ExpectPlayingOnAfter(desktop.Key("Delete")));
    EXPECT_EQ(SaveAndRead("[.Groups[0].Timelines[] | select(.Name == \"Show\") | .Layers[].Name]"), "[]")
        << desktop.Error();
    EXPECT_EQ(Saved(".LayerConnections[0] | keys - [\"VXId\", \"VXType\", \"Enabled\"]"),
              "[\"dstTimeline\",\"srcTimeline\"]")
        << Saved(".LayerConnections[0]");
    QuitAndReopen("\"Show\" entered Play state");
}

TEST_F(LayerConnectionDesktopRun, RemovingTheConnectedTimelineKeepsTheProgramRunningAndSavesNoFreedEnd)
{
    EXPECT_EQ(SaveAndRead(LevelOf("Target")), "4");

    // The editor's settings button, at the left of its bottom bar, whose engage button and state
    // ("Disengaged") are the lowest on the screen. Its first column lines up with the lanes' play
    // buttons.
    const std::vector<vxtest::TextMatch> states = desktop.FindText("Disengaged");
    ASSERT_FALSE(states.empty()) << desktop.Error();
    vxtest::TextMatch bar = states.front();
    for (const vxtest::TextMatch& n : states)
        if (n.box.y > bar.box.y) bar = n;
    const int headerLeft = track.box.x - 4 * 28 - 4;
    ASSERT_TRUE(desktop.Click({headerLeft + 14, bar.box.Centre().y})) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Remove timeline")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("This will also remove all content", {}, 10s)) << desktop.Error();
    ASSERT_NO_FATAL_FAILURE(ExpectPlayingOnAfter(desktop.ClickText("Yes")));

    // The connection stays with both its ends empty, and the group keeps only "Spare".
    const std::string timelines = SaveAndRead("[.Groups[0].Timelines[].Name]");
    EXPECT_EQ(timelines, "[\"Spare\"]") << desktop.Error();
    const std::string connection = Saved(".LayerConnections[0]");
    EXPECT_EQ(Saved(".LayerConnections | length"), "1");
    EXPECT_EQ(Saved(".LayerConnections[0] | keys - [\"VXId\", \"VXType\", \"Enabled\"]"), "[]") << connection;
    EXPECT_EQ(Saved(".LayerConnections[0].Enabled"), "true");
    QuitAndReopen("Loading project file");
}
