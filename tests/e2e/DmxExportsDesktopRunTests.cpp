// The DMX personality exports in the running desktop program, driven with real X input: a
// layer's node window, "Export PDF" (the sheet appears in the program-data cache folder and is
// handed to the desktop's opener), then "Export GDTF (Beta)", the overview dialog's
// "Export GDTF" (the package appears there, one member description.xml, checked).
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The layer starts at 4 seconds on the second lane, without a DMX address; its group "Custom"
// holds one Float in DMX.
const char* kProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Wash", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Nodes": [], "Connections": [], "Comments": [],
           "Variables": [{"VXId": 7020, "VXType": 15, "Open": true, "Layer": 7010, "Label": "Custom", "Editable": true,
             "Vars": [{"VXId": 7021, "VXType": 6, "Name": "Level", "Layer": 7010, "Sublist": 7020,
                       "IncludeInDMX": true, "Type": 1, "Var.size": 0,
                       "Data": {"SrcData": {"Value": 0.5, "Min": [0.0], "Max": [1.0], "Default": 0.0}}}]}]}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";

// Frames until the file is there (bounded by frames drawn, not by the clock).
bool WaitForFile(vxtest::DesktopDriver& desktop, const fs::path& file, int frames = 600)
{
    for (int i = 0; i < frames / 10; ++i)
    {
        if (fs::exists(file)) return true;
        desktop.WaitFrames(10);
    }
    return fs::exists(file);
}
}  // namespace

TEST(DmxExportsDesktopRun, ThePdfAndTheGdtfPackageOfALayerAreWrittenFromItsNodeWindow)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kProject);
    // The desktop's opener stands in as a script that notes what it was asked to open.
    const fs::path bin = desktop.Program().Folder().Path() / "bin";
    const fs::path opened = desktop.Program().Folder().Path() / "opened.txt";
    vxtest::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    desktop.Program().SetEnv("PATH=" + bin.string() + ":" + std::string(std::getenv("PATH")));
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Wash", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &label)) << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {label.box.x + 40, lane.row})) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Wash", title)) << desktop.Error();

    const fs::path cache = desktop.Program().DataDir() / "cache";
    ASSERT_TRUE(desktop.ClickText("Export PDF")) << desktop.Error();
    ASSERT_TRUE(WaitForFile(desktop, cache / "DMXPersonality.pdf")) << desktop.Error();
    const std::string text = vxtest::CommandOutput("pdftotext -layout '" + (cache / "DMXPersonality.pdf").string() + "' -");
    EXPECT_NE(text.find("Layer DMX Personality"), std::string::npos) << text;
    EXPECT_NE(text.find("Wash"), std::string::npos) << text;

    ASSERT_TRUE(desktop.ClickText("Export GDTF (Beta)")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Export GDTF personality for", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "gdtf-overview.png");
    const char* kKeep = std::getenv("VX_E2E_SHOTS");
    if (kKeep && *kKeep)
        fs::copy_file(desktop.Program().Folder().Path() / "gdtf-overview.png", fs::path(kKeep) / "gdtf-overview.png",
                      fs::copy_options::overwrite_existing);
    vxtest::TextMatch button;
    ASSERT_TRUE(desktop.WaitForText("Cancel", {}, 10s, &button)) << desktop.Error();
    // "Export GDTF" sits in the footer's left half, on the Cancel button's row.
    ASSERT_TRUE(desktop.ClickText("Export GDTF", {0, button.box.y - 10, button.box.x, button.box.h + 20}))
        << desktop.Error();
    const fs::path package = cache / "Vorexa@Show@Wash.gdtf";
    ASSERT_TRUE(WaitForFile(desktop, package)) << desktop.Error();
    EXPECT_EQ(vxtest::CommandOutput("python3 " VX_TEST_DATA_DIR "/dmx/check_gdtf.py '" + package.string() + "'"), "OK");
    // The step that joins each worker hands its result to the desktop's opener.
    WaitForFile(desktop, opened);
    desktop.WaitFrames(30);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    const std::string logs = vxtest::ReadLogFilesBelow(desktop.Program().Folder().Path());
    EXPECT_NE(logs.find("GDTF file exported!"), std::string::npos) << logs;
    const std::string asked = fs::exists(opened) ? vxtest::ReadFile(opened) : std::string();
    EXPECT_NE(asked.find("DMXPersonality.pdf"), std::string::npos) << asked << logs;
    EXPECT_NE(asked.find(cache.string() + "\n"), std::string::npos) << asked << logs;
}
