// A layer template saved by an older build, placed by a real user in the running desktop
// program: the user templates folder holds "Pulse.lay" with the version tag of May 2022, whose
// curve keeps its keys in the old flat form. A right-click on an empty lane, "pulse" typed into
// the menu's search and Return make the layer; Ctrl+S saves it, and the saved layer's curve has
// the keys the old file meant.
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
// Saved by the running build: its version tag says the current numbering, which must not be
// what the older template is read in.
const char* kTemplateShowProject = R"({
  "Version": "4.0.0-dev",
  "VersionTag": 202205301300,
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"}]}]}
  ],
  "Focused": 7002
})";

// Written by a build of May 2022: its curves listed their keys as time, value, time, value.
const char* kOlderTemplate = R"({"Version": "4.5.1-20220501", "VersionTag": 202205010000,
  "Timestamp": "1. May 22, 10:00:00", "Source": "LayerLayouts",
  "Data": {"Connections": [], "Nodes": [],
    "Variables": [{"VXId": 17, "VXType": 15, "Open": true, "Layer": 15, "_private": false, "Label": "Custom",
      "Editable": true, "Vars": [{"VXId": 40, "VXType": 6, "Name": "Pulse level", "Layer": 15, "Sublist": 17,
        "Exposed": 2, "AsCue": 0, "Normalize": true, "IncludeInDMX": false, "InputSource": 1, "Removable": true,
        "Type": 1, "Var.size": 0, "Var.offset": 0,
        "VariableCurve": {"Curves": [{"VXType": 14, "Type": 1, "Points": [0, 0.25, 0.5, 0.75]}]},
        "Data": {"Selected": false, "SrcData": {"Value": 0.0, "Min": [0.0], "Max": [1.0], "Scroll": 7, "Mode": -1,
          "Default": 0.0}}}]}],
    "Comments": []},
  "Category": "", "Shortcut": -1})";

// The values of the saved curve keys of "Pulse level".
const char* const kPulseValues =
    R"([.. | objects | select(.Name? == "Pulse level") | .VariableCurve.Curves[0] | (.Keys // .KeyFrames)[] | .[1]])";
}  // namespace

TEST(LayerTemplateDesktopRun, AnOlderBuildsTemplatePlacedFromTheLaneMenuKeepsItsCurve)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kTemplateShowProject);
    const fs::path templates = desktop.Program().DataDir() / "templates" / "user";
    fs::create_directories(templates);
    // The list is read from the stock folder first; without one nothing is read.
    fs::create_directories(templates.parent_path() / "stock");
    vxtest::WriteFile(templates / "Pulse.lay", kOlderTemplate);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch track;
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Timeline editor")) << desktop.Error();
    desktop.WaitFrames(5);

    // The second lane, 4 s in (as the timeline editor's own run finds its lanes).
    ASSERT_TRUE(desktop.WaitForText("Track 2", {}, 10s, &track)) << desktop.Error();
    const int row = track.box.Centre().y;
    const int lanesLeft = track.box.x - 4 * 28 - 4 + 156 + 96 + 8;
    const int x = static_cast<int>(std::lround(lanesLeft + 20.0f + 4.0f * 1024.0f / 60.0f));
    ASSERT_TRUE(desktop.RightClick({x, row}));
    ASSERT_TRUE(desktop.WaitFrames(3)) << desktop.Error();
    ASSERT_TRUE(desktop.Type("pulse")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Pulse", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitFrames(5)) << desktop.Error();

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string values;
    for (int i = 0; i < 100; ++i)
    {
        values = vxtest::Jq(kPulseValues, project);
        if (!values.empty() && values != "[]") break;
        desktop.WaitFrames(10);
    }
    EXPECT_EQ(values, "[0.25,0.75]");
    EXPECT_EQ(vxtest::Jq("[.Groups[0].Timelines[0].Layers[].Name]", project), R"(["Pulse"])");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
