// The layer's node window in the running desktop program, driven with real X input: a blank
// layer made and opened from the timeline editor, Shift+A over its canvas, "sum" typed and
// Return; the saved project, read with jq, holds the Sum ("Add") node in the layer's "Setup".
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Zoom level 15: 60 seconds across 1024 pixels; time 0 sits 20 pixels into the lanes. The curve
// strip stays closed so that the docked editor shows every lane.
const char* kProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";

constexpr float kPixelsPerSecond = 1024.0f / 60.0f;

// What jq prints for a filter over the file; empty when it fails.
std::string Jq(const std::string& filter, const fs::path& file)
{
    const std::string command = "jq -c '" + filter + "' '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
}  // namespace

TEST(LayerWindowRun, ShiftATypingSumAndReturnAddsASumNodeThatIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch track;
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();
    // Window > Timeline editor, as the user opens it: shown already, closed and opened again.
    ASSERT_TRUE(desktop.ClickMenuItem("Window", "Timeline editor")) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.ClickMenuItem("Window", "Timeline editor")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 2", {}, 10s, &track)) << desktop.Error();
    const int row = track.box.Centre().y;
    const int lanesLeft = track.box.x - 4 * 28 - 4 + 156 + 96 + 8;
    const int at4s = static_cast<int>(std::lround(lanesLeft + 20.0f + 4.0f * kPixelsPerSecond));

    // A blank layer on the second lane, opened by a double-click.
    ASSERT_TRUE(desktop.RightClick({at4s, row}));
    ASSERT_TRUE(desktop.ClickPopupItem("Blank Layer")) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 1", {lanesLeft, row - 20, 900, 40}, 10s, &label)) << desktop.Error();
    ASSERT_TRUE(desktop.DoubleClick({label.box.x + 40, row}));
    desktop.WaitFrames(10);
    // The node window's title names the layer; its canvas lies below the title bar.
    std::vector<vxtest::TextMatch> titles = desktop.FindText("Layer 1");
    ASSERT_FALSE(titles.empty()) << desktop.Error();
    vxtest::TextMatch title = titles.front();
    for (const vxtest::TextMatch& t : titles)
        if (t.box.y < title.box.y) title = t;
    const vxtest::ScreenPoint canvas{title.box.x + 300, title.box.y + 300};
    ASSERT_TRUE(desktop.MoveTo(canvas));
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.Key("shift+a"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("sum"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return"));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "layer-window.png");

    ASSERT_TRUE(desktop.ClickMenuItem("File", "Save project")) << desktop.Error();
    std::string types;
    for (int i = 0; i < 100 && types.find("17") == std::string::npos; ++i)
    {
        types = Jq("[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[]?.Type]", project);
        if (types.find("17") == std::string::npos) desktop.WaitFrames(10);
    }
    EXPECT_NE(types.find("17"), std::string::npos) << types;
    ASSERT_TRUE(desktop.ClickMenuItem("File", "Quit")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(Jq("[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[] | select(.Type == 17)] | length", project), "1");
}
